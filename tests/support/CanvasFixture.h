#pragma once

#include "engine/render/CanvasView.h"
#include "engine/render/Layer.h"
#include "tests/support/GlTestContext.h"

/// A current context and a view, for making layers and canvases without a widget.
struct CanvasFixture
{
    CanvasFixture(int width, int height);

    /// Both have the view's canvas size.
    std::unique_ptr<Layer> makeLayer();
    std::unique_ptr<LayerCanvas> makeCanvas();

    /// One for all fixtures: a software renderer compiles every shader again for each new context.
    GlTestContext &context;
    CanvasView view;
};

/// The canvas's bytes as they are, top row first.
QImage premultipliedImage(const LayerCanvas &canvas);

/// One pixel, premultiplied.
QRgb pixelAt(const LayerCanvas &canvas, int x, int y);
