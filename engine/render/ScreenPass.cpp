/*
 * Paints the composite layer to the widget, redrawing only a damaged box when the view has not
 * moved and the change came from a stroke or the pointer. draw brings the tiles up to date at low
 * zoom, sets the scissor box, paints the picture, and then puts labels and handles on top without
 * the box. m_lastPlacement links one frame to the next: a missing or different placement forces a
 * full redraw. Overlays that no rectangle accounts for therefore reset it after they are drawn.
 */
#include "engine/render/ScreenPass.h"

#include "engine/render/Backgrounds.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DeformationPreview.h"
#include "engine/render/GlScopes.h"
#include "engine/render/Layer.h"
#include "engine/render/MemberLabels.h"
#include "engine/render/PictureTileCache.h"
#include "engine/util/ColorUtils.h"

#include <QPolygonF>

namespace {

/// Up to this zoom the picture is shown from its tiles, which have mipmaps.
constexpr float LargestTileZoom = 0.5f;
/// How far filtering spreads a change: in canvas pixels when magnifying, in device pixels when reducing.
constexpr int CanvasMargin = 2;
constexpr int DeviceMargin = 5;

/// Whether something is drawn over the picture without being entered in the scene's widget rectangles.
bool hasUntrackedOverlay(const CanvasScene &scene)
{
    // These overlays, like the line, rectangle and ellipse strokes below, make draw forget its
    // placement, so the next full frame wipes them.
    if (scene.deformation || scene.toolKind == CanvasToolKind::FilterPreview)
        return true;
    const MemberStroke *local = scene.memberStroke(scene.localKey);
    if (!local || scene.toolKind != CanvasToolKind::Stroke)
        return false;
    const int type = local->lineType();
    return type == DrawLine::LINE || type == DrawLine::RECTANGLE || type == DrawLine::ELLIPSE;
}

/// Whether the frame was asked for by a stroke or by the pointer, which tell where they changed the screen.
bool changesLocally(const CanvasScene &scene)
{
    // Team mode is redrawn in full each time, whatever the tool.
    if (scene.teamMode)
        return false;
    for (const auto &[key, member] : scene.memberStrokes) {
        if (member.strokeShown)
            return true;
    }
    return scene.toolKind == CanvasToolKind::Stroke || scene.toolKind == CanvasToolKind::ColorPick
           || (scene.toolKind == CanvasToolKind::Paint && !scene.pendingWidgetRect.isEmpty());
}

QRectF toRectF(const PixelRect &rect)
{
    return {QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom)};
}

// Maps all four corners because the view may be turned: at zoom 1, a 10 by 10 square turned by 45
// degrees needs a box about 14.1 wide.
QRectF widgetBounds(const CanvasView &view, const QRectF &canvasRect)
{
    QPolygonF corners(canvasRect);
    for (QPointF &corner : corners)
        corner = view.mapFromCanvas(float(corner.x()), float(corner.y()));
    return corners.boundingRect();
}

TexCoords frameTexCoords(const CanvasView &view)
{
    TexCoords texCoords = view.insetTexCoords();
    if (view.isMirrored()) {
        // Even entries are the u values; mirroring turns 0.25 into 0.75 and leaves v alone.
        for (size_t u = 0; u < texCoords.size(); u += 2)
            texCoords[u] = 1 - texCoords[u];
    }
    return texCoords;
}

} // namespace

ScreenPass::ScreenPass(CanvasView *view, QRgb backdrop, QOpenGLVertexArrayObject *vao)
    : m_view(view)
    , m_backdrop(backdrop)
    , m_vao(vao)
{
}

