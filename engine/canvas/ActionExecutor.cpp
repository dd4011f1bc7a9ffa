/*
 * Replays recorded drawing actions onto the canvas. executeAction() settles who acts and what the
 * history should file, checks the action, and dispatch() unpacks it for the apply() overload that
 * drives the canvas. Two kinds outlive that call. A stroke waits in m_stroke until
 * continueStroke() has painted it to the end; a selection waits in m_pending while its nested
 * actions, handed out by nextNestedAction(), are executed, until finishPendingSelection() places
 * it. endAction() closes an action and files it as skipped if it should have entered the history
 * but left no entry.
 */
#include "engine/canvas/ActionExecutor.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/StrokePainter.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/Validation.h"
#include "engine/render/CanvasResizeParams.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/render/ProjectiveMatrix.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/FileHelpers.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <variant>

namespace {

/// A replay outruns the disk, and every queued cache write holds its pixels in memory.
constexpr int kMaxQueuedCacheTasks = 8;

} // namespace

// A stroke being painted in portions, alive from apply(DrawLine) until continueStroke() completes
// it or abandonStroke() drops it.
struct ActionExecutor::Stroke
{
    Stroke(MemberStroke &member, const DrawLine &recorded, const Brush &brush, const QString &imageFolder)
        : line(recorded)
        , painter(member, line, brush, imageFolder)
    {
    }

    // Must stay declared before the painter: members are built in this order, and the painter is
    // constructed from this copy and not from the caller's message.
    const DrawLine line;
    StrokePainter painter;
};

namespace {

// The corners go in as left top, left bottom, right top, right bottom, the order that the other
// placements here use as well.
Quad rectangleQuad(float left, float top, float right, float bottom)
{
    return CanvasView::quadFromCorners(left, top, left, bottom, right, top, right, bottom);
}

} // namespace

/// A selection whose nested actions are being replayed, before its final placement.
struct ActionExecutor::PendingSelection
{
    // Holds a copy of the message, since the action passed to apply() does not outlive the call.
    std::variant<LayerSelectionMove, LayerSelectionMoveV2, LayerSelectionDeformation> action;
    // Author and record flag of the selection itself; executeAction() uses them for the nested
    // actions and the placement.
    CommandContext command;
    /// As it came; the history files it at the placement.
    Any filed;
    bool mustEnterHistory = false;
    // The history's last sequence before the selection began, against which endAction() compares
    // after the placement.
    int sequenceBefore = 0;
    // Index of the nested action that nextNestedAction() hands out next.
    int nestedIndex = 0;

    const ActionList &nestedActions() const
    {
        // The explicit reference return type avoids copying the list. The result points into this
        // object and dies with it.
        return std::visit([](const auto &selection) -> const ActionList & { return selection.allactions(); }, action);
    }

    /// A placement of the kind the selection names, or whatever its record holds instead.
    Any finalPlacement() const
    {
        if (const auto *move = std::get_if<LayerSelectionMove>(&action))
            return move->moveparams();
        if (const auto *move = std::get_if<LayerSelectionMoveV2>(&action))
            return move->moveparams();
        // The deformation holds its placement as a typed message, so it is packed to pass through
        // executeAction() like the other two.
        Any placement;
        placement.PackFrom(std::get<LayerSelectionDeformation>(action).moveparams());
        return placement;
    }
};

ActionExecutor::ActionExecutor(CoreFunctionWidget *canvas, DraftFolder *draft)
    : m_canvas(canvas)
    , m_draft(draft)
{
}

ActionExecutor::~ActionExecutor() = default;

