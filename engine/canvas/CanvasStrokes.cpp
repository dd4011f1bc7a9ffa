/*
 * Turns pointer input into finished strokes and bucket fills. A press sets up a capture and a
 * painter in m_stroke, moves feed the capture, paintPendingDabs() draws what has settled, and the
 * release paints the rest and has the line recorded and merged into the layer. The scene's
 * toolKind steers all of this: Paint means idle, Stroke means a running line or a bucket press,
 * and Transform diverts the pointer to the transform methods. Strokes and fills both record their
 * entry and cache the layer's old pixels before they change the layer, and both end in
 * finishPixelChange().
 */
#include "engine/canvas/CanvasCursors.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/StrokeCapture.h"
#include "engine/canvas/StrokePainter.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/history/PaintDataHelper.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/FillRules.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/BrushImages.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/CustomBrushImages.h"
#include "engine/render/FloodFill.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/ColorUtils.h"
#include "engine/util/FileUtils.h"
#include "engine/util/ImageUtils.h"
#include "services/Toast.h"

#include <QDir>
#include <QRandomGenerator>

namespace {

constexpr int MaxStabilizerLevel = 15;
// Not part of the action: fillAt() applies it to whatever fill it is given, so a recorded fill
// that runs through there again after a change here may cover other pixels.
constexpr int FillTolerance = 10;
/// PaintPotAction.ver of new fills.
constexpr int FillVersion = 3;

// These two settings live outside the widget, so all CoreFunctionWidgets of the process share
// them. The level is read at the press and the sampling switch at the pour, so a change never
// affects a line already begun.
int stabilizerLevel = 0;
bool bucketSamplesAllLayers = false;

/// A room takes only every n-th move, to keep down what is sent.
int roomMoveInterval()
{
    // With an interval of 2, moves 2, 4, 6 and so on are taken. The lower bound of 2 means that a
    // room drops at least every other move.
    return std::max(2, int(pointsToPixels(2)));
}

/// Makes sure that the draft holds the brush, and returns its pen id.
std::string storePen(DraftFolder &draft, const Brush &painted)
{
    // Strokes that get the same key share one stored brush: an id that the automatic brush data
    // already resolves is not stored again.
    const std::string penId = keyForBrush(*draft.autoBrushData(), *draft.brushData(), painted);
    if (!brushOfEntry(*draft.autoBrushData(), penId))
        draft.storeBrush(penId, recordedBrush(painted));
    return penId;
}

/// Has a picture of the user's copied into the draft, which has to replay without the brush library.
void keepBrushImage(HistoryRecorder *history, const DraftFolder &draft, const std::string &name, BrushImageRole role)
{
    const QString reference = QString::fromStdString(name);
    const BrushImageFile file = resolveBrushImage(reference, role);
    if (file.source != BrushImageSource::User || file.path.isEmpty())
        return;
    const QString copy = QDir(draft.texturesDir()).filePath(reference);
    // The lambda holds its own copies of both paths, so it depends on nothing of this call if it
    // runs later.
    PaintDataHelper::instance()->run(history, [path = file.path, copy] { copyFile(path, copy); });
}

} // namespace

void CoreFunctionWidget::setStabilizerLevel(int level)
{
    // Out of range levels are pulled in rather than refused: 20 becomes 15 and -3 becomes 0.
    stabilizerLevel = std::clamp(level, 0, MaxStabilizerLevel);
}

void CoreFunctionWidget::setBucketSampleAllLayers(bool on)
{
    bucketSamplesAllLayers = on;
}

void CoreFunctionWidget::setBrushType(int type)
{
    MemberStroke *member = memberStroke(m_ownKey);
    if (!member)
        return;
    member->brushType = type;
    if (type == DrawLine::PAINT_POT)
        setToolCursor(toolCursor(ToolCursor::Bucket));
}

int CoreFunctionWidget::brushType() const
{
    // Asks the member's lineType() rather than reading the field that setBrushType() writes.
    // Without a member the answer is NORMAL, so callers need no check of their own.
    const MemberStroke *member = memberStroke(m_ownKey);
    return member ? member->lineType() : DrawLine::NORMAL;
}

Brush *CoreFunctionWidget::currentBrush() const
{
    return CurrentBrushes::instance().brushFor(m_ownKey, isPaintingSelection(), brushType());
}

bool CoreFunctionWidget::isStrokeRunning() const
{
    // Also true for a bucket press, which has no painter. Test m_stroke.painter to learn whether
    // there is a line.
    return m_scene->toolKind == CanvasToolKind::Stroke;
}

