// Placements, moves and transforms that come from a record: the geometry is known, so each is applied in one step,
// with the same drawing and merging as the live transform's commit, which makes a replay give the same pixels.

#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/history/HistoryRecorder.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DeformationController.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerCanvas.h"
#include "engine/render/LayerStack.h"
#include "engine/render/RenderTarget.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/ImageUtils.h"

#include <QImage>

namespace {

/// The weight of neither canvas changes: the merge of a layer's own content.
constexpr int ContentMergeVersion = 1;
// Used for the parts of a selection, which are merged canvas to canvas; pictures and whole layers
// go through the layer's own merge with a version number.
constexpr LayerBlend PlainMerge{1, 1, false, ContentMergeVersion, 0, true};

/// From this version on a placed picture is kept in the draft's own inverted form.
constexpr int InvertedPictureVersion = 3;

// Kept small because a placement stretches the picture over its quad anyway.
constexpr QSize PlaceholderSize(10, 10);
/// Mid grey, opaque: visible on white paper and on black, and the same in every replay.
constexpr QRgb PlaceholderColor = 0xFF808080;

} // namespace

// Gives replays something visible to draw where a record names no picture file, so the placement
// still takes effect.
QImage CoreFunctionWidget::placeholderPicture()
{
    QImage picture(PlaceholderSize, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(QColor::fromRgba(PlaceholderColor));
    return picture;
}

namespace {

/// The picture a placement draws: the placeholder without a name, the draft's inverted form from its version on.
QImage loadPlacedPicture(const QString &path, int version)
{
    // Only a missing name gives the placeholder. A named file that cannot be read may come back as
    // a null image, which the callers handle, each in its own way.
    if (path.isEmpty())
        return CoreFunctionWidget::placeholderPicture();
    return version >= InvertedPictureVersion ? loadInvertedImageFile(path) : QImage(path);
}

} // namespace

// Returns the layer that receives the result: the given one, or a new one directly above it. If no
// new layer could be made, the given layer is used instead, so callers must compare the result
// with their layer rather than trust the newLayer flag. The layer must not be null.
Layer *CoreFunctionWidget::placementTarget(const CommandContext &command, Layer *layer, bool newLayer,
                                           const std::string &newLayerId)
{
    if (!newLayer)
        return layer;
    // As the live commit makes it: unrecorded, and outside the frames' own record.
    CommandContext made = command.unrecorded();
    made.frameId = 0;
    Layer *target = addLayerAbove(made, newLayerId, layer->id());
    return target ? target : layer;
}

// A null result means that the placement is drawn but not recorded; callers then skip both the
// undo cache and the notice of a recorded action.
HistoryEntryPtr CoreFunctionWidget::recordPlacement(const CommandContext &command, const Any *filed,
                                                    const PixelRect &rect)
{
    if (!command.record || !filed || !m_draftFolder)
        return nullptr;
    return m_history->recordAction(command.key, draftFolder(), *filed, rect, command.send);
}

// Merges the finished pixels from the member's stroke canvas into the target, after keeping the
// layer's old pixels for undo where the layer itself is about to change. The rectangle must cover
// every pixel of the layer that can change, because only that area is cached. For a cut,
// takeSelection must have run before.
void CoreFunctionWidget::mergeTransformed(int key, MemberStroke &member, TransformSource source, bool cut, int version,
                                          Layer *layer, Layer *target, const HistoryEntryPtr &entry,
                                          const PixelRect &rect)
{
    LayerCanvas &transformed = *member.strokeCanvas;
    LayerCanvas &scratch = *scratchCanvas();
    const bool intoLayer = target == layer;
    // Has to run before the first write to the layer; afterwards the old pixels are gone.
    const auto keepLayer = [&] {
        if (entry)
            cacheLayerPixels(key, entry, entry->undoCacheName(), layer, rect, true);
    };
    // Merged results held by the layer stack were built from the old pixels of these layers.
    m_layerStack->forgetMergedLayers();

    switch (source) {
    case TransformSource::Picture:
    case TransformSource::Text:
        if (intoLayer)
            keepLayer();
        target->mergeFrom(transformed, scratch, 1, version);
        // The merge has taken the layer's opacity into the pixels, so leaving it below 1 would
        // apply it twice. Version 0 keeps the opacity, and a new target leaves the original layer
        // alone.
        if (intoLayer && version > 0)
            layer->setOpacity(1);
        break;
    case TransformSource::Layer:
        // The original is cleared only when the result returns to it; with a new target it stays,
        // which makes the transform a copy.
        if (intoLayer) {
            keepLayer();
            m_layerStack->clearLayer(layer);
        }
        target->mergeFrom(transformed, scratch, 1, ContentMergeVersion);
        break;
    case TransformSource::Selection:
        // A cut changes the layer even if the selection lands on a new one, so its pixels are kept
        // in either case. The layer is rebuilt from the unselected rest before the transformed
        // part goes on top. A copy onto a new layer leaves the original untouched and needs no
        // cache.
        if (cut) {
            keepLayer();
            m_layerStack->clearLayer(layer);
            layer->canvas()->mergeFrom(*member.selectionLayer->canvas(), scratch, PlainMerge);
        } else if (intoLayer) {
            keepLayer();
        }
        target->canvas()->mergeFrom(transformed, scratch, PlainMerge);
        break;
    }
    // Left empty for the next operation that borrows the shared scratch canvas.
    scratch.clear();
}

// Prepares a selection for deforming. The split leaves the selected pixels on the antialias canvas
// and, for a cut, the rest on the stroke canvas. The warp draws to the stroke canvas, so the rest
// moves to the selection layer, where mergeTransformed looks for it.
void CoreFunctionWidget::takeSelection(MemberStroke &member, Layer &layer, bool cut)
{
    splitBySelection(member, layer, cut);
    if (!cut)
        return;
    Layer &rest = *member.selectionLayer;
    rest.canvas()->copyFrom(*member.strokeCanvas->target());
    // The rest takes over the layer's bounds, blend mode and opacity, so that it can stand in for
    // the layer.
    rest.setDirtyRect(layer.dirtyRect(), true);
    rest.setBlendMode(layer.blendMode());
    rest.setOpacity(layer.opacity());
    // The deformed pixels are drawn here next and must not mix with the rest.
    member.strokeCanvas->clear(true);
}

// Ends every placement: empties the member's working canvases, measures the changed layers again
// and asks for a repaint. It has to come after the merge, which still reads those canvases. The
// member is not checked here, so callers must have made sure that it exists.
void CoreFunctionWidget::finishPlacement(int key, Layer *layer, Layer *target)
{
    MemberStroke &member = *memberStroke(key);
    member.strokeCanvas->clear(true);
    member.antiAliasCanvas->clear(true);
    member.selectionLayer->clear(true);
    PixelRect changed;
    // With a new target both layers are handled; when target and layer are the same, the loop
    // stops after one pass.
    for (Layer *changedLayer : {target, layer}) {
        // Whatever shows lies within the dirty rectangle, which is quicker to search than the layer.
        changed = changed.united(changedLayer->dirtyRect());
        // The bounds are united before and after this narrowing. If they shrink from 0..300 to
        // 200..300, the whole 0..300 is still repainted, so pixels that vanished do not stay on
        // screen.
        changedLayer->setDirtyRect(opaqueBounds(*changedLayer->canvas(), false), true);
        changed = changed.united(changedLayer->dirtyRect());
        notifyLayerContentChanged(changedLayer);
        if (target == layer)
            break;
    }
    markDirty(clampToCanvas(changed), key);
    requestUpdate();
}

// Replays a picture placement: draws it into its quad on the stroke canvas, then chooses the
// target, records, merges and cleans up.
void CoreFunctionWidget::replayPlaceImage(const CommandContext &command, const Any *filed,
                                          const PlacePhotoActionV3 *placement, Layer *layer, const QString &picturePath,
                                          const Quad &quad, int version)
{
    MemberStroke *member = memberStroke(command.key);
    if (!member || !layer)
        return;
    // Loaded before anything is touched, so an unreadable picture leaves neither a new layer nor a
    // history entry behind.
    const QImage picture = loadPlacedPicture(picturePath, version);
    if (picture.isNull())
        return;
    const ContextUseGuard context(this);
    const RenderTarget texture(picture);
    LayerCanvas &drawn = *member->strokeCanvas;
    const PixelRect bounds = drawn.drawTextureInQuad(texture, quad, 1, false, 0, version > 1);

    Layer *target = placementTarget(command, layer, placement && placement->newlayer(),
                                    placement ? placement->newlayerid() : std::string());
    // A layer that is not opaque takes its opacity into all of its pixels.
    const bool intoLayer = target == layer;
    // This rectangle goes into the history entry and also bounds the undo cache. With opacity 0.5
    // the whole canvas is taken, since pixels outside the picture change too.
    const PixelRect rect = intoLayer && layer->opacity() != 1 ? canvasRect() : clampToCanvas(bounds);
    const HistoryEntryPtr entry = recordPlacement(command, filed, rect);
    mergeTransformed(command.key, *member, TransformSource::Picture, false, version, layer, target, entry, rect);
    if (entry)
        onActionRecorded(entry, command);
    finishPlacement(command.key, layer, target);
}

// Replays a moved or copied selection. It does its own merging instead of calling
// mergeTransformed, because the rest of a cut goes back into the layer straight from the stroke
// canvas, before that canvas is needed for the moved part.
void CoreFunctionWidget::replayMoveSelection(const CommandContext &command, const Any *filed,
                                             const PlacePhotoActionV3 *placement, Layer *layer, const Quad &quad,
                                             int moveType)
{
    MemberStroke *member = memberStroke(command.key);
    if (!member || !layer)
        return;
    const ContextUseGuard context(this);
    // Move type 1 takes the selected pixels out of the layer; any other value copies them.
    const bool cut = moveType == 1;
    Layer *target = placementTarget(command, layer, placement && placement->newlayer(),
                                    placement ? placement->newlayerid() : std::string());
    // The moved pixels may land anywhere, and a cut changes the layer wherever the selection was.
    const PixelRect rect = canvasRect();
    const HistoryEntryPtr entry = recordPlacement(command, filed, rect);
    // Taken before the layer is cleared below. A copy onto a new layer does not change the
    // original, so nothing is cached for it.
    if (entry && (cut || target == layer))
        cacheLayerPixels(command.key, entry, entry->undoCacheName(), layer, rect, true);

    LayerCanvas &scratch = *scratchCanvas();
    splitBySelection(*member, *layer, cut);
    // After the split the stroke canvas holds what was not selected; it becomes the layer's whole
    // content before the canvas is used for the moved pixels.
    if (cut) {
        m_layerStack->clearLayer(layer);
        layer->canvas()->mergeFrom(*member->strokeCanvas, scratch, PlainMerge);
    }
    LayerCanvas &selected = *member->antiAliasCanvas;
    m_view->setImageFit(float(selected.width()), float(selected.height()), false);
    member->strokeCanvas->drawTextureInQuad(*selected.target(), quad, 1, false, 0);
    m_layerStack->forgetMergedLayers();
    target->canvas()->mergeFrom(*member->strokeCanvas, scratch, PlainMerge);
    scratch.clear();
    if (entry)
        onActionRecorded(entry, command);
    finishPlacement(command.key, layer, target);
}

// Replays a transform of a whole layer. The layer's texture is drawn into the quad first, because
// merging back into the same layer clears it.
void CoreFunctionWidget::replayTransformLayer(const CommandContext &command, const Any *filed,
                                              const PlacePhotoActionV3 *placement, Layer *layer, const Quad &quad)
{
    MemberStroke *member = memberStroke(command.key);
    if (!member || !layer)
        return;
    const ContextUseGuard context(this);
    LayerCanvas &drawn = *member->strokeCanvas;
    const PixelRect bounds = drawn.drawTextureInQuad(*layer->canvas()->target(), quad, 1, false, 0);

    Layer *target = placementTarget(command, layer, placement && placement->newlayer(),
                                    placement ? placement->newlayerid() : std::string());
    // The layer is cleared where it was and drawn where it goes.
    const PixelRect rect = clampToCanvas(bounds.united(layer->dirtyRect()));
    const HistoryEntryPtr entry = recordPlacement(command, filed, rect);
    mergeTransformed(command.key, *member, TransformSource::Layer, false, ContentMergeVersion, layer, target, entry,
                     rect);
    if (entry)
        onActionRecorded(entry, command);
    finishPlacement(command.key, layer, target);
}

// Shared last part of the three deformation replays: warps the source texture onto the stroke
// canvas, then records, merges and cleans up. Callers must have checked member and layer, must
// hold the context, and must keep the source texture alive until this returns. The source may be
// the layer's own texture, so the warp has to be rendered before the merge can clear it.
void CoreFunctionWidget::replayDeformation(const CommandContext &command, const Any &filed,
                                           const DeformationAction &action, Layer *layer, TransformSource source,
                                           bool cut, RenderTarget &sourceTexture, int version)
{
    MemberStroke &member = *memberStroke(command.key);
    LayerCanvas &transformed = *member.strokeCanvas;
    transformed.setBlendMode(LayerInfo::NORMAL);
    DeformationController warp(m_view, m_vao.get(), &action.deforparams(), false);
    // The recorded points must be set before rendering; the bounds are read once the warp is
    // drawn.
    warp.setPoints(action.points());
    warp.render(transformed.width(), transformed.height(), transformed.target(), &sourceTexture);

    Layer *target = placementTarget(command, layer, action.newlayer(), action.newlayerid());
    const bool intoLayer = target == layer;
    // A layer that is not opaque takes its opacity into all of its pixels.
    const PixelRect rect =
        isPicture(source) && intoLayer && layer->opacity() != 1 ? canvasRect() : clampToCanvas(warp.dirtyBounds());
    // The warp writes straight to the canvas's render target, so the area is set on the canvas by
    // hand before the merge.
    transformed.setDirty(rect, true);
    const HistoryEntryPtr entry = recordPlacement(command, &filed, rect);
    mergeTransformed(command.key, member, source, cut, version, layer, target, entry, rect);
    if (entry)
        onActionRecorded(entry, command);
    finishPlacement(command.key, layer, target);
}

// Replays a deformed selection. A copy is the opposite of a cut, hence the negation; the source is
// the antialias canvas, where takeSelection leaves the selected pixels.
void CoreFunctionWidget::replayDeformSelection(const CommandContext &command, const Any &filed,
                                               const DeformationAction &action, Layer *layer, bool copy)
{
    MemberStroke *member = memberStroke(command.key);
    if (!member || !layer)
        return;
    const ContextUseGuard context(this);
    takeSelection(*member, *layer, !copy);
    replayDeformation(command, filed, action, layer, TransformSource::Selection, !copy,
                      *member->antiAliasCanvas->target(), ContentMergeVersion);
}

// The layer's own texture is the source here, so nothing has to be split off beforehand.
void CoreFunctionWidget::replayDeformLayer(const CommandContext &command, const Any &filed,
                                           const DeformationAction &action, Layer *layer)
{
    if (!memberStroke(command.key) || !layer)
        return;
    const ContextUseGuard context(this);
    replayDeformation(command, filed, action, layer, TransformSource::Layer, false, *layer->canvas()->target(),
                      ContentMergeVersion);
}

// Replays a deformed picture. The image becomes a texture that lives until the shared part has
// finished with it.
void CoreFunctionWidget::replayDeformImage(const CommandContext &command, const Any &filed,
                                           const DeformationAction &action, Layer *layer, const QString &picturePath,
                                           int version)
{
    if (!memberStroke(command.key) || !layer)
        return;
    QImage picture = loadPlacedPicture(picturePath, version);
    if (picture.isNull()) {
        // Newer records are dropped before anything is recorded, just as replayPlaceImage does
        // with a null picture.
        if (version >= InvertedPictureVersion)
            return;
        // An older picture that cannot be read draws nothing, but the placement is made all the same.
        picture = QImage(1, 1, QImage::Format_RGBA8888_Premultiplied);
        // A new QImage holds uninitialised memory, so the single pixel must be cleared to draw
        // nothing.
        picture.fill(Qt::transparent);
    }
    const ContextUseGuard context(this);
    RenderTarget texture(picture);
    replayDeformation(command, filed, action, layer, TransformSource::Picture, false, texture, version);
}