// Runs one action up to its end, except for strokes and selections, which are only begun here. The
// caller then has to drive continueStroke(), or the nested actions and finishPendingSelection().
void ActionExecutor::executeAction(const Any &filed, bool record)
{
    // The wrapper may name an author. Only the inner action is checked and dispatched, while the
    // history gets the action as it was filed.
    const UnwrappedAction unwrapped = unwrapAction(filed);
    const Any &action = unwrapped.action;
    m_selectionBegun = false;
    if (m_pending) {
        // The selection's strokes and its placement act for the member who made the selection. Only the whole
        // selection enters the history, at its placement.
        m_command = m_pending->command;
        // False for the nested actions, whatever the caller passes, so they change the picture
        // without entries of their own.
        m_command.record = m_placingSelection && record;
    } else {
        attribute(unwrapped.author, record);
    }
    if (m_placingSelection) {
        // The placement is filed under the whole selection: what was noted when the selection
        // began replaces the values of this call.
        m_filed = m_pending->filed;
        m_mustEnterHistory = m_pending->mustEnterHistory;
        m_sequenceBefore = m_pending->sequenceBefore;
    } else {
        m_filed = filed;
        // A marker that finds nothing to undo or redo says nothing about the picture.
        m_mustEnterHistory = m_command.record && !action.Is<RedoUndoMsg>();
        // Read before the action runs; endAction() detects an entry made by the action from a
        // change of this number.
        m_sequenceBefore = m_canvas->history()->lastSequence();
    }

    // The check takes the canvas size of this moment, so an earlier resize in the same replay
    // counts.
    if (isValidAction(action, {m_canvas->canvasWidth(), m_canvas->canvasHeight()})) {
        dispatch(action);
    } else {
        ++m_passedOver;
        qDebug() << "The replay passes over an invalid action:" << action.type_url().c_str();
    }
    // A selection is filed when it is placed, or as passed over then.
    if (!hasStroke() && !m_selectionBegun)
        endAction();
}

// Sets up m_command for a top-level action. Without a recorded author the action belongs to the
// local user.
void ActionExecutor::attribute(const std::optional<ActionAuthor> &author, bool record)
{
    m_command = {author.value_or(ActionAuthor{m_canvas->ownKey(), m_canvas->ownUserId(), 0}), record, false};
    // Outside a room there is one member, so the recorded key gives way to the own one. The
    // recorded user id stays in the command.
    if (!m_canvas->roomMode())
        m_command.key = m_canvas->ownKey();
    // Later steps look up the member's stroke by this key, and apply(DrawLine) dereferences it
    // without a test, so the member is set up first.
    if (!m_canvas->memberStroke(m_command.key))
        m_canvas->setUpMember(m_command.key, {}, m_command.userId);
    // The action is meant for the frame its author had chosen, so that frame is selected before
    // anything is drawn.
    if (author)
        showFrame(author->frameId);
}

// Tries the listed message types in turn and calls the apply() overload of the one that matches.
// Returns false when none matches or the matching one cannot be parsed.
template <typename... Kinds>
bool ActionExecutor::applyOneOf(const Any &action)
{
    const auto applyIfParsed = [this](const auto &message) {
        if (message)
            apply(*message);
        return message.has_value();
    };
    // The fold stops at the first success, so at most one overload runs for an action.
    return ((action.Is<Kinds>() && applyIfParsed(unpackMessage<Kinds>(action))) || ...);
}

// A true result means that an overload was called, not that the picture changed: an overload may
// still find its layer or picture missing.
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
        || applyOneOf<FilterAction, FlipAction>(action)
        || applyOneOf<PlacePhotoAction, PlacePhotoActionV2, DeformationAction, PlacePhotoActionV3, LayerSelectionMove,
                      LayerSelectionMoveV2, LayerSelectionDeformation, ScaleAction>(action);
    if (!applied) {
        // Counted and left behind, so that one unknown or unreadable action does not stop the
        // replay.
        ++m_passedOver;
        qDebug() << "The replay passes over an action it cannot apply:" << action.type_url().c_str();
    }
}

// Runs once the action's work is over: straight from executeAction(), or from continueStroke() for
// a stroke.
void ActionExecutor::endAction()
{
    HistoryRecorder *history = m_canvas->history();
    // If the sequence was 41 before the action and is 41 now, nothing was recorded and a skipped
    // entry takes its place. At 42 the action made its own.
    if (m_mustEnterHistory && history->lastSequence() == m_sequenceBefore)
        history->recordSkipped(m_command.key, m_draft, m_filed);
    // Eight queued tasks are let through; the ninth makes the replay wait for the queue.
    if (history->queuedTasks() > kMaxQueuedCacheTasks)
        history->waitForQueuedTasks();
}

