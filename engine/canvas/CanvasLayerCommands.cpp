/*
 * Carries out the commands that add, copy, delete, merge, move and clip layers. Deleting, merging,
 * moving and clipping each have two forms: one works out the clip changes from the present layers,
 * the other is handed them, and both end in the same code. A command changes m_layerStack and the
 * clip roles, records an entry if its context asks for one, and has the canvas and the panels
 * refreshed. A command that uses another one passes on command.unrecorded(), so that the user's
 * step leaves a single entry. The history direction decides whether clip changes put in their new
 * or their old values.
 */
#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/canvas/ClipGroups.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "services/Toast.h"

#include <QDebug>

namespace {

// Keeps the order of the stack, because callers pass layer indexes to ClipGroups along with the
// roles. It is a copy, so it has to be taken again after the stack changes.
ClipRoles clipRoles(const LayerStack &stack, int key)
{
    ClipRoles roles;
    for (const auto &layer : stack.layersOf(key))
        roles.push_back({layer->id(), layer->clipMaskType(), layer->clipMaskGroupId()});
    return roles;
}

void assignLayerNumber(const LayerStack &stack, int key, Layer *layer)
{
    // Goes by the largest number in use, not by the count, which could repeat a number after a
    // deletion: with 1 and 3 left, the next is 4.
    int largest = 0;
    for (const auto &other : stack.layersOf(key))
        largest = std::max(largest, other->info().layerno());
    layer->info().set_layerno(largest + 1);
}

// The empty id stands for no layer, as below the lowest one.
std::string idOf(const Layer *layer)
{
    return layer ? layer->id() : std::string();
}

void showNoMoreLayers()
{
    showToast(QStringLiteral("不能再添加图层了"));
}

} // namespace

CommandContext CoreFunctionWidget::userCommand(int key) const
{
    // The selected frame goes along, so that the command can store the changed layer states in it.
    return {{key, m_ownUserId, selectedFrameId()}, true, true};
}

// Returns true if the command has to stop, after telling the user. The count is the one before the
// addition: with a limit of 10 the tenth layer still goes in and the eleventh is refused.
bool CoreFunctionWidget::refuseAtLayerLimit(int key)
{
    if (m_layerStack->layerCountOf(key) < m_layerLimit)
        return false;
    showNoMoreLayers();
    return true;
}

void CoreFunctionWidget::addLayer(const CommandContext &command, const std::string &newId)
{
    // A replay is not held to the limit, since later actions may name the layer that would be
    // refused.
    if (!isReplayWork() && refuseAtLayerLimit(command.key))
        return;
    // A fresh id cannot be taken, so it is memory that ran out.
    if (!addLayerAbove(command, newId, idOf(activeLayer(command.key))) && newId.empty())
        showNoMoreLayers();
}

Layer *CoreFunctionWidget::addLayerAbove(const CommandContext &command, const std::string &newId,
                                         const std::string &belowId)
{
    const ContextUseGuard context(this);
    // Directly above the named layer: above index 2, the new one goes to index 3.
    const int index = m_layerStack->indexOfId(command.key, belowId) + 1;
    Layer *layer = m_layerStack->createLayer(command.key, index, DabBuffers::instance(), newId);
    if (!layer)
        return nullptr;

    // The draft may still hold the pixels of an earlier layer with this id.
    layer->setModified(true);
    updateMemoryFigures();
    assignLayerNumber(*m_layerStack, command.key, layer);
    m_layerStack->setActiveLayer(command.key, layer);
    notifyLayerCountChanged(command.key);
    // Stored once the layer is in the stack, so that the frame can take it in; a layer the frame
    // does not mention is hidden when the frame is next applied.
    storeFrameLayerStates(command.frameId);

    if (command.record) {
        const auto entry = m_history->recordAddLayer(command, draftFolder(), layer->info(), belowId, command.send);
        // A member's first layer is no work of the user's.
        if (!belowId.empty())
            onActionRecorded(entry, command);
    }
    return layer;
}

