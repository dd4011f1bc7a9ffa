#include "engine/canvas/ActionExecutor.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/StrokePainter.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/Validation.h"
#include "engine/render/CanvasResizeParams.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"

#include <QDebug>

namespace {

/// A replay outruns the disk, and every queued cache write holds its pixels in memory.
constexpr int kMaxQueuedCacheTasks = 8;

} // namespace

struct ActionExecutor::Stroke
{
    Stroke(MemberStroke &member, const DrawLine &recorded, const Brush &brush, const QString &imageFolder)
        : line(recorded)
        , painter(member, line, brush, imageFolder)
    {
    }

    const DrawLine line;
    StrokePainter painter;
};

ActionExecutor::ActionExecutor(CoreFunctionWidget *canvas, DraftFolder *draft)
    : m_canvas(canvas)
    , m_draft(draft)
{
}

ActionExecutor::~ActionExecutor() = default;

void ActionExecutor::executeAction(const Any &filed, bool record)
{
    const UnwrappedAction unwrapped = unwrapAction(filed);
    const Any &action = unwrapped.action;
    attribute(unwrapped.author, record);
    m_filed = filed;
    // A marker that finds nothing to undo or redo says nothing about the picture.
    m_mustEnterHistory = record && !action.Is<RedoUndoMsg>();
    m_sequenceBefore = m_canvas->history()->lastSequence();

    if (isValidAction(action, {m_canvas->canvasWidth(), m_canvas->canvasHeight()})) {
        dispatch(action);
    } else {
        ++m_passedOver;
        qDebug() << "The replay passes over an invalid action:" << action.type_url().c_str();
    }
    if (!hasStroke())
        endAction();
}

void ActionExecutor::attribute(const std::optional<ActionAuthor> &author, bool record)
{
    m_command = {author.value_or(ActionAuthor{m_canvas->ownKey(), m_canvas->ownUserId(), 0}), record, false};
    if (!m_canvas->roomMode())
        m_command.key = m_canvas->ownKey();
    if (!m_canvas->memberStroke(m_command.key))
        m_canvas->setUpMember(m_command.key, {}, m_command.userId);
    if (author)
        showFrame(author->frameId);
}

template <typename... Kinds>
bool ActionExecutor::applyOneOf(const Any &action)
{
    const auto applyIfParsed = [this](const auto &message) {
        if (message)
            apply(*message);
        return message.has_value();
    };
    return ((action.Is<Kinds>() && applyIfParsed(unpackMessage<Kinds>(action))) || ...);
}

void ActionExecutor::dispatch(const Any &action)
{
    const bool applied =
        applyOneOf<DrawLine, PaintPotAction, RedoUndoMsg>(action)
        || applyOneOf<AddLayerAction, CopyLayerAction, DeleteLayerAction, ClearLayerAction, ReorderLayerAction,
                      MergeLayerDownAction, ClipMaskAction, ChangeLayerOpacityAction, ChangeLayerBlendModelAction,
                      HideShowAction, LockLayerAlphaAction, ModifyLayerNameAct>(action)
        || applyOneOf<ChangeBgColorAction, ChangeBgVisibleAction, ChangeCanvasSize>(action)
        || applyOneOf<AddFrameAction, DeleteFrameAction, DeleteFrameActions, ReorderFrameAction, CopyFramesAction,
                      LayerToFrameAction, LayerVisibleInAllFramesAction, SwitchTouguangtaiAction>(action)
        || applyOneOf<FilterAction, FlipAction>(action);
    if (!applied) {
        ++m_passedOver;
        qDebug() << "The replay passes over an action it cannot apply:" << action.type_url().c_str();
    }
}

void ActionExecutor::endAction()
{
    HistoryRecorder *history = m_canvas->history();
    if (m_mustEnterHistory && history->lastSequence() == m_sequenceBefore)
        history->recordSkipped(m_command.key, m_draft, m_filed);
    if (history->queuedTasks() > kMaxQueuedCacheTasks)
        history->waitForQueuedTasks();
}