// Null when the acting member has no such layer. Used where a missing layer leaves nothing to do,
// such as deleting or hiding.
Layer *ActionExecutor::findLayer(const std::string &id) const
{
    return m_canvas->layerStack()->findLayer(m_command.key, id);
}

// Adds the layer under the recorded id when it is missing, so later actions that name this id find
// the same layer. The result is still tested for null by the callers.
Layer *ActionExecutor::layerFor(const std::string &id) const
{
    if (Layer *layer = findLayer(id))
        return layer;
    return m_canvas->layerStack()->appendLayer(m_command.key, DabBuffers::instance(), id);
}

/// Choosing a frame is not recorded by itself; it shows only in the actions made there.
void ActionExecutor::showFrame(int frameId)
{
    // Skips the switch when the canvas does not need one.
    if (m_canvas->needsFrameSwitch(frameId))
        m_canvas->selectFrame(frameId);
}

// Only prepares the stroke; the painting happens in continueStroke(). On an early return no stroke
// is left, so executeAction() ends the action at once.
void ActionExecutor::apply(const DrawLine &line)
{
    // The automatic brush data is searched first, so it wins when both sets hold the same id.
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
    // Changes the local copy only, so the draft's brush data stays as recorded.
    if (!brush.has_rgbtoalpha())
        brush.mutable_rgbtoalpha()->set_value(true);
    m_stroke = std::make_unique<Stroke>(*m_canvas->memberStroke(m_command.key), line, brush, m_draft->texturesDir());
}

// Paints on by at most one budget of dabs. Needs a stroke in m_stroke, and is to be called until
// hasStroke() turns false.
void ActionExecutor::continueStroke(int dabBudget)
{
    StrokePainter &painter = m_stroke->painter;
    // Only the part painted in this round is marked dirty, cut to the canvas.
    m_canvas->markDirtyAndUpdate(m_canvas->clampToCanvas(painter.paintRest(dabBudget)), m_command.key);
    if (!painter.isComplete())
        return;
    // Commits before the position is stored and the stroke released, because the painter lives
    // inside m_stroke.
    m_canvas->commitLine(m_command, painter);
    // A room member's name stands where the member last painted.
    if (m_canvas->roomMode() && painter.line().points_size() > 0) {
        const DrawPoint &last = painter.line().points(painter.line().points_size() - 1);
        m_canvas->storeMemberPosition(m_command.userId, last.x(), last.y());
    }
    // The painter reference is dead from here on. executeAction() left endAction() to this point
    // because the stroke was still running, and only now can the history show whether it was
    // recorded.
    m_stroke.reset();
    endAction();
}

// Drops the running work without committing or filing it. Safe to call when nothing runs, as
// reset() on an empty pointer does nothing.
void ActionExecutor::abandonStroke()
{
    m_stroke.reset();
    // Half a selection is no selection; it must not reach into the next replay.
    if (m_pending) {
        m_canvas->leaveSelectionMode(true, false, m_pending->command.key);
        // The key is read from m_pending, so the clearing has to come before the reset.
        clearSelection(m_pending->command.key);
        m_pending.reset();
    }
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
    // Looks up without creating, since a missing layer would otherwise be added just to be
    // deleted.
    if (Layer *layer = findLayer(action.layerid()))
        m_canvas->deleteLayer(m_command, layer, action.clipmasklayerinfos(), HistoryDirection::Forward);
}

void ActionExecutor::apply(const ClearLayerAction &action)
{
    // Here a missing layer is created, so the id exists for the actions that follow.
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
    // The record stores visibility and the canvas takes hiddenness, hence the negation.
    m_canvas->setBackgroundHidden(m_command, !action.isvisible());
}

void ActionExecutor::apply(const ChangeCanvasSize &action)
{
    CanvasResizeParams record;
    // The recorded sizes are converted with the replay's scale before the canvas uses them.
    record.setFromAction(action, m_scale);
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
    // Prepending turns the order round: deletions recorded as 5, 3, 2 give the list 2, 3, 5.
    for (const DeleteFrameAction &deleted : action.delframeacts())
        frameIds.prepend(deleted.frameid());
    // The recorded frame is selected before the deletion, so the canvas starts from the selection
    // that the command was given.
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
    // The filed action goes along as well, so the canvas can put it into the history in its
    // recorded form.
    if (Layer *layer = layerFor(action.layerid()))
        m_canvas->applyFilter(m_command, layer, action.type(), action.params(), &m_filed);
}

