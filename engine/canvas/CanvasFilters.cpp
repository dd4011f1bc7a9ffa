/*
 * Runs pixel filters and mirror flips on layers. A filter can be tried out first: beginFilter
 * renders it into the member's stroke canvas while the layer stays untouched, and endFilter then
 * copies the result into the layer or drops it. applyFilter skips the preview and filters the
 * layer's own canvas, and both ways go through renderFilter. The preview state is split between
 * m_filter and the scene, whose tool kind tells whether a preview runs. When history is recorded
 * for a filter, the old pixels are cached before the new ones arrive.
 */
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/FilterRules.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/FilterRunner.h"
#include "engine/render/GlScopes.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"

bool CoreFunctionWidget::isFilterPreviewed() const
{
    return m_scene && m_scene->toolKind == CanvasToolKind::FilterPreview;
}

Layer *CoreFunctionWidget::filterLayer() const
{
    return m_filter.layer;
}

// Can be called again while a preview runs, with new parameters or another layer. Nothing changes
// unless the layer belongs to the own member's stack.
void CoreFunctionWidget::beginFilter(Layer *layer, int type, const google::protobuf::Message &params)
{
    MemberStroke *member = memberStroke(m_ownKey);
    if (!layer || !member || !m_filterRunner || m_layerStack->indexOf(m_ownKey, layer) < 0)
        return;
    // A stroke or transform in progress keeps the preview from starting.
    if (m_scene->toolKind != CanvasToolKind::Paint && !isFilterPreviewed())
        return;

    const ContextUseGuard context(this);
    m_scene->toolKind = CanvasToolKind::FilterPreview;
    if (m_filter.layer != layer) {
        disconnect(m_filter.layerGone);
        // A layer that is deleted under the preview takes the preview with it; what it showed belongs to no layer.
        m_filter.layerGone = connect(layer, &QObject::destroyed, this, &CoreFunctionWidget::dropFilterPreview);
    }
    m_filter.layer = layer;
    m_scene->filterLayer = layer;
    m_filter.type = type;
    // Kept packed so that endFilter can record the very parameters the preview was rendered with.
    m_filter.params = std::make_shared<Any>(packMessage(params));

    LayerCanvas &preview = *member->strokeCanvas;
    // Each call starts again from the layer's pixels, so filters do not pile up: a blur of 4
    // followed by one of 6 shows the 6 alone, not a blur of a blur.
    preview.copyFrom(*layer->canvas()->target());
    preview.setDirty(layer->dirtyRect(), true);
    preview.setBlendMode(layer->blendMode());
    renderFilter(m_ownKey, layer, &preview, false, type, *m_filter.params);
    markDirtyAndUpdate(std::nullopt, m_ownKey);
}

