/*
 * Changes the pixel size of the whole canvas and replays such a change for undo and redo. Both
 * paths build a full set of replacement layers first, save the current pixels where the history
 * needs them, then swap the layers in and hand the new size to the document. A refused size or a
 * texture that does not fit in memory therefore returns while the old layers are still in the
 * stack. Saving has to come before the swap, because it reads the layers that the swap destroys.
 */
#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/history/HistoryRecorder.h"
#include "engine/render/CanvasResizeParams.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/GlScopes.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/render/ProjectiveMatrix.h"
#include "engine/storage/DraftFolder.h"
#include "services/Toast.h"

#include <QDebug>

#include <cmath>

namespace {

constexpr char UnsupportedSizeText[] = "您的设备不支持此分辨率";
constexpr char OutOfMemoryText[] = "内存不足，无法修改画布大小";

/// The old layer's pixels in the block that stays, or the whole block when the layer has painted nothing there.
PixelRect keptBlock(const Layer &layer, const CanvasResizeParams &record)
{
    // Right and bottom are exclusive: srcStartX 100 with imgWidth 300 gives left 100 and right
    // 400, which a canvas 350 wide then cuts to 350.
    PixelRect block{record.srcStartX, record.srcStartY, record.srcStartX + record.imgWidth,
                    record.srcStartY + record.imgHeight};
    block = block.intersected(layer.canvas()->rect());
    layer.canvas()->clipToDirty(block);
    return block;
}

/// Where a painted rectangle lands when the whole picture is stretched from one size to another.
PixelRect scaledRect(const PixelRect &rect, QSize from, QSize to)
{
    if (rect.isEmpty())
        return {};
    // Both sizes list their corners in the same order, so each corner is mapped onto its own
    // counterpart.
    const auto corners = [](QSize size) {
        return std::array<QPointF, 4>{QPointF(0, 0), QPointF(size.width(), 0), QPointF(size.width(), size.height()),
                                      QPointF(0, size.height())};
    };
    ProjectiveMatrix matrix;
    if (!matrix.setPolyToPoly(corners(from), corners(to)))
        return {};
    // Two opposite corners are enough, since stretching one upright rectangle onto another does
    // not turn or skew it. From 1000x800 to 250x200, left 101 becomes 25.25 and rounds to 25,
    // while right 303 becomes 75.75 and rounds to 76.
    const std::optional<QPointF> topLeft = matrix.map(QPointF(rect.left, rect.top));
    const std::optional<QPointF> bottomRight = matrix.map(QPointF(rect.right, rect.bottom));
    if (!topLeft || !bottomRight)
        return {};
    const PixelRect mapped{int(std::lround(topLeft->x())), int(std::lround(topLeft->y())),
                           int(std::lround(bottomRight->x())), int(std::lround(bottomRight->y()))};
    return mapped.intersected(PixelRect::ofSize(to.width(), to.height()));
}

/// A layer like `old`, with no pixels and the new size; its texture is made at once, so that running out of memory
/// shows here and not in the middle of replacing the layers. Null then.
std::unique_ptr<Layer> emptyCopyOf(const Layer &old, CanvasView *view, QOpenGLVertexArrayObject *vao, int width,
                                   int height)
{
    std::unique_ptr<Layer> layer = Layer::createFromInfo(view, vao, old.info(), DabBuffers::instance());
    layer->setBlendMode(old.blendMode());
    layer->resize(width, height);
    // Reading the error clears one left by an earlier call, so that the check below speaks for
    // this texture. The id returned in between is dropped; the call is made only to create the
    // texture.
    currentGl()->glGetError();
    layer->textureId();
    if (currentGl()->glGetError() == GL_OUT_OF_MEMORY)
        return nullptr;
    // The size is new, so the layer file has to be written again even when nothing was painted.
    layer->setModified(true);
    return layer;
}

} // namespace

// Returns true when the size is refused, after telling the user. The longer side decides: with a
// limit of 4096, 4096x100 passes and 4097x100 does not. A zero or negative side is refused too.
bool CoreFunctionWidget::refuseCanvasSize(int width, int height)
{
    if (width > 0 && height > 0 && std::max(width, height) <= m_maxTextureSize)
        return false;
    qDebug() << "A canvas size that this device cannot paint on is refused:" << width << "x" << height;
    showToast(QString::fromUtf8(UnsupportedSizeText), this);
    return true;
}