void ActionExecutor::apply(const FlipAction &action)
{
    // A layer that is not there has nothing to mirror; the whole canvas is named by no layer at all.
    if (action.layerid().empty() || findLayer(action.layerid()))
        m_canvas->flipLayers(m_command, action.layerid(), action.type());
}

// ---- Placements, moves and transforms

bool ActionExecutor::isPictureChanged(const QString &path, const std::string &md5)
{
    // A change is reported only when both hashes are known and differ. A file without a readable
    // hash, or a record without one, counts as unchanged.
    const QString present = fileMd5Hex(path);
    return !present.isEmpty() && !md5.empty() && present != QString::fromStdString(md5);
}

// Has three outcomes: an empty string when the record names no picture, the path of an existing
// file, or nullopt for a name that is refused or not found. Callers must keep the first and the
// last apart.
std::optional<QString> ActionExecutor::picturePath(const std::string &imagePath) const
{
    if (imagePath.empty())
        return QString();
    // A picture is named by its file in the photo folder and by nothing else: a path could reach any file on the disk.
    if (!isSafeFileName(imagePath))
        return std::nullopt;
    const QString name = QString::fromStdString(imagePath);
    const QString path = m_draft->ensurePhotosDir() + QDir::separator() + name;
    if (QFileInfo::exists(path))
        return path;
    // Older drafts kept their pictures beside the photo folder.
    QString beside = path;
    beside.remove(QStringLiteral("photos") + QDir::separator());
    if (QFileInfo::exists(beside))
        return beside;
    return std::nullopt;
}

// Wraps picturePath() with the hash check. On nullopt the caller skips the placement, which has
// already been counted as passed over here.
std::optional<QString> ActionExecutor::recordedPicture(const std::string &imagePath, const std::string &md5)
{
    std::optional<QString> path = picturePath(imagePath);
    if (!path || isPictureChanged(*path, md5)) {
        ++m_passedOver;
        qDebug() << "The replay passes over a placement whose picture is missing or changed:" << imagePath.c_str();
        return std::nullopt;
    }
    return path;
}

// Canvas size before the replay's scale: a canvas of 2000 by 1000 at scale 2 gives 1000 by 500.
// The qreal divisor keeps fractions.
QSizeF ActionExecutor::outputSize() const
{
    return {m_canvas->canvasWidth() / qreal(m_scale), m_canvas->canvasHeight() / qreal(m_scale)};
}

// Gives the waiting selection only while its placement is being executed and only if it is of the
// asked kind. A placement that refers to a selection at another time gets null and moves nothing.
template <typename Selection>
const Selection *ActionExecutor::placedSelection() const
{
    return m_placingSelection && m_pending ? std::get_if<Selection>(&m_pending->action) : nullptr;
}

// Puts the selection aside with all that executeAction() worked out for it, because the nested
// actions overwrite those members before the placement needs them.
template <typename Selection>
void ActionExecutor::beginSelection(const Selection &action)
{
    // A selection inside a selection has no placement of its own.
    if (m_pending) {
        ++m_passedOver;
        return;
    }
    // The values follow the order of the struct's members; the last one starts the nested actions
    // at the first entry.
    m_pending = std::make_unique<PendingSelection>(
        PendingSelection{action, m_command, m_filed, m_mustEnterHistory, m_sequenceBefore, 0});
    // Keeps executeAction() from ending the action now, which would file the selection as skipped
    // before it was placed.
    m_selectionBegun = true;
    // From here the member paints the selection, until finishPendingSelection() or abandonStroke()
    // leaves the mode.
    m_canvas->enterSelectionMode(m_command.key);
}

bool ActionExecutor::hasPendingSelection() const
{
    return m_pending != nullptr;
}

// Null means that there is no selection or that its list is used up; in the latter case
// finishPendingSelection() is due. The pointer leads into m_pending and must not be used after the
// selection is finished or abandoned.
const Any *ActionExecutor::nextNestedAction()
{
    if (!m_pending)
        return nullptr;
    const ActionList &nested = m_pending->nestedActions();
    if (m_pending->nestedIndex >= nested.size())
        return nullptr;
    // Moves on at once, so an action that fails is not handed out a second time.
    return &nested.Get(m_pending->nestedIndex++);
}

