#pragma once

#include "widgets/Toolbar.h"

/// The options of the paint bucket: the opacity of the fill, and whether the area to fill is found in every visible
/// layer or in the current one.
class ToolbarBucket : public Toolbar
{
    Q_OBJECT

public:
    explicit ToolbarBucket(QWidget *parent = nullptr);

    ToolbarSlider *opacitySlider() const { return m_opacity; }
    QAbstractButton *allLayersSwitch() const { return m_allLayers; }

private:
    ToolbarSlider *m_opacity;
    QAbstractButton *m_allLayers;
};