// Filters the target in place, so it must already hold the source pixels; the member's anti-alias
// canvas is the scratch space. Direct means that the target is the layer's own canvas, which only
// bloom treats differently.
void CoreFunctionWidget::renderFilter(int key, Layer *layer, LayerCanvas *target, bool direct, int type,
                                      const Any &params)
{
    MemberStroke *member = memberStroke(key);
    if (!member)
        return;
    LayerCanvas *scratch = member->antiAliasCanvas.get();
    FilterRunner &runner = *m_filterRunner;

    // Values that no pass can be run with leave the pixels as they are; FilterRules decides which those are.
    const std::optional<FilterParams> parsed = filterParams(type, params);
    // These two parameter kinds do not identify a filter by themselves, so their branches below
    // check the type as well.
    const auto *none = parsed ? std::get_if<FilterAction::NoneParams>(&*parsed) : nullptr;
    const auto *simple = parsed ? std::get_if<FilterAction::SimpleParams>(&*parsed) : nullptr;
    bool ran = true;
    if (const auto *blur = parsed ? std::get_if<FilterAction::GaussianBlurParams>(&*parsed) : nullptr) {
        runner.gaussianBlur(target, scratch, *blur);
    } else if (const auto *mosaic = parsed ? std::get_if<FilterAction::MosaicParams>(&*parsed) : nullptr) {
        runner.mosaic(target, scratch, float(mosaic->size()));
    } else if (const auto *sharpen = parsed ? std::get_if<FilterAction::SharpenParams>(&*parsed) : nullptr) {
        runner.sharpen(target, scratch, sharpen->sharpness());
    } else if (const auto *grid = parsed ? std::get_if<FilterAction::GridParams>(&*parsed) : nullptr) {
        runner.grid(target, scratch, *grid);
    } else if (const auto *color = parsed ? std::get_if<FilterAction::ColorElementsParams>(&*parsed) : nullptr) {
        runner.colorElements(target, scratch, *color);
    } else if (const auto *grain = parsed ? std::get_if<FilterAction::GrainParams>(&*parsed) : nullptr) {
        runner.grain(target, scratch, *grain);
    } else if (const auto *bloom = parsed ? std::get_if<FilterAction::BloomParams>(&*parsed) : nullptr) {
        if (direct) {
            // The glow is worked out from a copy, as the layer itself receives it.
            LayerCanvas &copy = *member->strokeCanvas;
            // The stroke canvas is free for this copy only in the direct case; in a preview it is
            // the target itself.
            copy.copyFrom(*layer->canvas()->target());
            copy.setDirty(layer->canvas()->rect(), true);
            runner.bloom(layer, &copy, scratch, *bloom, true);
            copy.clear();
        } else {
            runner.bloom(layer, target, scratch, *bloom, false);
        }
    } else if (const auto *dispersion = parsed ? std::get_if<FilterAction::DispersionParams>(&*parsed) : nullptr) {
        runner.dispersion(target, scratch, dispersion->strength(), dispersion->centerx(), dispersion->centery(),
                          float(target->width()), float(target->height()));
    } else if (simple && type == FilterAction::OIL) {
        runner.oil(target, scratch, *simple, float(canvasWidth()), float(canvasHeight()));
    } else if (simple && type == FilterAction::EMBOSS) {
        runner.emboss(target, scratch, *simple, float(canvasWidth()), float(canvasHeight()));
    } else if (none && type == FilterAction::OPPOSITION) {
        runner.opposition(target, scratch);
    } else if (none && type == FilterAction::BRIGHT_TO_TRANS) {
        runner.brightToTrans(target, scratch);
    } else {
        ran = false;
    }
    if (ran)
        scratch->clear();
    target->setDirty(target->rect(), true);
}

// Apply and record are separate choices: the first changes the layer, the second files a history
// entry. Without a running preview the call does nothing.
void CoreFunctionWidget::endFilter(bool apply, bool record)
{
    if (!isFilterPreviewed())
        return;

    const ContextUseGuard context(this);
    m_scene->toolKind = CanvasToolKind::Paint;
    m_scene->filterLayer = nullptr;
    MemberStroke *member = memberStroke(m_ownKey);
    LayerCanvas &preview = *member->strokeCanvas;
    // The preview borrowed the layer's blend mode. The same canvas also serves as working space
    // for flips and direct bloom, so the mode must not linger.
    preview.setBlendMode(0);

    // The previewed layer, not the active one: the user may have picked another layer meanwhile, and the preview
    // shows what becomes of the layer it was made from.
    Layer *layer = m_filter.layer;
    // A layer that is gone or has left the member's stack can only have its preview cleaned up.
    if (!layer || m_layerStack->indexOf(m_ownKey, layer) < 0) {
        apply = false;
        record = false;
    }

    const CommandContext command = userCommand(m_ownKey);
    if (record) {
        // Before the filtered pixels arrive, so that the cache keeps what the undo brings back.
        const HistoryEntryPtr entry =
            m_history->recordFilter(command, draftFolder(), layer->info(), FilterAction::FilterType(m_filter.type),
                                    *m_filter.params, layer->canvas()->rect(), command.send);
        cacheLayerPixels(command.key, entry, entry->undoCacheName(), layer, std::nullopt, true);
        onActionRecorded(entry, command);
    }
    if (apply) {
        // The shown pixels are copied rather than filtered anew, so the layer gets exactly what
        // the preview held.
        layer->canvas()->copyFrom(*preview.target());
        emit notifyGifMakeViewDataSetChanged(false, true, false);
    }

    preview.clear();
    // Must precede the reset of m_filter, which holds the only handle to this connection.
    disconnect(m_filter.layerGone);
    m_filter = {};
    markDirtyAndUpdate(std::nullopt, m_ownKey);

    if (apply) {
        notifyLayerContentChanged(layer);
        // A filter can change which pixels are opaque, so the bounds are measured again from the
        // new content.
        layer->setDirtyRect(opaqueBounds(*layer->canvas(), true), true);
        refreshNavigator();
    }
}