// Places the selection once its nested actions are through. Does nothing without a pending one.
void ActionExecutor::finishPendingSelection(bool record)
{
    if (!m_pending)
        return;
    // Held to the end of the method, because leaving the mode, placing and clearing all work on
    // the canvas.
    const ContextUseGuard context(m_canvas);
    // The selection mode ends before the placement, but the painted selection stays until
    // clearSelection(), as the placement still needs it.
    m_canvas->leaveSelectionMode(true, false, m_pending->command.key);
    const Any placement = m_pending->finalPlacement();
    // Makes executeAction() restore the selection's own history data and lets placedSelection()
    // find it.
    m_placingSelection = true;
    executeAction(placement, record);
    // A placement of another kind, or none, ends the selection all the same.
    m_placingSelection = false;
    // Clears after the placement has used the selection, and before m_pending, which holds the
    // key, is released.
    clearSelection(m_pending->command.key);
    m_pending.reset();
}

/// Only the member's own selection goes: the local user may be painting one meanwhile.
void ActionExecutor::clearSelection(int key)
{
    // A member or a selection layer that does not exist leaves nothing to clear.
    if (MemberStroke *member = m_canvas->memberStroke(key); member && member->selectionLayer) {
        const ContextUseGuard context(m_canvas);
        member->selectionLayer->clear(true);
        m_canvas->markDirtyAndUpdate(std::nullopt, key);
    }
}

// Handles placements recorded as an upright rectangle, given by left, top, width and height.
void ActionExecutor::apply(const PlacePhotoAction &action)
{
    Layer *layer = layerFor(action.layerid());
    if (!layer)
        return;
    const Quad quad =
        rectangleQuad(action.left(), action.top(), action.left() + action.width(), action.top() + action.height());
    if (isPictureSource(action.type())) {
        // This kind passes no hash, so a picture is refused only when its file cannot be found.
        if (const std::optional<QString> path = recordedPicture(action.imagepath(), {}))
            m_canvas->replayPlaceImage(m_command, &m_filed, nullptr, layer, *path, quad, action.version());
    } else if (action.type() == PlacementSource::WholeLayer) {
        m_canvas->replayTransformLayer(m_command, &m_filed, nullptr, layer, quad);
    }
    // The layer becomes active even if its picture was passed over, so the member's active layer
    // still follows the record.
    m_canvas->setActiveLayer(m_command.key, layer);
}

// Handles placements recorded as a 3 by 3 matrix. The corners of the unscaled canvas are sent
// through it and the results scaled up to the replay's size.
void ActionExecutor::apply(const PlacePhotoActionV2 &action)
{
    Layer *layer = layerFor(action.layerid());
    if (!layer)
        return;
    // Given row by row, with the shifts at the end of the first two rows and the perspective terms
    // in the third.
    const ProjectiveMatrix matrix({action.scalex(), action.skewx(), action.transx(), action.skewy(), action.scaley(),
                                   action.transy(), action.persp0(), action.persp1(), action.persp2()});
    // The matrix refers to the size before scaling, so scaled corners would give wrong shifts.
    const QSizeF size = outputSize();
    std::array<QPointF, 4> corners{QPointF(0, 0), QPointF(0, size.height()), QPointF(size.width(), 0),
                                   QPointF(size.width(), size.height())};
    for (QPointF &corner : corners) {
        const std::optional<QPointF> mapped = matrix.map(corner);
        if (!mapped) {
            // The picture would reach to infinity.
            ++m_passedOver;
            m_canvas->setActiveLayer(m_command.key, layer);
            return;
        }
        // At scale 2 a matrix that only shifts by 10 to the right sends the corner (0, 0) to (10,
        // 0), which becomes (20, 0) on the canvas.
        corner = *mapped * qreal(m_scale);
    }
    const Quad quad = CanvasView::quadFromCorners(float(corners[0].x()), float(corners[0].y()), float(corners[1].x()),
                                                  float(corners[1].y()), float(corners[2].x()), float(corners[2].y()),
                                                  float(corners[3].x()), float(corners[3].y()));
    if (isPictureSource(action.type())) {
        if (const std::optional<QString> path = recordedPicture(action.imagepath(), {}))
            m_canvas->replayPlaceImage(m_command, &m_filed, nullptr, layer, *path, quad, 1);
    } else if (action.type() == PlacementSource::WholeLayer) {
        m_canvas->replayTransformLayer(m_command, &m_filed, nullptr, layer, quad);
    } else if (action.type() == PlacementSource::Selection) {
        // Undo cannot take such a move apart, so the history keeps it only as applied.
        if (const auto *move = placedSelection<LayerSelectionMove>())
            m_canvas->replayMoveSelection(m_command, nullptr, nullptr, layer, quad, move->movetype());
    }
    m_canvas->setActiveLayer(m_command.key, layer);
}