PixelRect CoreFunctionWidget::clampToCanvas(const PixelRect &rect) const
{
    // Right and bottom are held at or above left and top, so a rectangle outside the canvas comes
    // out empty and not inverted. On a canvas 100 wide, left 120 and right 150 give 120 and 120, a
    // width of 0.
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    return {left, top, std::max(left, std::min(rect.right, canvasWidth())),
            std::max(top, std::min(rect.bottom, canvasHeight()))};
}

bool CoreFunctionWidget::canDrawOnActiveLayer()
{
    if (!checkRoomControl())
        return false;
    const Layer *layer = activeLayer(m_ownKey);
    if (!layer)
        return false;
    // A locked or hidden layer is refused only while the tool is Paint. During a stroke or a
    // transform the answer is true, so a caller that wants an idle canvas has to test toolKind as
    // well, as pressTool() does.
    if ((!layer->isLocked() && layer->isVisible()) || m_scene->toolKind != CanvasToolKind::Paint)
        return true;
    showToast(QStringLiteral("不能绘画，因为")
              + (layer->isLocked() ? QStringLiteral("当前图层已锁定") : QStringLiteral("当前图层已隐藏")));
    return false;
}

void CoreFunctionWidget::pressTool(const QPointF &position, double pressure)
{
    if (m_scene->toolKind == CanvasToolKind::Transform)
        return pressTransform(position);
    // The opacity is brought up to date at each press, before the brush is handed to the painter,
    // so a changed setting applies from the next stroke on.
    if (Brush *leafPen = CurrentBrushes::instance().leafPenBrush(m_ownKey))
        leafPen->set_alpha(float(CurrentBrushes::instance().leafPenOpacity));
    if (!canDrawOnActiveLayer() || m_scene->toolKind != CanvasToolKind::Paint)
        return;

    const int type = brushType();
    if (type == DrawLine::PAINT_POT) {
        // The press only marks the canvas as busy. The fill itself waits for the release, which
        // knows whether the pointer was dragged.
        m_scene->toolKind = CanvasToolKind::Stroke;
        return;
    }

    const Brush *brush = currentBrush();
    if (!brush)
        return;
    // Checked before toolKind changes, so that a refused press leaves the canvas idle.
    if (roomMode() && (brushHasCustomShape(*brush) || brushHasCustomTexture(*brush))) {
        showToast(QStringLiteral("多人绘画暂不支持带自定义纹理的笔刷"));
        return;
    }

    // bounded() excludes its limit, so the seed runs from 0 to one below the largest int.
    QRandomGenerator *seeds = m_seedGenerator ? m_seedGenerator : QRandomGenerator::global();
    const int seed = seeds->bounded(std::numeric_limits<int>::max());
    m_scene->toolKind = CanvasToolKind::Stroke;
    m_stroke.capture = std::make_unique<StrokeCapture>(DrawLine::LineType(type), seed, stabilizerLevel,
                                                       m_view->mapToCanvas(position.x(), position.y()), pressure);
    // The painter is built on the capture's line, so the capture has to exist first.
    m_stroke.painter = std::make_unique<StrokePainter>(*memberStroke(m_ownKey), m_stroke.capture->line(), *brush);
    m_stroke.movesSkipped = 0;
}

void CoreFunctionWidget::moveTool(const QPointF &position, double pressure)
{
    if (m_scene->toolKind == CanvasToolKind::Transform)
        return moveTransform(position);
    // Without a painter there is no line to extend, which covers both an idle canvas and a bucket
    // press. The counter advances only in a room, because the interval test is not reached
    // elsewhere.
    if (!m_stroke.painter || (roomMode() && ++m_stroke.movesSkipped < roomMoveInterval()))
        return;
    m_stroke.movesSkipped = 0;
    m_stroke.capture->move(m_view->mapToCanvas(position.x(), position.y()), pressure);
}

void CoreFunctionWidget::paintPendingDabs()
{
    // Draws only as far as the capture counts points as settled. What lies beyond is left to
    // paintRest() at the release.
    if (m_stroke.painter)
        markDirty(m_stroke.painter->paintSettled(m_stroke.capture->settledCount()), m_ownKey);
}

void CoreFunctionWidget::releaseTool(const QPointF &position, double pressure, std::optional<QPointF> canvasPosition)
{
    if (m_scene->toolKind == CanvasToolKind::Transform)
        return releaseTransform();
    if (!isStrokeRunning())
        return;
    m_scene->toolKind = CanvasToolKind::Paint;
    // Taken out first: whoever hears of the commit finds the canvas idle.
    const LiveStroke stroke = std::exchange(m_stroke, {});
    // A position given in canvas coordinates takes precedence over the mapped pointer position.
    const QPointF onCanvas = canvasPosition.value_or(m_view->mapToCanvas(position.x(), position.y()));
    // No painter means that the press was the bucket's. A drag with the bucket ends here without
    // filling.
    if (!stroke.painter) {
        if (isClick(position))
            pourBucket(onCanvas);
        return;
    }

    stroke.capture->release(onCanvas, pressure);
    DrawLine &line = stroke.capture->line();
    // A shape needs two points to have an extent, so one that was only clicked is neither merged
    // nor recorded. Other line types count from a single point on.
    if (!isShape(line.linetype()) || line.points_size() > 1) {
        stroke.painter->paintRest();
        commitStroke(line, *stroke.painter);
    }
    requestUpdate();
}

