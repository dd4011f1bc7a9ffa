/*
 * Keeps a layer's properties in a LayerInfo message and its pixels in a LayerCanvas, and forwards
 * pixel work to that canvas. Layers are made through the two factories, since the constructor is
 * private. Two properties need more than a stored value: a change of visibility emits a signal,
 * and the blend mode is also handed to the canvas, which draws by its own copy.
 */
#include "engine/render/Layer.h"

#include "engine/protobuf/LayerAction.pb.h"

#include <QUuid>

Layer::Layer(CanvasView *view, QOpenGLVertexArrayObject *vao, const LayerInfo &info, DabBuffers *dabs)
    : m_info(info)
    , m_canvas(view, vao, nullptr, dabs)
{
}

std::unique_ptr<Layer> Layer::create(CanvasView *view, QOpenGLVertexArrayObject *vao, DabBuffers *dabs)
{
    LayerInfo info;
    info.set_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    info.set_visible(true);
    info.set_opacity(1);
    return createFromInfo(view, vao, info, dabs);
}

std::unique_ptr<Layer> Layer::createFromInfo(CanvasView *view, QOpenGLVertexArrayObject *vao, const LayerInfo &info,
                                             DabBuffers *dabs)
{
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<Layer>(new Layer(view, vao, info, dabs));
}

void Layer::setVisible(bool visible)
{
    // Setting the current value again stays silent, so listeners hear only of real changes.
    if (visible == isVisible())
        return;
    m_info.set_visible(visible);
    emit layerHideShow(visible);
}

void Layer::setBlendMode(int mode)
{
    // info() reports the mode from the message while blendMode() and the drawing use the canvas's
    // copy, so both change together.
    m_info.set_blendmodel(LayerInfo::BlendMode(mode));
    m_canvas.setBlendMode(mode);
}

void Layer::applyCanNotRedoInfos(const CanNotRedoInfos &infos)
{
    // Going through setVisible() emits layerHideShow if the visibility differs; the other three
    // change without a signal.
    setVisible(infos.visible());
    setLockAlpha(infos.islockalpha());
    setLocked(infos.islock());
    setName(infos.name());
}

void Layer::flip(LayerCanvas &scratch, bool vertical)
{
    m_canvas.flip(scratch, vertical ? LayerCanvas::FlipVertical : LayerCanvas::FlipHorizontal);
}

void Layer::mergeFrom(const LayerCanvas &upper, LayerCanvas &scratch, float upperOpacity, int version, int blendMode,
                      bool premult)
{
    m_canvas.mergeFrom(upper, scratch,
                       {upperOpacity, opacity(), version < 1 && isLockAlpha(), version, blendMode, premult});
}

PixelBuffer Layer::readPixelsGl(int x, int y, int width, int height) const
{
    return m_canvas.readPixelsGl(x, y, width, height);
}

PixelBuffer Layer::readRectThrough(const PixelRect &rect, LayerCanvas &scratch) const
{
    return m_canvas.readRendered(rect, scratch);
}

bool Layer::writePixelsInRect(const PixelBuffer &pixels, std::optional<PixelRect> rect)
{
    return m_canvas.writePixels(pixels, rect);
}

bool Layer::writePixelsGl(const PixelBuffer &pixels, int x, int y, int width, int height)
{
    return m_canvas.writePixelsGl(pixels, x, y, width, height);
}