// Returns true only once the layers have been replaced. With record.image set the whole picture is
// stretched to the new size; otherwise one block is moved over at its own scale. An unchanged size
// returns false without a message.
bool CoreFunctionWidget::changeCanvasSize(int key, int userId, const CanvasResizeParams &record, bool recordFlag,
                                          bool sendFlag)
{
    Q_UNUSED(sendFlag) // a size change never goes to a room
    if (!m_documentSetUp || !m_draftFolder)
        return false;
    const QSize oldSize = m_canvasSize;
    const QSize newSize(record.newWidth, record.newHeight);
    if (newSize == oldSize || refuseCanvasSize(newSize.width(), newSize.height()))
        return false;

    const ContextUseGuard context(this);
    // These plain pointers hold only until replaceLayers, which destroys the old layers.
    const std::vector<Layer *> layers = layerList(key);
    std::vector<std::unique_ptr<Layer>> resized;
    for (const Layer *old : layers) {
        std::unique_ptr<Layer> layer = emptyCopyOf(*old, m_view, m_vao.get(), newSize.width(), newSize.height());
        if (!layer) {
            // Leaving here frees the replacements made so far; none of them has entered the layer
            // stack yet.
            showToast(QString::fromUtf8(OutOfMemoryText), this);
            return false;
        }
        if (record.image) {
            // Only the painted part is drawn, on the grid of the whole picture stretched to the new size: the layer
            // holds nothing outside its dirty rectangle, which undo and redo rely on.
            const PixelRect painted = scaledRect(old->dirtyRect(), oldSize, newSize);
            if (!painted.isEmpty()) {
                // The quad is placed in the view's canvas units, not in new pixels: a view canvas
                // 1000 wide and a new width of 2000 give 0.5, so pixel 400 is drawn at 200.
                const float toViewX = m_view->canvasWidth() / float(newSize.width());
                const float toViewY = m_view->canvasHeight() / float(newSize.height());
                const Quad quad = CanvasView::quadFromCorners(
                    painted.left * toViewX, painted.top * toViewY, painted.left * toViewX, painted.bottom * toViewY,
                    painted.right * toViewX, painted.top * toViewY, painted.right * toViewX, painted.bottom * toViewY);
                // Measured against the new size because the rectangle lies on the new grid. Left
                // 500 of 2000 is a quarter of the way across, which is pixel 250 in an old picture
                // 1000 wide.
                const TexCoords texCoords =
                    CanvasView::texCoordsFor(painted, float(newSize.width()), float(newSize.height()));
                layer->canvas()->drawTextureQuad(*old->canvas()->target(), 1, false, 0, quad, texCoords);
            }
            layer->setDirtyRect(painted, true);
        } else {
            const PixelRect block = keptBlock(*old, record);
            if (!block.isEmpty()) {
                // The shift comes from the record's start points and not from the clipped block,
                // so clipping does not move the picture. With srcStartX 100 and dstStartX 0, a
                // block cut to begin at 120 lands at 20.
                const int dx = record.dstStartX - record.srcStartX;
                const int dy = record.dstStartY - record.srcStartY;
                const PixelRect target{block.left + dx, block.top + dy, block.right + dx, block.bottom + dy};
                layer->writePixelsInRect(old->readPixelsInRect(block), target);
            }
        }
        resized.push_back(std::move(layer));
    }

    // Recorded only after every replacement exists, so running out of memory leaves no history
    // entry. Without recordFlag the entry stays null, and the caching and the notification below
    // are skipped.
    HistoryEntryPtr entry;
    if (recordFlag) {
        ChangeCanvasSize change;
        change.set_oldwidth(oldSize.width());
        change.set_oldheight(oldSize.height());
        change.set_newwidth(newSize.width());
        change.set_newheight(newSize.height());
        if (!record.image) {
            change.set_srcstartx(record.srcStartX);
            change.set_srcstarty(record.srcStartY);
            change.set_imgwidth(record.imgWidth);
            change.set_imgheight(record.imgHeight);
            change.set_dststartx(record.dstStartX);
            change.set_dststarty(record.dstStartY);
        }
        // Has to be read before adoptCanvasSize passes on the new type.
        change.set_oldratetype(DrawData::CanvasRateType(liveRecord()->canvasratetype()));
        change.set_newratetype(DrawData::SELF_DEFINE);
        change.set_image(record.image);
        entry = m_history->recordCanvasSize(draftFolder(), change, false);
    }
    // A single layer uses the entry's one undo cache, several are stored as parts.
    // canvasSizeCacheNames makes the same split, so the two must change together.
    if (entry && layers.size() < 2) {
        for (Layer *layer : layers) {
            const PixelRect painted = clampToCanvas(layer->dirtyRect());
            entry->addUndoRect(painted);
            cacheLayerPixels(key, entry, entry->undoCacheName(), layer, painted, false);
        }
    } else if (entry) {
        cacheLayersAsUndoParts(key, entry, layers);
    }

    replaceLayers(key, std::move(resized));
    adoptCanvasSize(key, newSize.width(), newSize.height(), DrawData::SELF_DEFINE);
    if (entry)
        onActionRecorded(entry, {{key, userId, selectedFrameId()}, true, false});
    return true;
}

