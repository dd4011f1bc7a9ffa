#pragma once

#include "widgets/Toolbar.h"

/// The options of the paint bucket: the opacity of the fill, and whether the area to fill is found in the picture of
/// every layer or in the current layer.
class ToolbarBucket : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarBucket(QWidget *parent = nullptr);

    UISliderItem *opacitySlider() const { return m_opacity; }
    SwitchButton *allLayersSwitch() const { return m_allLayers; }

private:
    UISliderItem *m_opacity;
    SwitchButton *m_allLayers;
};
