#pragma once

#include "engine/EngineBrush.h"
#include "widgets/Toolbar.h"

#include <QPointer>

/// The options of the pen and of the eraser: the size and opacity of the brush in use, and the stroke stabiliser.
class ToolbarPen : public Toolbar
{
    Q_OBJECT

public:
    /// For Tool::Pen or Tool::Eraser.
    explicit ToolbarPen(Tool::ToolId tool, QWidget *parent = nullptr);

    /// The brush that the size and opacity set; it stays with its owner. Without one they are hidden.
    void setBrush(EngineBrush *brush);
    EngineBrush *brush() const { return m_brush; }

    /// Null without a brush.
    UISliderItem *sizeSlider() const { return m_size; }
    UISliderItem *opacitySlider() const { return m_opacity; }
    UISliderItem *stabilizerSlider() const { return m_stabilizer; }

private:
    QPointer<EngineBrush> m_brush;
    QWidget *m_brushOptions;
    UISliderItem *m_size = nullptr;
    UISliderItem *m_opacity = nullptr;
    UISliderItem *m_stabilizer;
};
