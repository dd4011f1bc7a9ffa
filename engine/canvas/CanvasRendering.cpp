/*
 * Composites the canvas into the widget and reads the same composite back for the colour picker,
 * snapshots and frame thumbnails. A composite runs through renderScene: describeScene first writes
 * the current view and stroke state into the shared m_scene, then the layer stack draws from it.
 * Overlays go on last and report the area they covered, which the next frame redraws. Snapshots
 * turn off view-only settings, render a normal frame and copy the composite layer to a scratch
 * canvas. Temporary scene settings are held by rollback guards, so they return to their old values
 * on leaving the method.
 */
#include "engine/canvas/CanvasOverlays.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/canvas/StrokePainter.h"
#include "engine/protobuf/LineTypes.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/util/ColorUtils.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>

#include <cmath>

namespace {

/// What a snapshot is taken at when the scale asked for is not above 0.
constexpr float FallbackSnapshotScale = 0.1f;

// Undoes premultiplied alpha: channel 64 at alpha 128 gives 64 * 255 / 128 = 127. Alpha 0 returns
// the channel as it is, since there is nothing to divide by, and the cap covers a channel larger
// than its alpha.
int withoutAlpha(uchar channel, uchar alpha)
{
    return alpha == 0 ? channel : std::min(255, channel * 255 / alpha);
}

} // namespace

