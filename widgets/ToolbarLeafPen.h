#pragma once

#include "widgets/Toolbar.h"

/// The options of the leaf pen: whether it adds to the layer or takes away, and its opacity.
class ToolbarLeafPen : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarLeafPen(QWidget *parent = nullptr);

    /// Add, subtract.
    const QList<QAbstractButton *> &modeButtons() const { return m_modes; }
    ToolbarSlider *opacitySlider() const { return m_opacity; }

private:
    QList<QAbstractButton *> m_modes;
    ToolbarSlider *m_opacity;
};
