/*
 * Carries out layer and background commands and answers queries about both. A typical setter reads
 * the old value, changes the layer or the live record, writes a history entry if command.record is
 * set, then repaints and notifies. The old value is read first because the entry needs it. Layers
 * come from m_layerStack, background state from the record that liveRecord() returns.
 */
#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"

Layer *CoreFunctionWidget::activeLayer(int key) const
{
    return m_layerStack ? m_layerStack->activeLayer(key) : nullptr;
}

void CoreFunctionWidget::setActiveLayer(int key, Layer *layer)
{
    m_layerStack->setActiveLayer(key, layer);
}

std::vector<Layer *> CoreFunctionWidget::layerList(int key) const
{
    // The pointers are borrowed from the stack, and the list does not follow later additions or
    // removals. Without a stack it is empty.
    std::vector<Layer *> layers;
    if (m_layerStack) {
        for (const auto &layer : m_layerStack->layersOf(key))
            layers.push_back(layer.get());
    }
    return layers;
}

int CoreFunctionWidget::totalLayerCount() const
{
    return m_layerStack ? m_layerStack->layerCount() : 0;
}

QImage CoreFunctionWidget::layerImage(Layer *layer, int width)
{
    const ContextUseGuard context(this);
    return layer->toImage(width, false);
}

// With updateFrames and command.record both false only the picture and the navigator follow, so a
// run of small steps can end in one commitLayerOpacity call that records the whole change.
void CoreFunctionWidget::setLayerOpacity(const CommandContext &command, Layer *layer, float opacity, bool updateFrames)
{
    const float previous = layer->opacity();
    layer->setOpacity(opacity);
    if (command.record)
        m_history->recordLayerOpacity(command, draftFolder(), layer->info(), previous, command.send);
    markDirtyAndUpdate(layer->dirtyRect(), command.key);
    if (updateFrames) {
        storeFrameLayerStates(command.frameId);
        notifyFramesChanged();
    }
    refreshNavigator();
}

void CoreFunctionWidget::commitLayerOpacity(const CommandContext &command, Layer *layer, float startOpacity)
{
    if (qFuzzyCompare(layer->opacity(), startOpacity))
        return;
    const auto entry = m_history->recordLayerOpacity(command, draftFolder(), layer->info(), startOpacity, command.send);
    storeFrameLayerStates(command.frameId);
    notifyFramesChanged();
    onActionRecorded(entry, command);
}

void CoreFunctionWidget::setLayerBlendMode(const CommandContext &command, Layer *layer, int mode)
{
    const int previous = layer->blendMode();
    // An unchanged mode or a number outside the enum stops here, before the layer, the history or
    // the frames are touched.
    if (mode == previous || !LayerInfo::BlendMode_IsValid(mode))
        return;
    layer->setBlendMode(mode);
    markDirtyAndUpdate(layer->dirtyRect(), command.key);
    if (command.record) {
        const auto entry =
            m_history->recordLayerBlendMode(command, draftFolder(), layer->info(), previous, command.send);
        onActionRecorded(entry, command);
        notifyFramesChanged();
    }
    refreshNavigator();
}

void CoreFunctionWidget::setLayerLockAlpha(const CommandContext &command, Layer *layer, bool lock)
{
    // Past this check the old value is surely !lock, which is why the entry can do with the new
    // value alone.
    if (layer->isLockAlpha() == lock)
        return;
    layer->setLockAlpha(lock);
    if (command.record) {
        const auto entry = m_history->recordLockLayerAlpha(command, draftFolder(), layer->info(), lock, command.send);
        onActionRecorded(entry, command);
    }
}

void CoreFunctionWidget::setLayerHidden(const CommandContext &command, Layer *layer, bool hidden)
{
    layer->setVisible(!hidden);
    storeFrameLayerStates(command.frameId);
    if (command.record)
        onActionRecorded(m_history->recordHideShow(command, draftFolder(), layer->info(), command.send), command);
    markDirtyAndUpdate(layer->dirtyRect(), command.key);
    refreshNavigator();
    notifyFramesChanged();
}

void CoreFunctionWidget::setLayerLocked(Layer *layer, bool locked)
{
    layer->setLocked(locked);
}

