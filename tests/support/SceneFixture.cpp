#include "tests/support/SceneFixture.h"

#include "engine/render/DabBuffers.h"
#include "engine/render/GlScopes.h"
#include "engine/render/PictureTileCache.h"

SceneFixture::SceneFixture(int width, int height, QSize widgetSize, float devicePixelRatio)
    : CanvasFixture(width, height)
    , stack(&view, Backdrop, {}, context.vao())
    , screen(&view, context.vao(), nullptr, nullptr)
{
    view.setup(width, height, widgetSize.width(), widgetSize.height(), 0, 0, true);
    stack.resize(width, height);

    scene.canvasWidth = width;
    scene.canvasHeight = height;
    scene.sameSizeTarget = true;
    scene.devicePixelRatio = devicePixelRatio;
    scene.viewportWidth = (widgetSize * devicePixelRatio).width();
    scene.viewportHeight = (widgetSize * devicePixelRatio).height();
    screen.resize(scene.viewportWidth, scene.viewportHeight);

    scene.groupScratch = makeCanvas();
    scene.blendReadback = makeCanvas();
    scene.compositeLayer = makeLayer();
    scene.tilePool = std::make_unique<PictureTileCache>(width, height);
    addMember(0);
}

MemberStroke &SceneFixture::addMember(int key)
{
    MemberStroke &member = scene.memberStrokes[key];
    member.strokeCanvas = makeCanvas();
    member.antiAliasCanvas = makeCanvas();
    member.selectionLayer = makeLayer();
    member.compositeLayer = scene.teamMode ? makeLayer() : scene.compositeLayer;
    return member;
}

Layer *SceneFixture::addLayer(QRgb color, std::optional<PixelRect> rect, int key)
{
    Layer *layer = stack.appendLayer(key, DabBuffers::instance());
    paintRect(*layer->canvas(), rect.value_or(layer->canvas()->rect()), color);
    return layer;
}

void SceneFixture::composite()
{
    const TargetScope target(*screen.target());
    if (const GLenum error = stack.composite(scene))
        qFatal("Compositing raised the GL error %#x", error);
}

void SceneFixture::compositeAll()
{
    for (auto &[key, member] : scene.memberStrokes)
        member.dirtyRegion = picture().rect();
    composite();
}

void paintRect(LayerCanvas &canvas, const PixelRect &rect, QRgb color)
{
    QImage pixels(rect.width(), rect.height(), QImage::Format_RGBA8888_Premultiplied);
    pixels.fill(QColor::fromRgba(color));
    canvas.writePixels(PixelBuffer(reinterpret_cast<const char *>(pixels.constBits()), int(rect.byteCount())), rect);
}