void CoreFunctionWidget::finishStroke()
{
    if (m_stroke.painter) {
        const ContextUseGuard context(this);
        // Ends the line as if the pointer had been lifted where it was last seen, with the
        // pressure of the last point. The line must hold at least one point for this.
        releaseTool(m_drag.previous, m_stroke.capture->line().points().rbegin()->pressure());
    } else if (isStrokeRunning()) {
        // A bucket press that is cut short is dropped without a fill.
        m_scene->toolKind = CanvasToolKind::Paint;
    }
}

void CoreFunctionWidget::commitStroke(DrawLine &line, StrokePainter &painter)
{
    const Layer *layer = activeLayer(m_ownKey);
    // A stroke wholly off the canvas leaves no pixels, no stored brush and no history entry.
    if (!layer || !painter.bounds().intersects(canvasRect()))
        return;

    const Brush &brush = painter.brush();
    // Layer and pen id have to be in the line before commitLine() records it.
    line.set_layerid(layer->id());
    line.set_penid(storePen(*m_draftFolder, brush));
    if (brush.useshape())
        keepBrushImage(m_history.get(), *m_draftFolder, brush.masktexpath(), BrushImageRole::Shape);
    if (brush.usetex())
        keepBrushImage(m_history.get(), *m_draftFolder, brush.texpath(), BrushImageRole::Texture);
    commitLine(userCommand(m_ownKey), painter);
}

void CoreFunctionWidget::commitLine(const CommandContext &command, StrokePainter &painter)
{
    const ContextUseGuard context(this);
    MemberStroke &member = *memberStroke(command.key);
    // While a selection is painted, the stroke goes into the member's selection layer and the
    // active layer stays as it is.
    Layer *layer = member.selectionPainting ? member.selectionLayer.get() : activeLayer(command.key);
    const PixelRect rect = painter.bounds().intersected(canvasRect());
    if (!layer)
        return;

    if (command.record) {
        // Selection strokes have a history of their own, are not sent and are not reported through
        // onActionRecorded().
        const HistoryEntryPtr entry =
            member.selectionPainting
                ? m_history->recordStroke(m_draftFolder.get(), painter.line(), rect)
                : m_history->recordMemberStroke(command, m_draftFolder.get(), painter.line(), rect, command.send);
        // This and the cached pixels describe the layer before the stroke, so both have to be
        // taken before the merge below.
        entry->layerRectBefore = layer->dirtyRect();
        cacheLayerPixels(command.key, entry, entry->undoCacheName(), layer, rect, true);
        if (!member.selectionPainting)
            onActionRecorded(entry, command);
    }
    if (!rect.isEmpty()) {
        m_layerStack->mergeStrokeIntoLayer(painter.brush(), layer, member.strokeCanvas.get(),
                                           member.antiAliasCanvas.get(), scratchCanvas(), rect,
                                           painter.line().linetype(), painter.paintedCells().rectsWithin(rect));
    }
    // The merge reads the member's stroke and anti-alias canvases, so the painter may clear up
    // only after it.
    painter.clearCanvases();
    finishPixelChange(command.key, layer, rect);
}

void CoreFunctionWidget::finishPixelChange(int key, Layer *layer, const PixelRect &rect)
{
    markDirtyAndUpdate(rect, key);
    notifyLayerContentChanged(layer);
    refreshNavigator();
    // The frame list shows the current frame's picture, which has changed. It is drawn again once the command that
    // changed it is through, and once for a row of changes.
    if (!m_frames->frameList().empty() && !holdsBackSignals() && !std::exchange(m_framesRefreshQueued, true)) {
        // The condition sets the queued flag last. If it were set while signals are held back, no
        // call would be pending to clear it, and later refreshes would be lost. With this widget
        // as its context, Qt drops the call if the widget is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the notification, so that a change made by a listener can queue
                // the next refresh.
                m_framesRefreshQueued = false;
                notifyFramesChanged();
            },
            Qt::QueuedConnection);
    }
}