void CoreFunctionWidget::renameLayer(const CommandContext &command, const std::string &layerId, const std::string &name)
{
    if (Layer *layer = m_layerStack->findLayer(command.key, layerId))
        layer->setName(name);
    if (command.record) {
        m_history->recordLayerName(command, draftFolder(), layerId, name);
        queueAutoSave();
    }
}

void CoreFunctionWidget::clearLayer(const CommandContext &command, Layer *layer)
{
    const ContextUseGuard context(this);
    // Taken before the clear, so that the history entry, the undo cache and the repaint all use
    // the same rectangle, cut to the canvas.
    const PixelRect painted = clampToCanvas(layer->dirtyRect());
    if (command.record) {
        const auto entry = m_history->recordClearLayer(command, draftFolder(), layer->info(), painted, command.send);
        // The pixels have to be cached while the layer still holds them, so this comes before
        // m_layerStack->clearLayer. The entry is made first because it supplies the cache name.
        cacheLayerPixels(command.key, entry, entry->undoCacheName(), layer, painted, true);
        onActionRecorded(entry, command);
    }
    m_layerStack->clearLayer(layer);
    layer->setModified(true);
    markDirtyAndUpdate(painted, command.key);
    if (command.record)
        notifyFramesChanged();
    notifyLayerContentChanged(layer);
    refreshNavigator();
}

DrawData *CoreFunctionWidget::liveRecord() const
{
    return m_draftFolder ? m_draftFolder->autoDrawData() : nullptr;
}

bool CoreFunctionWidget::isBackgroundHidden() const
{
    return liveRecord() && liveRecord()->bgishide();
}

QRgb CoreFunctionWidget::backgroundColor() const
{
    // The record takes the colour as a signed int and the cast brings the same 32 bits back:
    // opaque white, 0xFFFFFFFF, is passed in as -1. White is also the answer without a record.
    return liveRecord() ? QRgb(liveRecord()->bgcolor()) : qRgb(255, 255, 255);
}

void CoreFunctionWidget::setBackgroundHidden(const CommandContext &command, bool hidden)
{
    if (!liveRecord())
        return;
    liveRecord()->set_bgishide(hidden);
    invalidateAllLayers();
    refreshNavigator();
    emit bgVisibleChanged(hidden);
    // Only a command with a positive frame id, outside room mode, carries the setting over to the
    // selected frame, which is told whether the background shows, hence the inversion.
    if (command.frameId > 0 && !roomMode()) {
        m_frames->setSelectedFrameBackground(!hidden);
        notifyFramesChanged();
    }
    if (command.record)
        onActionRecorded(m_history->recordBgVisible(command, draftFolder(), !hidden, command.send), command);
}

void CoreFunctionWidget::setBackgroundColor(const CommandContext &command, QRgb color)
{
    if (!liveRecord())
        return;
    const QRgb previous = backgroundColor();
    if (color != previous) {
        liveRecord()->set_bgcolor(int(color));
        invalidateAllLayers();
        refreshNavigator();
        emit bgColorChanged(int(color));
    }
    if (command.record) {
        const auto entry = m_history->recordBgColor(command, draftFolder(), int(previous), int(color), command.send);
        onActionRecorded(entry, command);
    }
}

bool CoreFunctionWidget::memberLayerVisible(int key) const
{
    const MemberStroke *member = memberStroke(key);
    return member && member->compositeLayer && member->compositeLayer->isVisible();
}

void CoreFunctionWidget::setMemberLayerVisible(int key, bool visible)
{
    const MemberStroke *member = memberStroke(key);
    if (!member || !member->compositeLayer)
        return;
    member->compositeLayer->setVisible(visible);
    invalidateAllLayers();
}

void CoreFunctionWidget::notifyLayerCountChanged(int key)
{
    if (!holdsBackSignals())
        emit layerCountChanged(key);
}

void CoreFunctionWidget::notifyLayerContentChanged(Layer *layer)
{
    if (layer && !holdsBackSignals())
        emit layer->layerContentChanged();
}

void CoreFunctionWidget::updateMemoryFigures()
{
    // A live record implies an open m_draftFolder, so the dereference below needs no check of its
    // own. The leading :: picks the free function; the bare name would find this method.
    if (!isReplayWork() && liveRecord()) {
        ::updateMemoryFigures(*liveRecord(), *m_draftFolder->info(), canvasWidth(), canvasHeight(),
                              m_layerStack->layerCount());
    }
}
