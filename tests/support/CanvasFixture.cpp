/*
 * Makes layers and canvases of the view's size on one shared GL context, and reads their pixels
 * back for tests.
 */
#include "tests/support/CanvasFixture.h"

#include "engine/render/DabBuffers.h"

#include <QCoreApplication>

namespace {

GlTestContext &sharedContext()
{
    static std::optional<GlTestContext> context;
    if (!context) {
        context.emplace();
        // Runs while the application object is being destroyed; a static's own destructor would
        // come only after that, too late for a GL context.
        qAddPostRoutine([] { context.reset(); });
    }
    return *context;
}

} // namespace

CanvasFixture::CanvasFixture(int width, int height)
    : context(sharedContext())
{
    // Another context may have become current since the last fixture, so each one claims it again.
    context.makeCurrent();
    view.setup(width, height, 800, 600, 0, 0, true);
}

std::unique_ptr<Layer> CanvasFixture::makeLayer()
{
    std::unique_ptr<Layer> layer = Layer::create(&view, context.vao(), DabBuffers::instance());
    layer->resize(int(view.canvasWidth()), int(view.canvasHeight()));
    return layer;
}

std::unique_ptr<LayerCanvas> CanvasFixture::makeCanvas()
{
    auto target = std::make_unique<RenderTarget>(int(view.canvasWidth()), int(view.canvasHeight()));
    return std::make_unique<LayerCanvas>(&view, context.vao(), std::move(target), DabBuffers::instance());
}

QImage premultipliedImage(const LayerCanvas &canvas)
{
    const PixelBuffer pixels = canvas.readPixels();
    // The QImage only borrows the memory of `pixels`, which ends with this function, so copy()
    // must detach it. GL delivers the bottom row first, hence the flip.
    const QImage bottomUp(reinterpret_cast<const uchar *>(pixels.constData()), canvas.width(), canvas.height(),
                          QImage::Format_RGBA8888_Premultiplied);
    return bottomUp.copy().mirrored();
}

QRgb pixelAt(const LayerCanvas &canvas, int x, int y)
{
    const PixelBuffer pixel = canvas.readPixels(PixelRect{x, y, x + 1, y + 1});
    return qRgba(pixel.at(0), pixel.at(1), pixel.at(2), pixel.at(3));
}