Layer *CoreFunctionWidget::copyLayer(const CommandContext &command, Layer *source, const std::string &newId,
                                     int version)
{
    const int sourceIndex = m_layerStack->indexOf(command.key, source);
    if (sourceIndex < 0 || refuseAtLayerLimit(command.key))
        return nullptr;

    const ContextUseGuard context(this);
    // Recorded below as one copy, not as an addition as well.
    Layer *copy = addLayerAbove(command.unrecorded(), newId, source->id());
    if (!copy) {
        if (newId.empty())
            showNoMoreLayers();
        return nullptr;
    }

    // Everything is taken from the source except the id and the number, which must stay the copy's
    // own.
    LayerInfo info = source->info();
    info.set_id(copy->id());
    info.set_layerno(copy->info().layerno());
    copy->setInfo(info);
    copy->setBlendMode(source->blendMode());
    // The roles are read with the copy already in the stack. sourceIndex still holds, because the
    // copy went in above the source.
    const ClipChanges clipChanges = ClipGroups::afterCopy(clipRoles(*m_layerStack, command.key), sourceIndex, version);
    applyClipChanges(command.key, clipChanges, HistoryDirection::Forward);
    m_layerStack->copyLayerPixels(source, copy);
    // addLayerAbove() has sent this before, but at that time the copy had neither the source's
    // info nor its clip role. The frame states are stored again for the same reason.
    notifyLayerCountChanged(command.key);
    notifyLayerContentChanged(copy);
    storeFrameLayerStates(command.frameId);

    if (command.record) {
        const auto entry = m_history->recordCopyLayer(command, draftFolder(), copy->info(), source->id(), clipChanges,
                                                      version, command.send);
        onActionRecorded(entry, command);
    }
    markDirtyAndUpdate(source->dirtyRect(), command.key);
    refreshNavigator();
    notifyFramesChanged();
    return copy;
}

void CoreFunctionWidget::deleteLayer(const CommandContext &command, Layer *layer)
{
    const int index = m_layerStack->indexOf(command.key, layer);
    deleteLayer(command, layer, ClipGroups::forRemoval(clipRoles(*m_layerStack, command.key), index),
                HistoryDirection::Forward);
}

void CoreFunctionWidget::deleteLayer(const CommandContext &command, Layer *layer, const ClipChanges &clipChanges,
                                     HistoryDirection direction)
{
    const int index = m_layerStack->indexOf(command.key, layer);
    if (index < 0)
        return;
    // A member keeps at least one layer, so the last one is refused before anything has changed.
    if (m_layerStack->layerCountOf(command.key) == 1) {
        showToast(QStringLiteral("不能删除最后图层"));
        return;
    }

    const ContextUseGuard context(this);
    const bool wasActive = activeLayer(command.key) == layer;
    // Takes over ownership: the removed layer has to live on until its pixels are cached for the
    // undo and its dirty rectangle is used for the repaint.
    std::unique_ptr<Layer> removed = m_layerStack->takeLayer(command.key, layer);
    updateMemoryFigures();
    applyClipChanges(command.key, clipChanges, direction);
    // After the removal, index - 1 is the layer that was below. Deleting index 2 activates index
    // 1; deleting index 0 gives max(-1, 0) = 0, the layer that has moved down into its place.
    if (wasActive)
        m_layerStack->setActiveLayer(command.key, m_layerStack->layerAt(command.key, std::max(index - 1, 0)));
    storeFrameLayerStates(command.frameId);

    if (command.record) {
        const std::string belowId = idOf(m_layerStack->layerAt(command.key, index - 1));
        const auto entry = m_history->recordDeleteLayer(command, draftFolder(), removed->info(), belowId, clipChanges,
                                                        clampToCanvas(removed->dirtyRect()), command.send);
        // Follows the recording, because the entry supplies the cache name and the rectangle to
        // read.
        cacheLayerPixels(command.key, entry, entry->undoCacheName(), removed.get(), entry->dirtyRect(), true);
        onActionRecorded(entry, command);
    }
    markDirtyAndUpdate(removed->dirtyRect(), command.key);
    // The panels let go of the layer before it is destroyed.
    notifyLayerCountChanged(command.key);
    removed.reset();
    refreshNavigator();
    notifyFramesChanged();
}

