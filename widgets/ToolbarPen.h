#pragma once

#include "engine/Params.h"
#include "widgets/Toolbar.h"

#include <QPointer>

/// The options of the pen and of the eraser: the size and opacity of the brush in use, and the stroke stabiliser.
class ToolbarPen : public Toolbar
{
    Q_OBJECT

public:
    /// For Tool::Pen or Tool::Eraser.
    explicit ToolbarPen(Tool::ToolId tool, QWidget *parent = nullptr);

    /// The parameters of the brush whose size ("width") and opacity ("alpha") the bar shows and sets; they stay
    /// with their owner. The main window gives the brush panel's mirror of the current brush, so that the bar, the
    /// panel and the strokes always agree. Without one the size and opacity are hidden.
    void setBrush(Params *brush);
    Params *brush() const { return m_brush; }

    /// Null without a brush.
    UISliderItem *sizeSlider() const { return m_size; }
    UISliderItem *opacitySlider() const { return m_opacity; }
    UISliderItem *stabilizerSlider() const { return m_stabilizer; }

private:
    QPointer<Params> m_brush;
    QWidget *m_brushOptions;
    UISliderItem *m_size = nullptr;
    UISliderItem *m_opacity = nullptr;
    UISliderItem *m_stabilizer;
};
