/*
 * Steps the history back and forward and prepares the selection for painting. stepHistory()
 * decides by the state of the canvas whether a request is refused, ignored or passed on to the
 * running transform, the selection's strokes or the member's history. Both history paths look at
 * the last entry, load its pixels and only then move it between the lists, so a failed load leaves
 * the lists as they were.
 */
#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/canvas/HistoryStep.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "services/Toast.h"

#include <QPointer>

#include <tuple>

namespace {

constexpr float SelectionOpacity = 0.4f;

/// What the layer panel shows of the active layer above its list.
auto panelParams(const Layer *layer)
{
    // Without a layer the default values stand in, so that two results can always be compared.
    const LayerInfo &info = layer ? layer->info() : LayerInfo::default_instance();
    return std::make_tuple(info.blendmodel(), info.clipmasktype(), info.islock(), info.islockalpha(), info.opacity());
}

} // namespace

bool CoreFunctionWidget::undo(int key, bool send, bool fromReplay)
{
    return stepHistory(key, send, fromReplay, HistoryDirection::Backward);
}

bool CoreFunctionWidget::redo(int key, bool send, bool fromReplay)
{
    return stepHistory(key, send, fromReplay, HistoryDirection::Forward);
}

// Returns false only for a live request that comes while history tasks are queued. True can also
// mean that the step was ignored, so it is no proof that anything changed. A replay waits for the
// queue instead.
bool CoreFunctionWidget::stepHistory(int key, bool send, bool fromReplay, HistoryDirection direction)
{
    if (fromReplay)
        m_history->waitForQueuedTasks();
    else if (m_history->queuedTasks() > 0)
        return false;
    else if (m_loading || !checkRoomControl()) // the history is still being rebuilt, or the floor is another's
        return true;
    if (refuseInOldRoom())
        return true;

    // The checks in this block hold only for the own member. Steps of other members are not
    // stopped by what the user is doing.
    if (key == m_ownKey) {
        // A stroke in progress has chosen its layer, and a transform holds pixels that are in no layer: it steps
        // through its own shapes instead.
        if (m_scene->toolKind == CanvasToolKind::Stroke)
            return true;
        if (m_scene->toolKind == CanvasToolKind::Transform) {
            stepTransform(direction);
            return true;
        }
        // A filter preview was made from the layer as it is, and applying it would bring that back.
        if (isFilterPreviewed())
            return true;
        if (isPaintingSelection()) {
            stepSelectionHistory(direction);
            return true;
        }
    }
    if (direction == HistoryDirection::Backward ? m_history->canUndoFor(key) : m_history->canRedoFor(key))
        stepMemberHistory(key, send, fromReplay, direction);
    return true;
}

void CoreFunctionWidget::stepMemberHistory(int key, bool send, bool fromReplay, HistoryDirection direction)
{
    const bool undoing = direction == HistoryDirection::Backward;
    const MemberHistory &lists = m_history->memberHistory(key);
    // Copied, not referenced, because undoFor() and redoFor() change the lists below. The list
    // must not be empty, which stepHistory() has checked.
    const HistoryEntryPtr entry = (undoing ? lists.undoList : lists.redoList).back();
    HistoryStep step(this, entry, key, direction);
    step.setFromReplay(fromReplay);
    if (!step.loadPixels())
        return;

    const ContextUseGuard context(this);
    undoing ? m_history->undoFor(key) : m_history->redoFor(key);
    // Applying the step may delete this layer, and the QPointer is then null.
    const QPointer<Layer> active = activeLayer(key);
    const auto paramsBefore = panelParams(active);
    step.apply();

    // The undo or redo is recorded as an action in its own right, under the author that the step
    // names.
    const CommandContext marker{step.author(), true, send};
    onActionRecorded(m_history->recordUndoRedo(marker, draftFolder(), *entry, undoing, send), marker);
    refreshNavigator();
    // Reported only if the same layer is still active. A switch to another layer does not count as
    // a change of its settings.
    const bool paramsChanged = active && active == activeLayer(key) && panelParams(active) != paramsBefore;
    if (paramsChanged && key == m_ownKey && !fromReplay)
        emit active->layerParamsChanged();
}

void CoreFunctionWidget::stepSelectionHistory(HistoryDirection direction)
{
    const bool undoing = direction == HistoryDirection::Backward;
    if (!(undoing ? m_history->canUndo() : m_history->canRedo())) {
        showToast(undoing ? QStringLiteral("无法继续撤销了") : QStringLiteral("无法继续恢复了"));
        return;
    }

    const HistoryEntryPtr entry = (undoing ? m_history->selectionUndo() : m_history->selectionRedo()).back();
    HistoryStep step(this, entry, m_ownKey, direction);
    if (!step.loadPixels())
        return;

    const ContextUseGuard context(this);
    undoing ? m_history->undo() : m_history->redo();
    // Selection strokes only touch the selection layer, so the pixels are put back there directly
    // and no undo marker is recorded.
    step.restoreLayerPixels(memberStroke(m_ownKey)->selectionLayer.get());
    markDirtyAndUpdate(entry->dirtyRect(), m_ownKey);
    refreshNavigator();
}

bool CoreFunctionWidget::isPaintingSelection() const
{
    const MemberStroke *own = memberStroke(m_ownKey);
    return own && own->selectionPainting;
}

bool CoreFunctionWidget::canUndo() const
{
    // Speaks only of strokes in the selection. Whether a member can undo is asked of the history
    // by key.
    return !m_history->selectionUndo().empty();
}

PendingOperation CoreFunctionWidget::pendingOperation() const
{
    // Tested before the transform, so selection painting wins.
    if (isPaintingSelection())
        return canUndo() ? PendingOperation::PaintedSelection : PendingOperation::EmptySelection;
    return m_scene->toolKind == CanvasToolKind::Transform ? PendingOperation::Transform : PendingOperation::None;
}

void CoreFunctionWidget::clearSelectionOverlay()
{
    const MemberStroke *own = memberStroke(m_ownKey);
    if (!own)
        return;
    m_history->clear(m_draftFolder->photosPath());

    const ContextUseGuard context(this);
    Layer *selection = own->selectionLayer.get();
    selection->setOpacity(SelectionOpacity);
    selection->setBlendMode(LayerInfo::NORMAL);
    // Opaque everywhere means that nothing is selected yet. The layer's opacity of 0.4 lets the
    // picture show through.
    selection->canvas()->fill(qRgb(0, 0, 0));
    // Empty although the veil has just been filled: the rectangle stands for painted strokes, and
    // there are none yet.
    selection->setDirtyRect({}, true);
    markDirtyAndUpdate(std::nullopt, m_ownKey);
    refreshNavigator();
}