void CoreFunctionWidget::dropFilterPreview()
{
    // The layer is being destroyed; during the canvas's own teardown there is nothing left to end.
    if (!m_layerStack || !isFilterPreviewed())
        return;
    // Qt emits destroyed from the QObject destructor, when the Layer part no longer exists. With
    // the pointer null, endFilter cannot touch it and just cleans up.
    m_filter.layer = nullptr;
    endFilter(false, false);
}

// Filters without a preview. If filed is given, that ready-made action is recorded instead of one
// built from type and params, but the rendering still follows type and params.
void CoreFunctionWidget::applyFilter(const CommandContext &command, Layer *layer, int type, const Any &params,
                                     const Any *filed)
{
    if (!layer || !memberStroke(command.key) || !m_filterRunner)
        return;

    const ContextUseGuard context(this);
    if (command.record) {
        const PixelRect wholeLayer = layer->canvas()->rect();
        const HistoryEntryPtr entry =
            filed ? m_history->recordAction(command.key, draftFolder(), *filed, wholeLayer, command.send)
                  : m_history->recordFilter(command, draftFolder(), layer->info(), FilterAction::FilterType(type),
                                            params, wholeLayer, command.send);
        // Has to come before renderFilter, which overwrites these pixels in place.
        cacheLayerPixels(command.key, entry, entry->undoCacheName(), layer, std::nullopt, true);
        onActionRecorded(entry, command);
    }
    renderFilter(command.key, layer, layer->canvas(), true, type, params);
    notifyLayerContentChanged(layer);
    markDirtyAndUpdate(std::nullopt, command.key);
}

void CoreFunctionWidget::flip(int key, bool wholeCanvas, int mode)
{
    // What a stroke, a transform or a filter preview holds was made from the layers as they are.
    const CanvasToolKind running = m_scene->toolKind;
    // Only the own member is held back; flips under other keys go ahead.
    if (key == m_ownKey
        && (running == CanvasToolKind::Stroke || running == CanvasToolKind::Transform || isFilterPreviewed()))
        return;
    const Layer *active = activeLayer(key);
    if (!wholeCanvas && !active)
        return;
    CommandContext command = userCommand(key);
    command.frameId = 0;
    // An empty id stands for all layers of the member.
    flipLayers(command, wholeCanvas ? std::string() : active->id(), mode);
}

void CoreFunctionWidget::flipLayer(Layer *layer, LayerCanvas &scratch, int mode)
{
    // Any mode other than MirrorTopBottom takes the other direction.
    layer->flip(scratch, mode == MirrorTopBottom);
}

void CoreFunctionWidget::flipLayers(const CommandContext &command, const std::string &layerId, int mode)
{
    MemberStroke *member = memberStroke(command.key);
    if (!member)
        return;

    std::vector<Layer *> layers;
    if (layerId.empty()) {
        layers = layerList(command.key);
    } else if (Layer *layer = m_layerStack->findLayer(command.key, layerId)) {
        layers.push_back(layer);
    }

    const ContextUseGuard context(this);
    if (command.record) {
        // Unlike a filter, a flip caches no pixels here; the entry is given just the layer id and
        // the mode.
        const HistoryEntryPtr entry = m_history->recordFlip(command, draftFolder(), layerId, mode, command.send);
        onActionRecorded(entry, command);
    }
    for (Layer *layer : layers) {
        // The stroke canvas is overwritten as scratch, which would destroy a preview held in it.
        flipLayer(layer, *member->strokeCanvas, mode);
        notifyLayerContentChanged(layer);
    }
    markDirtyAndUpdate(std::nullopt, command.key);
    if (command.record)
        notifyFramesChanged();
    refreshNavigator();
}