Layer *ActionExecutor::findLayer(const std::string &id) const
{
    return m_canvas->layerStack()->findLayer(m_command.key, id);
}

Layer *ActionExecutor::layerFor(const std::string &id) const
{
    if (Layer *layer = findLayer(id))
        return layer;
    return m_canvas->layerStack()->appendLayer(m_command.key, DabBuffers::instance(), id);
}

/// Choosing a frame is not recorded by itself; it shows only in the actions made there.
void ActionExecutor::showFrame(int frameId)
{
    if (m_canvas->needsFrameSwitch(frameId))
        m_canvas->selectFrame(frameId);
}

void ActionExecutor::apply(const DrawLine &line)
{
    const Brush *recorded = brushOfEntry(*m_draft->autoBrushData(), line.penid());
    if (!recorded)
        recorded = brushOfEntry(*m_draft->brushData(), line.penid());
    if (!recorded || !isUsableBrush(*recorded)) {
        qDebug() << "The replay passes over a stroke without a usable brush:" << line.penid().c_str();
        return;
    }
    Layer *layer = layerFor(line.layerid());
    if (!layer)
        return;
    m_canvas->setActiveLayer(m_command.key, layer);

    // Brushes from before the switch existed were drawn with it on.
    Brush brush = *recorded;
    if (!brush.has_rgbtoalpha())
        brush.mutable_rgbtoalpha()->set_value(true);
    m_stroke = std::make_unique<Stroke>(*m_canvas->memberStroke(m_command.key), line, brush, m_draft->texturesDir());
}

void ActionExecutor::continueStroke(int dabBudget)
{
    StrokePainter &painter = m_stroke->painter;
    m_canvas->markDirtyAndUpdate(m_canvas->clampToCanvas(painter.paintRest(dabBudget)), m_command.key);
    if (!painter.isComplete())
        return;
    m_canvas->commitLine(m_command, painter);
    m_stroke.reset();
    endAction();
}

void ActionExecutor::abandonStroke()
{
    m_stroke.reset();
}

void ActionExecutor::apply(const PaintPotAction &action)
{
    if (Layer *layer = layerFor(action.layerid()))
        m_canvas->fillAt(m_command, layer, action);
}

void ActionExecutor::apply(const RedoUndoMsg &action)
{
    if (action.undo())
        m_canvas->undo(m_command.key, false, true);
    else
        m_canvas->redo(m_command.key, false, true);
}

void ActionExecutor::apply(const AddLayerAction &action)
{
    m_canvas->addLayerAbove(m_command, action.layerid(), action.srclayerid());
}

void ActionExecutor::apply(const CopyLayerAction &action)
{
    if (Layer *source = layerFor(action.srclayerid()))
        m_canvas->copyLayer(m_command, source, action.layerid(), action.ver());
}

void ActionExecutor::apply(const DeleteLayerAction &action)
{
    if (Layer *layer = findLayer(action.layerid()))
        m_canvas->deleteLayer(m_command, layer, action.clipmasklayerinfos(), HistoryDirection::Forward);
}

void ActionExecutor::apply(const ClearLayerAction &action)
{
    if (Layer *layer = layerFor(action.layerid()))
        m_canvas->clearLayer(m_command, layer);
}

void ActionExecutor::apply(const ReorderLayerAction &action)
{
    m_canvas->reorderLayer(m_command, action, HistoryDirection::Forward);
}

void ActionExecutor::apply(const MergeLayerDownAction &action)
{
    m_canvas->mergeLayerDown(m_command, action);
}

void ActionExecutor::apply(const ClipMaskAction &action)
{
    m_canvas->setLayerClipMask(m_command, action, HistoryDirection::Forward);
}

void ActionExecutor::apply(const ChangeLayerOpacityAction &action)
{
    if (Layer *layer = layerFor(action.layerid()))
        m_canvas->setLayerOpacity(m_command, layer, action.opacity(), true);
}

