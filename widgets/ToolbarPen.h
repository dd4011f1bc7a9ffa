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

    /// The brush that the sliders set; it stays with its owner. Null leaves the sliders without effect.
    void setBrush(EngineBrush *brush);
    EngineBrush *brush() const { return m_brush; }

    ToolbarSlider *sizeSlider() const { return m_size; }
    ToolbarSlider *opacitySlider() const { return m_opacity; }
    ToolbarSlider *stabilizerSlider() const { return m_stabilizer; }

private:
    void showBrush();

    QPointer<EngineBrush> m_brush;
    ToolbarSlider *m_size;
    ToolbarSlider *m_opacity;
    ToolbarSlider *m_stabilizer;
};