Layer *CoreFunctionWidget::layerToMergeInto(int key, const Layer *upper)
{
    // For the lowest layer, layerAt() is asked for -1 and gives null, which the callers take as
    // nothing to merge into.
    const int index = m_layerStack->indexOf(key, upper);
    if (index == 0)
        showToast(QStringLiteral("当前图层为第一图层，无法向下合并"));
    return m_layerStack->layerAt(key, index - 1);
}

bool CoreFunctionWidget::mergeLayerDown(const CommandContext &command, Layer *upper)
{
    Layer *lower = layerToMergeInto(command.key, upper);
    if (!lower)
        return false;
    const int index = m_layerStack->indexOf(command.key, upper);
    mergeLayers(command, upper, lower, LayerCommandVersion,
                ClipGroups::forRemoval(clipRoles(*m_layerStack, command.key), index));
    return true;
}

bool CoreFunctionWidget::mergeLayerDown(const CommandContext &command, const MergeLayerDownAction &action)
{
    Layer *upper = m_layerStack->findLayer(command.key, action.srclayerid());
    Layer *below = layerToMergeInto(command.key, upper);
    if (!below)
        return false;
    Layer *named = m_layerStack->findLayer(command.key, action.dstlayerid());
    // The recorded target wins if it exists and is not the upper layer itself; otherwise the layer
    // directly below is used. Version and clip changes come from the action and are not worked out
    // anew, so that the merge is repeated as it was recorded.
    mergeLayers(command, upper, named && named != upper ? named : below, action.version(), action.clipmasklayerinfos());
    return true;
}

void CoreFunctionWidget::mergeLayers(const CommandContext &command, Layer *upper, Layer *lower, int version,
                                     const ClipChanges &clipChanges)
{
    const ContextUseGuard context(this);
    // Done before the upper layer is deleted: deleteLayer() then finds that it is not the active
    // one and leaves the choice alone, even if the target is not its neighbour.
    m_layerStack->setActiveLayer(command.key, lower);

    HistoryEntryPtr entry;
    if (command.record) {
        entry = m_history->recordMergeLayerDown(command, draftFolder(), upper->info(), lower->info(), clipChanges,
                                                version, command.send);
        // Both layers have to be cached before the merge, which paints over the lower one and ends
        // with the upper one gone.
        cacheLayersAsUndoParts(command.key, entry, {lower, upper});
    }

    // A clipping base keeps its shape and its opacity, which also hold for the layers that stay clipped to it.
    const bool ontoBase = lower->clipMaskType() == LayerInfo::MASK_BOTTOM;
    lower->canvas()->mergeFrom(*upper->canvas(), *scratchCanvas(),
                               {upper->opacity(), lower->opacity(), ontoBase, version, upper->blendMode()});
    lower->setModified(true);
    // mergeFrom() has been given both opacities. A merge onto a clipping base or at version 0
    // leaves the lower layer's opacity as it was. This has to come before deleteLayer(), which
    // stores the layer states in the frame.
    if (!ontoBase && version > 0)
        lower->setOpacity(1);
    deleteLayer(command.unrecorded(), upper, clipChanges, HistoryDirection::Forward);

    // Held back until now, so that a snapshot queued here has the finished merge. Without a record
    // the entry is null and the call does nothing.
    onActionRecorded(entry, command);
    markDirtyAndUpdate(lower->dirtyRect(), command.key);
    refreshNavigator();
    notifyLayerContentChanged(lower);
}