void ActionExecutor::apply(const ChangeLayerBlendModelAction &action)
{
    if (Layer *layer = layerFor(action.layerid()))
        m_canvas->setLayerBlendMode(m_command, layer, action.dstblendmode());
}

void ActionExecutor::apply(const HideShowAction &action)
{
    if (Layer *layer = findLayer(action.layerid()))
        m_canvas->setLayerHidden(m_command, layer, action.ishide());
}

void ActionExecutor::apply(const LockLayerAlphaAction &action)
{
    if (Layer *layer = findLayer(action.layerid()))
        m_canvas->setLayerLockAlpha(m_command, layer, action.islock());
}

void ActionExecutor::apply(const ModifyLayerNameAct &action)
{
    m_canvas->renameLayer(m_command, action.layerid(), action.name());
}

void ActionExecutor::apply(const ChangeBgColorAction &action)
{
    m_canvas->setBackgroundColor(m_command, QRgb(action.newcolor()));
}

void ActionExecutor::apply(const ChangeBgVisibleAction &action)
{
    m_canvas->setBackgroundHidden(m_command, !action.isvisible());
}

void ActionExecutor::apply(const ChangeCanvasSize &action)
{
    CanvasResizeParams record;
    record.setFromAction(action, 1);
    m_canvas->changeCanvasSize(m_command.key, m_command.userId, record, m_command.record, false);
}

void ActionExecutor::apply(const AddFrameAction &action)
{
    m_canvas->addFrame(m_command.key, action.srcframeid(), action.frameid(), nullptr, action.bgvisible(),
                       m_command.record);
}

void ActionExecutor::apply(const DeleteFrameAction &action)
{
    m_canvas->deleteFrame(m_command.key, action.frameid(), m_command.record);
}

void ActionExecutor::apply(const DeleteFrameActions &action)
{
    // Recorded in the order of deletion, which runs from the end of the command's list to its start.
    QList<int> frameIds;
    for (const DeleteFrameAction &deleted : action.delframeacts())
        frameIds.prepend(deleted.frameid());
    showFrame(action.selframeid());
    m_canvas->deleteFrames(m_command.key, -1, frameIds, m_command.record);
}

void ActionExecutor::apply(const ReorderFrameAction &action)
{
    m_canvas->reorderFrame(m_command.key, action.srcindex(), action.dstindex(), m_command.record);
}

void ActionExecutor::apply(const CopyFramesAction &action)
{
    m_canvas->copyFrames(m_command.key, action.srcframeid(), &action, action.bgvisible(), m_command.record);
}

void ActionExecutor::apply(const LayerToFrameAction &action)
{
    // The new frames take the opacities that the layers have in the frame they follow.
    showFrame(action.srcframeid());
    m_canvas->layersToFrames(m_command.key, action.srcframeid(), nullptr, m_command.record);
}

void ActionExecutor::apply(const LayerVisibleInAllFramesAction &action)
{
    const QList<int> frameIds(action.frameids().begin(), action.frameids().end());
    m_canvas->applyLayerVisibleInFrames(m_command.key, action.layerid(), frameIds, action.visible(), m_command.record);
}

void ActionExecutor::apply(const SwitchTouguangtaiAction &action)
{
    m_canvas->setOnionSkin(action.on());
}

void ActionExecutor::apply(const FilterAction &action)
{
    if (Layer *layer = layerFor(action.layerid()))
        m_canvas->applyFilter(m_command, layer, action.type(), action.params(), &m_filed);
}

void ActionExecutor::apply(const FlipAction &action)
{
    // A layer that is not there has nothing to mirror; the whole canvas is named by no layer at all.
    if (action.layerid().empty() || findLayer(action.layerid()))
        m_canvas->flipLayers(m_command, action.layerid(), action.type());
}

bool ActionExecutor::hasPendingSelection() const
{
    return false;
}

const Any *ActionExecutor::nextNestedAction()
{
    return nullptr;
}

void ActionExecutor::finishPendingSelection(bool) { }