QStringList CoreFunctionWidget::canvasSizeCacheNames(HistoryEntry &entry, int layerCount, bool undo)
{
    if (layerCount == 0)
        return {};
    if (layerCount == 1)
        return {undo ? entry.undoCacheName() : entry.redoCacheName()};
    // The counts are set before the names are asked for, and on both sides whichever list the
    // caller wants.
    entry.setUndoPartCount(layerCount);
    entry.setRedoPartCount(layerCount);
    return undo ? entry.undoPartNames() : entry.redoPartNames();
}

// Undo goes back to the record's old size, redo to its new one. The rectangles and `kept` are
// matched to the layers by position, so they must be in the order of layerList.
bool CoreFunctionWidget::restoreCanvasSize(int key, const HistoryEntryPtr &entry, const CanvasResizeParams &record,
                                           bool undo, int newRateType, int oldRateType,
                                           const std::vector<PixelBuffer> &kept)
{
    const ContextUseGuard context(this);
    const std::vector<Layer *> layers = layerList(key);
    const int width = undo ? record.oldWidth : record.newWidth;
    const int height = undo ? record.oldHeight : record.newHeight;
    const std::vector<PixelRect> &rects = undo ? entry->undoRects() : entry->redoRects();
    // Too few rectangles or buffers, such as two for three layers, ends the call before anything
    // is changed.
    if (refuseCanvasSize(width, height) || rects.size() < layers.size() || kept.size() < layers.size())
        return false;

    std::vector<std::unique_ptr<Layer>> restored;
    for (size_t i = 0; i < layers.size(); ++i) {
        std::unique_ptr<Layer> layer = emptyCopyOf(*layers[i], m_view, m_vao.get(), width, height);
        if (!layer) {
            showToast(QString::fromUtf8(OutOfMemoryText), this);
            return false;
        }
        if (!rects[i].isEmpty())
            layer->writePixelsInRect(kept[i], rects[i]);
        restored.push_back(std::move(layer));
    }

    // The pixels about to be replaced are what a later redo puts back. The earlier rectangles are
    // cleared first, so that index i again belongs to layer i. A redo writes no undo cache here.
    if (undo) {
        const QStringList redoNames = canvasSizeCacheNames(*entry, int(layers.size()), false);
        entry->clearRedoRects();
        for (size_t i = 0; i < layers.size(); ++i) {
            const PixelRect painted = clampToCanvas(layers[i]->dirtyRect());
            entry->addRedoRect(painted);
            cacheLayerPixels(key, entry, redoNames[int(i)], layers[i], painted, false);
        }
    }
    replaceLayers(key, std::move(restored));
    adoptCanvasSize(key, width, height, undo ? oldRateType : newRateType);
    return true;
}

// Takes ownership of the new layers; entry i replaces the layer at position i of the stack.
void CoreFunctionWidget::replaceLayers(int key, std::vector<std::unique_ptr<Layer>> layers)
{
    const Layer *active = activeLayer(key);
    Layer *newActive = nullptr;
    for (size_t i = 0; i < layers.size(); ++i) {
        Layer *old = m_layerStack->layerAt(key, int(i));
        // Taken before the move below, which leaves layers[i] null.
        Layer *layer = layers[i].get();
        if (old == active)
            newActive = layer;
        // The old layer has to leave first: the list holds every id only once.
        const std::unique_ptr<Layer> gone = m_layerStack->takeLayer(key, old);
        m_layerStack->insertLayer(key, std::move(layers[i]), int(i));
    }
    // If the active layer was among those replaced, its successor takes over the role, now that it
    // is in the stack.
    if (newActive)
        m_layerStack->setActiveLayer(key, newActive);
}

// The last step of both a new change and a restored one. It needs m_draftFolder to be set, and it
// runs after replaceLayers, so whatever is refreshed here meets the new layers.
void CoreFunctionWidget::adoptCanvasSize(int key, int width, int height, int ratioType)
{
    setUpDocument(width, height, ratioType);
    m_draftFolder->setCanvasSize(width, height, m_frameSize.width(), m_frameSize.height(), ratioType, false);
    updateMemoryFigures();
    notifyLayerCountChanged(key);
    refreshNavigator();
    updateViewRange(false);
    notifyTransformListeners();
}