void ScreenPass::draw(CanvasScene &scene, const std::vector<PixelRect> &changed)
{
    // Before the scissor box is set, which would cut the tiles too.
    const bool fromTiles = drawsFromTiles(*m_view);
    if (fromTiles) {
        const Layer &picture = *scene.compositeLayer;
        scene.tilePool->refreshDirtyTiles(picture.textureId(), m_vao, picture.width(), picture.height());
    }

    QOpenGLExtraFunctions *gl = currentGl();
    gl->glViewport(0, 0, scene.viewportWidth, scene.viewportHeight);
    GLint framebuffer = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    const Placement placement{
        framebuffer, m_view->composedMatrix(), {scene.viewportWidth, scene.viewportHeight}, m_view->isMirrored()};
    // The old pixels outside the box are reused, which holds only if framebuffer, matrix, viewport
    // and mirroring are all unchanged.
    if (m_lastPlacement == placement && changesLocally(scene)) {
        const PixelRect box = damageOf(scene, changed);
        // GL counts rows from the bottom: a box whose bottom edge is at 300 in a viewport 800 high
        // starts at 500.
        gl->glScissor(box.left, scene.viewportHeight - box.bottom, box.width(), box.height());
        gl->glEnable(GL_SCISSOR_TEST);
    }
    // Cleared only after damageOf has read it, and on full frames too, so that it covers a single
    // frame.
    scene.pendingWidgetRect = {};
    drawPicture(scene, fromTiles);
    // Labels and handles may reach beyond the damaged box and must not be cut by it.
    gl->glDisable(GL_SCISSOR_TEST);

    const bool labelled = drawLabelsOnScreen(*m_view, scene);
    if (scene.deformation)
        scene.deformation->drawHandles();

    // Has to come before invalidate, which would otherwise be undone.
    m_lastPlacement = placement;
    if (labelled || hasUntrackedOverlay(scene))
        invalidate();
}

bool ScreenPass::drawsFromTiles(const CanvasView &view)
{
    return view.zoom() <= LargestTileZoom;
}

/// The device pixels, from the top left, that the changed regions and the last frame's overlays cover.
PixelRect ScreenPass::damageOf(const CanvasScene &scene, const std::vector<PixelRect> &changed) const
{
    QRectF damage = scene.pendingWidgetRect.isEmpty() ? QRectF() : toRectF(scene.pendingWidgetRect);
    // The canvas margin is added before mapping, so it grows with the zoom: 2 canvas pixels cover
    // 8 widget units at zoom 4.
    for (const PixelRect &region : changed)
        damage |= widgetBounds(*m_view, toRectF(region) + (QMarginsF() + CanvasMargin));
    // Without this return, the device margin would swell an empty rectangle into a small box at
    // the origin.
    if (damage.isEmpty())
        return {};

    const qreal ratio = scene.devicePixelRatio;
    // From widget units to device pixels: at a ratio of 2, a span of 10 to 20 becomes 20 to 40,
    // and 15 to 45 with the margin.
    const QRectF device = QRectF(damage.topLeft() * ratio, damage.size() * ratio) + (QMarginsF() + DeviceMargin);
    const QRect box = (device & QRectF(0, 0, scene.viewportWidth, scene.viewportHeight)).toAlignedRect();
    // right and bottom are exclusive here, while QRect::right() is one less than x plus width,
    // hence the sums.
    return {box.x(), box.y(), box.x() + box.width(), box.y() + box.height()};
}

void ScreenPass::drawPicture(const CanvasScene &scene, bool fromTiles)
{
    clearFramebuffer(m_backdrop);
    // The checkerboard can show only through a hidden or partly transparent background.
    const bool opaque = scene.backgroundVisible && qAlpha(scene.backgroundColor) == 255;
    if (!opaque)
        drawCheckerboard(m_vao, m_view->composedMatrix(), m_view->insetQuad(), scene.backgroundColor);

    // Device pixels per canvas pixel: zoom 0.5 on a screen with ratio 2 gives 1.
    const float scale = m_view->zoom() * scene.devicePixelRatio;
    if (fromTiles) {
        const BlendScope blend;
        scene.tilePool->drawTiles(m_view, false, m_view->isMirrored(), m_vao, scale);
        return;
    }

    BlitOptions options;
    options.needAA = true;
    options.highQuality = true;
    options.scal = scale;
    options.borderAAColor = premultipliedColorF(m_backdrop);
    scene.compositeLayer->canvas()->blit(m_view->composedMatrix(), m_view->insetQuad(), frameTexCoords(*m_view),
                                         options);
}
