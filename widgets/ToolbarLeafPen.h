#pragma once

#include "widgets/Toolbar.h"

/// The options of the leaf pen: whether it adds to the layer or takes away, and its opacity.
class ToolbarLeafPen : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarLeafPen(QWidget *parent = nullptr);

    /// Add, subtract.
    RadioGroup *modes() const { return m_modes; }
    UISliderItem *opacitySlider() const { return m_opacity; }

private:
    RadioGroup *m_modes;
    UISliderItem *m_opacity;
};