void CoreFunctionWidget::renderFrame()
{
    // In device pixels: a widget 800 wide at a ratio of 1.5 needs a viewport 1200 wide.
    const QSize viewport = m_widgetSize * devicePixelRatioF();
    // Without a document the widget is filled with the surround colour, and the early return keeps
    // firstPictureShown from being emitted for it.
    if (!m_documentSetUp) {
        const std::array<float, 4> surround = premultipliedColorF(SurroundColor);
        glViewport(0, 0, viewport.width(), viewport.height());
        glClearColor(surround[0], surround[1], surround[2], surround[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }

    if (m_layerReader) {
        // A stroke made meanwhile is painted, and shown, once every layer is in.
        drawCover(viewport);
    } else {
        QElapsedTimer drawing;
        drawing.start();
        // Pending dabs have to be in the layers before the composite, or they would show a frame
        // late.
        paintPendingDabs();
        // Holds what the previous frame's overlays covered, so that the composite draws over their
        // old position.
        m_scene->pendingWidgetRect = m_scene->pendingWidgetRect.united(m_scene->widgetDirtyRect);
        renderScene(viewport.width(), viewport.height(), nullptr);
        glViewport(0, 0, viewport.width(), viewport.height());
        m_scene->widgetDirtyRect = drawOverlays();
        // A recovery shows its picture as seldom as the picture is dear; the steps after it would wait for the
        // drawing anyway.
        if (m_replay && m_replay->isFast() && m_replay->isPlaying()) {
            // GL only queues commands; without waiting for them here the timer would leave out
            // most of the drawing cost.
            glFinish();
            m_replay->notePictureCost(drawing.elapsed());
        }
    }
    // Emitted once. While layers are still being read, only a frame with a cover counts as a
    // picture.
    if (!m_pictureShown && (!m_layerReader || !m_cover.isNull())) {
        m_pictureShown = true;
        emit firstPictureShown();
    }
}

// A null solo draws the picture for the widget; otherwise the solo layer is the target and its
// size is passed in. The scene must be described first, because the composite takes its settings
// from there.
void CoreFunctionWidget::renderScene(int width, int height, Layer *solo)
{
    describeScene(width, height, solo);
    const QScopedValueRollback target(m_scene->soloLayer, solo);
    m_layerStack->composite(*m_scene);
}

void CoreFunctionWidget::describeScene(int width, int height, const Layer *solo)
{
    CanvasScene &scene = *m_scene;
    scene.backgroundColor = backgroundColor();
    scene.backgroundVisible = !isBackgroundHidden();
    scene.viewportWidth = width;
    scene.viewportHeight = height;
    scene.devicePixelRatio = float(devicePixelRatioF());
    scene.sameSizeTarget = !solo || solo->canvas()->size() == m_canvasSize;
    scene.replaying = isReplayWork();
    scene.teamMode = roomMode();
    scene.localKey = m_ownKey;
    describeOwnStroke();
}

// Finishes a composite that the layer stack reported as incomplete, with the scene described anew
// for the widget's viewport. Returns false when there was nothing to finish.
bool CoreFunctionWidget::completePicture()
{
    if (!m_documentSetUp || !m_layerStack->isPictureIncomplete())
        return false;
    const ContextUseGuard context(this);
    const QSize viewport = m_widgetSize * devicePixelRatioF();
    describeScene(viewport.width(), viewport.height(), nullptr);
    m_layerStack->completePicture(*m_scene);
    return true;
}

// Sets how the own stroke's preview is blended and whether its layer stays visible beneath. The
// opacity is reset to 1 before the early return, so a scene without an own member keeps no value
// from an earlier stroke.
void CoreFunctionWidget::describeOwnStroke()
{
    CanvasScene &scene = *m_scene;
    scene.strokeOpacity = 1;
    MemberStroke *member = memberStroke(m_ownKey);
    if (!member)
        return;

    const Layer *active = activeLayer(m_ownKey);
    const float layerOpacity = active ? active->opacity() : 1;
    member->toolKind = scene.toolKind;
    if (scene.toolKind == CanvasToolKind::Transform) {
        // On a layer of opacity 0.5, a picture or text being placed previews at 1, while a moved
        // selection or layer previews at 0.5 unless the preview is on top or a replay runs. Only a
        // whole-layer transform hides the layer beneath, as its preview stands in for it.
        const TransformSource source = member->transformSource;
        const bool placing = source == TransformSource::Picture || source == TransformSource::Text;
        scene.strokeOpacity = placing || scene.previewOnTop || isReplayWork() ? 1 : layerOpacity;
        member->showLayerUnderPreview = source != TransformSource::Layer;
    } else if (scene.toolKind == CanvasToolKind::FilterPreview) {
        scene.strokeOpacity = layerOpacity;
        member->showLayerUnderPreview = false;
    } else {
        // The brush of the member's stroke goes before the currently chosen one; with neither, the
        // opacity stays 1.
        if (const Brush *brush = member->strokeBrush ? member->strokeBrush : currentBrush())
            scene.strokeOpacity = brush->alpha();
        member->showLayerUnderPreview = true;
    }
}

PixelRect CoreFunctionWidget::drawOverlays()
{
    CanvasOverlays overlays(*m_view, m_vao.get());
    const QRgb currentColor = CurrentBrushes::instance().currentColor;
    const QPointF &pointer = m_pointer.position;

    const bool paints = gesture() == Gesture::Tool && brushType() != DrawLine::PAINT_POT
                        && (m_scene->toolKind == CanvasToolKind::Paint || isStrokeRunning());
    if (paints && m_pointer.inside && m_pointer.placed && !m_loading) {
        const Brush *brush = isLeafPen(brushType()) ? nullptr : currentBrush();
        // Brush width is in canvas units: 20 at zoom 2.5 makes a cursor 50 wide.
        overlays.drawBrushCursor(pointer, brush ? brush->width() * m_view->zoom() : 0,
                                 m_scene->compositeLayer->textureId());
    }
    if (gesture() == Gesture::ColorPick && m_pointer.device != InputDevice::None) {
        m_pickedColor = pickColorAt(int(pointer.x()), int(pointer.y()));
        overlays.drawColorPicker(pointer, currentColor, *m_pickedColor);
    }
    if (m_stroke.painter) {
        const DrawLine &line = m_stroke.painter->line();
        if (isShape(line.linetype()) && line.points_size() > 1)
            overlays.drawShapeOutline(line, currentColor);
    }
    return overlays.covered();
}

// A point outside the canvas gives the surround colour and an empty pixel the current colour;
// otherwise the result is the opaque colour without its alpha.
QRgb CoreFunctionWidget::pickColorAt(int x, int y)
{
    const ContextUseGuard context(this);
    const std::optional<QPoint> pixel = glPixelAt(m_view->mapToCanvas(x, y));
    if (!pixel)
        return SurroundColor;

    const PixelBuffer bytes = m_scene->compositeLayer->readPixelsGl(pixel->x(), pixel->y(), 1, 1);
    // True for four zero bytes, and also for an empty buffer, which therefore never reaches the
    // byte access below.
    if (bytes.count('\0') == bytes.size())
        return CurrentBrushes::instance().currentColor;
    const auto *rgba = reinterpret_cast<const uchar *>(bytes.constData());
    return qRgb(withoutAlpha(rgba[0], rgba[3]), withoutAlpha(rgba[1], rgba[3]), withoutAlpha(rgba[2], rgba[3]));
}

// The onion skin and a playing preview are ways of looking at the work. They belong neither in an exported picture nor
// in what a fill samples, whose replay knows nothing of them.
void CoreFunctionWidget::compositePlainPicture()
{
    const bool altered = m_scene->onionSkin || m_scene->frame;
    const QScopedValueRollback onionSkin(m_scene->onionSkin, false);
    const QScopedValueRollback<const GifFrameData *> frame(m_scene->frame, nullptr);
    // Marked after the overrides are in place, so the frame below redraws everything without the
    // onion skin or preview frame.
    if (altered)
        markDirty(std::nullopt, AllMembers);
    renderFrame();
    completePicture();
    // The layers now hold the plain picture; the next ordinary frame has to build the altered view
    // again.
    if (altered)
        invalidateAllLayers();
}

// A 720 x 1280 canvas at scale 0.5 gives 360 x 640. Scales above 1 are cut to 1, and neither side
// falls below one pixel.
QSize CoreFunctionWidget::snapshotSize(float scale) const
{
    scale = scale > 0 ? std::min(scale, 1.0f) : FallbackSnapshotScale;
    return {std::max(1, int(canvasWidth() * scale)), std::max(1, int(canvasHeight() * scale))};
}

// The crop is the share taken off each of two opposite sides: 0.1 on an image 720 wide removes 72
// left and right, leaving 576. No crop means QSizeF(0, 0); a default-built QSizeF holds -1 and
// does not count as null.
QImage CoreFunctionWidget::snapshotImage(float scale, bool respectBackground, QSizeF crop)
{
    if (!m_documentSetUp)
        return {};
    const ContextUseGuard context(this);
    compositePlainPicture();

    LayerCanvas &sheet = *scratchCanvas();
    const LayerCanvas &picture = *m_scene->compositeLayer->canvas();
    // Transparent only when the caller respects the background setting and it is hidden; otherwise
    // the background colour lies under the picture.
    sheet.fill(respectBackground && isBackgroundHidden() ? 0 : backgroundColor());
    sheet.drawTextureQuad(*picture.target(), 1, true, 0, m_view->quadVertices(), CanvasView::defaultTexCoords());
    if (roomMode())
        m_layerStack->drawMemberLabels(&sheet, *m_scene);

    const QSize size = snapshotSize(scale);
    const QImage image = sheet.readImageScaled(size, LayerCanvas::ReadArea::Whole);
    // The scratch canvas is shared with other operations, so it is emptied once the image has been
    // read.
    sheet.clear();

    const int cropX = qRound(crop.width() * size.width());
    const int cropY = qRound(crop.height() * size.height());
    return crop.isNull() ? image : image.copy(image.rect().adjusted(cropX, cropY, -cropX, -cropY));
}

// Bytes grow with the square of the scale, hence the root: a quarter of the frame's bytes gives
// scale 0.5. A budget of 0 gives scale 0, for which snapshotSize uses its fallback.
QImage CoreFunctionWidget::snapshotWithinBudget(qint64 byteBudget, bool respectBackground, bool cropToFrame)
{
    const qint64 frameBytes = PixelRect::ofSize(m_frameSize.width(), m_frameSize.height()).byteCount();
    const float scale = byteBudget < frameBytes ? float(std::sqrt(double(byteBudget) / double(frameBytes))) : 1;
    return snapshotImage(scale, respectBackground, cropToFrame ? m_ratioInsets : QSizeF(0, 0));
}

QImage CoreFunctionWidget::renderFrameImage(int frameIndex)
{
    if (!m_documentSetUp || frameIndex < 0 || frameIndex >= m_frames->frameList().size())
        return {};
    const ContextUseGuard context(this);
    Layer *thumbnail = frameThumbLayer();
    // The scene points into the frame list itself, so the list must not change until the composite
    // is done.
    const QScopedValueRollback frame(m_scene->frame, &m_frames->frameList().Get(frameIndex));
    const QScopedValueRollback antialias(m_scene->antialias, true);
    renderScene(thumbnail->width(), thumbnail->height(), thumbnail);
    return thumbnail->canvas()->readImageScaled(thumbnail->canvas()->size(), LayerCanvas::ReadArea::Whole);
}