void CoreFunctionWidget::reorderLayer(const CommandContext &command, int from, int to)
{
    // A move that the stack refuses ends here, before any clip change or record.
    if (from == to || !m_layerStack->moveLayer(command.key, from, to))
        return;
    // The roles are read after the move, so they are already in the new order.
    finishReorder(command, from, to, ClipGroups::afterMove(clipRoles(*m_layerStack, command.key), from, to),
                  HistoryDirection::Forward);
}

void CoreFunctionWidget::reorderLayer(const CommandContext &command, const ReorderLayerAction &action,
                                      HistoryDirection direction)
{
    int from = action.srclayerindex();
    int to = action.dstlayerindex();
    // An undo takes the same action with its ends swapped: a move from 1 to 4 is undone as one
    // from 4 to 1.
    if (direction == HistoryDirection::Backward)
        std::swap(from, to);
    if (from == to)
        return;
    if (!m_layerStack->moveLayer(command.key, from, to)) {
        qDebug() << "Passing over a layer move from" << from << "to" << to << "that the layer list does not allow";
        return;
    }
    finishReorder(command, from, to, action.clipmasklayerinfos(), direction);
}

void CoreFunctionWidget::finishReorder(const CommandContext &command, int from, int to, const ClipChanges &clipChanges,
                                       HistoryDirection direction)
{
    applyClipChanges(command.key, clipChanges, direction);
    if (command.record) {
        const auto entry = m_history->recordReorderLayer(command, draftFolder(), from, to, clipChanges, command.send);
        onActionRecorded(entry, command);
    }
    // No rectangle means the whole canvas, since a new order can change the picture wherever the
    // moved layer overlaps others.
    markDirtyAndUpdate(std::nullopt, command.key);
    notifyLayerCountChanged(command.key);
    refreshNavigator();
}

void CoreFunctionWidget::setLayerClipMask(const CommandContext &command, Layer *layer, bool on)
{
    const int index = m_layerStack->indexOf(command.key, layer);
    // The lowest layer has none below it to be clipped to. A layer that is not in the stack has a
    // negative index and is passed over without a toast.
    if (index == 0)
        showToast(QStringLiteral("第一个图层不能设置剪贴蒙版"));
    if (index <= 0)
        return;
    const auto changesFor = on ? ClipGroups::clip : ClipGroups::release;
    finishClipChange(command, changesFor(clipRoles(*m_layerStack, command.key), index), HistoryDirection::Forward);
}

void CoreFunctionWidget::setLayerClipMask(const CommandContext &command, const ClipMaskAction &action,
                                          HistoryDirection direction)
{
    finishClipChange(command, action.clipmasklayerinfos(), direction);
}

void CoreFunctionWidget::finishClipChange(const CommandContext &command, const ClipChanges &changes,
                                          HistoryDirection direction)
{
    applyClipChanges(command.key, changes, direction);
    if (command.record) {
        onActionRecorded(m_history->recordClipMask(command, draftFolder(), changes, command.send), command);
        notifyFramesChanged();
    }
    emit layerClipMaskChanged();
    refreshNavigator();
}

void CoreFunctionWidget::applyClipChanges(int key, const ClipChanges &changes, HistoryDirection direction)
{
    const bool forward = direction == HistoryDirection::Forward;
    for (int i = 0; i < changes.size(); ++i) {
        // Going back needs the reverse order as well as the old values, in case a layer is listed
        // twice. If its type went from 0 to 1 and then from 1 to 2, going back sets 1 and then 0;
        // in forward order it would end at 1.
        const auto &change = changes[forward ? i : changes.size() - 1 - i];
        // A change for a layer that is not in the stack is passed over, such as one for the layer
        // deleteLayer() has just taken out.
        if (Layer *layer = m_layerStack->findLayer(key, change.layerid())) {
            layer->setClipMaskType(forward ? change.newtype() : change.oldtype());
            layer->setClipMaskGroupId(forward ? change.newgroupid() : change.oldgroupid());
        }
    }
    // Gaining or losing a base changes how a whole group looks, wherever its layers are painted.
    if (!changes.empty())
        markDirtyAndUpdate(std::nullopt, key);
}