// Handles placements recorded as four free corners, which are scaled directly and need no matrix.
void ActionExecutor::apply(const PlacePhotoActionV3 &action)
{
    Layer *layer = layerFor(action.layerid());
    if (!layer)
        return;
    const float scale = m_scale;
    const Quad quad =
        CanvasView::quadFromCorners(action.x1() * scale, action.y1() * scale, action.x2() * scale, action.y2() * scale,
                                    action.x3() * scale, action.y3() * scale, action.x4() * scale, action.y4() * scale);
    // These placements are kept in the history only as applied, as undo cannot take them apart.
    if (isPictureSource(action.type())) {
        // The record carries a hash, so a picture that was replaced under the same name is passed
        // over. A version of 0, which an unset field reads as, is raised to 1.
        if (const std::optional<QString> path = recordedPicture(action.imagepath(), action.md5()))
            m_canvas->replayPlaceImage(m_command, nullptr, &action, layer, *path, quad, std::max(1, action.version()));
    } else if (action.type() == PlacementSource::WholeLayer) {
        m_canvas->replayTransformLayer(m_command, nullptr, &action, layer, quad);
    } else if (action.type() == PlacementSource::Selection) {
        // At this point m_filed is the whole selection with its nested actions, not this
        // placement, so that is what the canvas gets for the history.
        if (const auto *move = placedSelection<LayerSelectionMoveV2>())
            m_canvas->replayMoveSelection(m_command, &m_filed, &action, layer, quad, move->movetype());
    }
    m_canvas->setActiveLayer(m_command.key, layer);
}

// Passes the recorded deformation on to the canvas, which gets the action itself instead of a
// quad.
void ActionExecutor::apply(const DeformationAction &action)
{
    Layer *layer = layerFor(action.layerid());
    if (!layer)
        return;
    if (isPictureSource(action.type())) {
        if (const std::optional<QString> path = recordedPicture(action.imagepath(), action.md5()))
            m_canvas->replayDeformImage(m_command, m_filed, action, layer, *path, std::max(1, action.version()));
    } else if (action.type() == PlacementSource::WholeLayer) {
        m_canvas->replayDeformLayer(m_command, m_filed, action, layer);
    } else if (action.type() == PlacementSource::Selection) {
        // Null unless a deformation selection is being placed, so a stray action of this type only
        // makes its layer active.
        if (const auto *selection = placedSelection<LayerSelectionDeformation>())
            m_canvas->replayDeformSelection(m_command, m_filed, action, layer, selection->copy());
    }
    m_canvas->setActiveLayer(m_command.key, layer);
}

void ActionExecutor::apply(const LayerSelectionMove &action)
{
    // The move itself comes later as a PlacePhotoActionV2, which looks for exactly this kind of
    // selection.
    beginSelection(action);
}

void ActionExecutor::apply(const LayerSelectionMoveV2 &action)
{
    // Its counterpart is PlacePhotoActionV3; a placement of another kind would not find this
    // selection.
    beginSelection(action);
}

void ActionExecutor::apply(const LayerSelectionDeformation &action)
{
    beginSelection(action);
}

void ActionExecutor::apply(const ScaleAction &)
{
    // The recorded view is never taken over. A replay copy starts each recorded view change from the whole paper.
    if (m_canvas->isReplayWork())
        m_canvas->applyViewMatrix(1, 1, 0, 0, 0, 0);
}