// Rows are counted from the bottom here. On a canvas of 100 by 80 the corner (100, 0) would give
// column 100 and row 80, which the limits turn into the last pixel, 99 and 79.
std::optional<QPoint> CoreFunctionWidget::glPixelAt(const QPointF &canvasPosition) const
{
    if (!QRectF(QPointF(), m_canvasSize).contains(canvasPosition))
        return std::nullopt;
    // The right and the top edge count as inside.
    return QPoint(std::min(int(canvasPosition.x()), canvasWidth() - 1),
                  std::min(int(canvasHeight() - canvasPosition.y()), canvasHeight() - 1));
}

void CoreFunctionWidget::pourBucket(const QPointF &canvasPosition)
{
    const std::optional<QPoint> seed = glPixelAt(canvasPosition);
    if (!seed)
        return;

    PaintPotAction fill;
    fill.set_x(seed->x());
    fill.set_y(seed->y());
    fill.set_maxx(canvasWidth());
    fill.set_maxy(canvasHeight());
    fill.set_newcolor(int(
        rgbToAbgrWithAlpha(CurrentBrushes::instance().currentColor, float(CurrentBrushes::instance().bucketOpacity))));
    // Kept in the action, so that a later run of it does not depend on how the switch stands by
    // then.
    fill.set_sampleforall(bucketSamplesAllLayers);
    fill.set_ver(FillVersion);
    fillAt(userCommand(m_ownKey), activeLayer(m_ownKey), fill);
}

void CoreFunctionWidget::fillAt(const CommandContext &command, Layer *layer, const PaintPotAction &action)
{
    const std::optional<PaintPotAction> clamped = clampedFill(action, m_canvasSize);
    const MemberStroke *member = memberStroke(command.key);
    if (!layer || !member || !clamped)
        return;
    const PaintPotAction &fill = *clamped;
    const int height = canvasHeight();
    // The action counts rows from the bottom and PixelRect from the top. On a canvas 80 high, miny
    // 10 and maxy 30 become top 50 and bottom 70.
    const PixelRect region{fill.minx(), height - fill.maxy(), fill.maxx(), height - fill.miny()};

    const ContextUseGuard context(this);
    PixelBuffer pixels = layer->readPixelsInRect(region);
    PixelBuffer picture;
    if (fill.sampleforall()) {
        // Has to come before the read, which takes its pixels from the member's composite layer.
        compositePlainPicture();
        picture = member->compositeLayer->readPixelsInRect(region);
    }
    const PixelBuffer &sample = fill.sampleforall() ? picture : pixels;

    // The seed counts from the region's corner at minx and miny, not from the canvas's.
    const int seedX = int(fill.x());
    const int seedY = int(fill.y());
    // The colour to be replaced comes from the sample, which may be the picture of all layers,
    // while the fill is written into this layer's own pixels.
    FloodFill flood(FloodFill::pixelAt(sample, region.width(), seedX, seedY), premultiplyArgb(fill.newcolor()),
                    region.width(), region.height(), 0, 0, region.width(), region.height(), fill.ver());
    flood.setTolerance(FillTolerance);
    const PixelRect inRegion = flood.fill(sample, pixels, seedX, seedY, fill.sampleforall());
    // Leaves before anything is recorded, so a fill without effect adds no undo step.
    if (inRegion.isEmpty())
        return;
    const PixelRect filled{region.left + inRegion.left, region.top + inRegion.top, region.left + inRegion.right,
                           region.top + inRegion.bottom};

    if (command.record) {
        // The record names only what was filled, which spares its replay the rest of the canvas.
        PaintPotAction recorded = fill;
        recorded.set_layerid(layer->id());
        if (fill.ver() >= RegionFillVersion) {
            recorded.set_minx(filled.left);
            recorded.set_miny(height - filled.bottom);
            recorded.set_maxx(filled.right);
            recorded.set_maxy(height - filled.top);
            // The recorded region is smaller, so the seed is rebased onto its corner. With minx 0,
            // x 50 and a filled area that starts at column 30, the recorded x is 20.
            recorded.set_x(fill.x() + fill.minx() - recorded.minx());
            recorded.set_y(fill.y() + fill.miny() - recorded.miny());
        }
        const HistoryEntryPtr entry =
            m_history->recordPaintPot(command, m_draftFolder.get(), recorded, filled, command.send);
        // The layer still holds its old pixels here, since the flood worked on a copy that is
        // written back further down.
        cacheLayerPixels(command.key, entry, entry->undoCacheName(), layer, filled, true);
        onActionRecorded(entry, command);
    }

    const PixelRect painted = layer->dirtyRect().united(filled);
    layer->writePixelsInRect(pixels, region);
    layer->setDirtyRect(painted, true);
    finishPixelChange(command.key, layer, filled);
}
