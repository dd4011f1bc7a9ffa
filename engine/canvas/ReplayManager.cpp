#include "engine/canvas/ReplayManager.h"

#include "engine/canvas/ActionExecutor.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/history/RoomHistoryMerge.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/protobuf/RecordScaling.h"
#include "engine/protobuf/RoomBatch.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"

#include <algorithm>

namespace {

constexpr int kStartDelayMs = 300;
/// How long a step waits for a canvas that cannot take one.
constexpr int kStepRetryMs = 300;
constexpr int kFastSpeed = 32;
constexpr int kCatchUpSpeed = 16;
constexpr int kMaxSpeed = 1024;
/// The pace of start(): slower strokes than setSpeed(1) gives, and a longer pause.
constexpr ReplayManager::Pacing kStartPacing{20, 8, 1};
/// Timers this long need no precision.
constexpr int kCoarseTimerMs = 2000;
/// A recovery's steps follow each other without returning to the event loop for this long, so that the window still
/// answers meanwhile.
constexpr int kFastSliceMs = 100;
/// Nobody watches a recovery step by step. Its picture is shown at most this often, and only once the time since it
/// was last shown is this many times what drawing it took: the strokes of a slice lie all over the canvas, and their
/// picture is redrawn within the bounds of them all, at a cost that follows the canvas's size and the number of
/// layers, not the strokes. So the pictures take at most about a ninth of a recovery on any canvas, and the user
/// still sees the work come back: a few times a second on a small canvas, every second or two on the largest (the
/// first wait follows the whole picture drawn before the first step, and is longer).
constexpr qint64 kLeastPictureGapMs = 250;
constexpr qint64 kPictureGapPerCost = 8;

RecoveryPictures recoveryPictures = RecoveryPictures::Paced;

ReplayManager::Pacing pacingOfSpeed(int speed)
{
    return {qRound(15.0 / speed), 4 * speed, qMax(1, qRound(speed * 0.25))};
}

} // namespace

ReplayManager::ReplayManager(CoreFunctionWidget *canvas, DraftFolder *draft, const Output &output)
    : m_canvas(canvas)
    , m_draft(draft)
    , m_executor(std::make_unique<ActionExecutor>(canvas, draft))
    , m_output(output)
    , m_initialOutputSize(output.size)
{
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReplayManager::runPendingStep);
    m_executor->setOutputScale(m_output.scale);
}

ReplayManager::~ReplayManager()
{
    stop();
    CurrentBrushes::instance().dropKeptPenBrushes(this);
}

DrawData &ReplayManager::playedRecord() const
{
    return m_fast || m_catchUp ? *m_draft->autoDrawData() : *m_draft->drawData();
}

void ReplayManager::reset()
{
    dropStroke();
    m_fast = false;
    m_liveRoom = true;
    m_queueHeadHandedOut = false;
    m_speed = 1;
    m_pacing = kStartPacing;
}

void ReplayManager::start()
{
    if (m_catchUp) {
        setSpeed(kCatchUpSpeed);
        if (!m_canvas->isReplayWork())
            saveLocalBrushes();
    } else {
        m_speed = 1;
        m_pacing = kStartPacing;
    }
    if (std::exchange(m_state, ReplayState::Playing) != ReplayState::Playing)
        runPendingStep();
}

void ReplayManager::restart(bool fast, bool delayed)
{
    preparePaper();
    restartSteps(fast, delayed);
}

void ReplayManager::restartAtScale(bool fast, bool delayed)
{
    preparePaper();
    if (m_output.scale != m_appliedScale)
        rescaleRecords();
    restartSteps(fast, delayed);
}

void ReplayManager::preparePaper()
{
    if (m_output.resetCanvas)
        clearForRestart();
    else
        keepPaperOfSave();
    m_canvas->invalidateAllLayers();
}

void ReplayManager::dropStroke()
{
    if (m_executor->hasStroke()) {
        const ContextUseGuard context(m_canvas);
        m_executor->abandonStroke();
    }
}

void ReplayManager::restartSteps(bool fast, bool delayed)
{
    if (!m_canvas->isReplayWork())
        saveLocalBrushes();
    dropStroke();
    m_fast = fast;
    setSpeed(fast ? kFastSpeed : m_speed);
    if (fast) {
        m_sinceShown.start();
        m_pictureGapMs = kLeastPictureGapMs;
    }
    if (delayed) {
        m_state = ReplayState::Playing;
        schedule(PendingStep::Step, kStartDelayMs);
    }

    m_doneCount = 0;
    const DrawData &record = playedRecord();
    m_mainCount = record.allactions_size();
    m_tailCount = record.redoundoactions_size();
    m_totalCount = m_mainCount + m_tailCount;
    m_lastPercent = 0;
}

void ReplayManager::setScale(float scale)
{
    m_output.scale = scale;
    m_executor->setOutputScale(scale);
}

void ReplayManager::rescaleRecords()
{
    const float factor = m_output.scale / m_appliedScale;
    scaleBrushData(*m_draft->brushData(), factor);
    scaleBrushData(*m_draft->autoBrushData(), factor);
    scaleDrawData(*m_draft->drawData(), factor);
    scaleDrawData(*m_draft->autoDrawData(), factor);
    m_appliedScale = m_output.scale;
    m_executor->setOutputScale(m_output.scale);
}

/// Blank, white paper of the size at which the work began.
void ReplayManager::clearForRestart()
{
    m_canvas->setBackgroundColor({}, 0xFFFFFFFF);
    m_canvas->setBackgroundHidden({}, false);
    m_output.size = m_initialOutputSize;

    const DrawData &record = *m_draft->autoDrawData();
    const int ratioType = record.initratetype() != DrawData::Unknown ? record.initratetype() : record.canvasratetype();
    const QSize size(int(m_initialOutputSize.width() * m_output.scale),
                     int(m_initialOutputSize.height() * m_output.scale));
    if (!size.isEmpty() && size != QSize(m_canvas->canvasWidth(), m_canvas->canvasHeight()))
        m_canvas->setUpDocument(size.width(), size.height(), ratioType);
}

/// On top of a save the actions have to meet the paper as the save left it, not as the auto record holds it now, or
/// undoing them would bring back the wrong colour.
void ReplayManager::keepPaperOfSave()
{
    const DrawData &saved = *m_draft->drawData();
    m_canvas->setBackgroundColor({}, QRgb(saved.bgcolor()));
    m_canvas->setBackgroundHidden({}, saved.bgishide());
}

/// The replay paints with the recorded brushes; what the local painter had picked comes back at the end.
void ReplayManager::saveLocalBrushes()
{
    CurrentBrushes &brushes = CurrentBrushes::instance();
    const int key = m_canvas->ownKey();
    brushes.keepPenBrush(this, key);
    const Brush *leafPen = brushes.leafPenBrush(key);
    m_savedLeafPenBrush = leafPen ? std::make_unique<Brush>(*leafPen) : nullptr;
    const MemberStroke *own = m_canvas->memberStroke(key);
    m_savedLineType = own ? std::optional<int>(own->brushType) : std::nullopt;
    m_brushesSaved = true;
}

void ReplayManager::restoreLocalBrushes()
{
    if (!std::exchange(m_brushesSaved, false))
        return;
    CurrentBrushes &brushes = CurrentBrushes::instance();
    const int key = m_canvas->ownKey();
    // A pen brush that the library freed meanwhile is not given back.
    brushes.setPenBrush(key, brushes.takeKeptPenBrush(this, key));
    if (m_savedLeafPenBrush)
        brushes.setLeafPenBrush(key, *m_savedLeafPenBrush);
    MemberStroke *own = m_canvas->memberStroke(key);
    if (own && m_savedLineType)
        own->brushType = *m_savedLineType;
}

void ReplayManager::pause()
{
    if (!isPlaying())
        return;
    m_state = ReplayState::Paused;
    m_timer.stop();
    // The last picture may have been held back.
    m_skippedRepaints = 0;
    m_canvas->requestUpdate();
}

void ReplayManager::resume()
{
    if (m_state == ReplayState::Paused) {
        if (m_pending == PendingStep::None)
            return;
        m_state = ReplayState::Playing;
        runPendingStep();
    } else if (m_state == ReplayState::Finished) {
        if (m_liveRoom) {
            start();
            return;
        }
        rewind();
        m_state = ReplayState::Playing;
        restartAtScale(m_fast, true);
    }
}

void ReplayManager::stop()
{
    m_state = ReplayState::Stopped;
    m_timer.stop();
    dropStroke();
}

void ReplayManager::setSpeed(int speed)
{
    m_speed = qBound(1, speed, kMaxSpeed);
    m_pacing = pacingOfSpeed(m_speed);
}

bool ReplayManager::admitRepaint()
{
    // A recovery shows what it held back between its slices, when the time has come (showHeldPicture).
    if (m_fast) {
        m_skippedRepaints = 1;
        return false;
    }
    if (++m_skippedRepaints < m_pacing.repaintPeriod)
        return false;
    m_skippedRepaints = 0;
    return true;
}

void ReplayManager::addCompletionCallback(std::function<void()> callback)
{
    m_completionCallbacks.push_back(std::move(callback));
}

void ReplayManager::addOtherReplayAction(Any *action, int senderKey)
{
    std::unique_ptr<Any> owned(action);
    if (owned && attributeToSender(*owned, senderKey))
        m_draft->autoDrawData()->mutable_otherreplayactions()->AddAllocated(owned.release());
}

void ReplayManager::mergeQueuedEntries()
{
    DrawData &record = *m_draft->autoDrawData();
    mergeRoomHistory(record);
    // Whatever of the queue was handed out is part of the merged lists now.
    m_queueHeadHandedOut = false;
    m_draft->pendingOtherReplay = false;
    m_mainCount = record.allactions_size();
    m_tailCount = record.redoundoactions_size();
    m_totalCount = m_mainCount + m_tailCount;
}

void ReplayManager::setRecoveryPictures(RecoveryPictures pictures)
{
    recoveryPictures = pictures;
}

void ReplayManager::notePictureCost(qint64 milliseconds)
{
    m_pictureGapMs = std::max(kLeastPictureGapMs, kPictureGapPerCost * milliseconds);
}

void ReplayManager::runPendingStep()
{
    m_slice.start();
    do {
        m_runAgain = false;
        switch (m_pending) {
        case PendingStep::ContinueStroke:
            continueStroke();
            break;
        case PendingStep::SelectionStep:
            selectionStep();
            break;
        case PendingStep::None:
            m_pending = PendingStep::Step;
            [[fallthrough]];
        case PendingStep::Step:
            step();
            break;
        }
    } while (m_runAgain && isPlaying());
    m_slice.invalidate();

    if (m_fast && isPlaying() && holdsRepaint()) {
        const bool due = recoveryPictures == RecoveryPictures::EveryStep
                         || (recoveryPictures == RecoveryPictures::Paced && m_sinceShown.hasExpired(m_pictureGapMs));
        if (due)
            showHeldPicture();
    }
}

void ReplayManager::showHeldPicture()
{
    m_skippedRepaints = 0;
    m_sinceShown.start();
    m_canvas->update();
}

void ReplayManager::step()
{
    if (!isPlaying())
        return;
    if (!m_canvas->canStepReplay())
        return schedule(PendingStep::Step, kStepRetryMs);

    const ContextUseGuard context(m_canvas);
    const Any *action = nullptr;
    do {
        action = nextAction();
        ++m_doneCount;
        if (!action)
            return finish();
    } while (isSkipped(*action));
    if (!m_liveRoom)
        emitProgress();
    // A history entry takes a received action off the queue, which frees it.
    if (m_liveRoom && !m_catchUp)
        apply(Any(*action));
    else
        apply(*action);
}

void ReplayManager::continueStroke()
{
    if (!isPlaying())
        return;
    const ContextUseGuard context(m_canvas);
    if (m_executor->hasStroke())
        m_executor->continueStroke(m_pacing.dabBudget);
    scheduleAfterAction();
}

void ReplayManager::selectionStep()
{
    if (!isPlaying())
        return;
    const ContextUseGuard context(m_canvas);
    const Any *nested = nullptr;
    do
        nested = m_executor->nextNestedAction();
    while (nested && isSkipped(*nested));

    if (nested)
        return apply(Any(*nested));
    // The placement that ends the selection is no element of the lists, so the percentage is held at 100.
    ++m_doneCount;
    emitProgress();
    m_executor->finishPendingSelection(recordsActions());
    scheduleAfterAction();
}

void ReplayManager::apply(const Any &action)
{
    m_executor->executeAction(action, recordsActions());
    // A stroke lays its first dabs at once.
    if (m_executor->hasStroke())
        m_executor->continueStroke(m_pacing.dabBudget);
    scheduleAfterAction();
}

void ReplayManager::scheduleAfterAction()
{
    if (m_executor->hasStroke())
        schedule(PendingStep::ContinueStroke, holdsRepaint() ? 0 : m_pacing.intervalMs);
    else
        scheduleNextStep();
}

void ReplayManager::scheduleNextStep()
{
    // Steps whose picture was held back follow each other without a pause.
    const int interval = holdsRepaint() ? 0 : m_pacing.intervalMs;
    schedule(m_executor->hasPendingSelection() ? PendingStep::SelectionStep : PendingStep::Step, interval);
}

void ReplayManager::schedule(PendingStep target, int intervalMs)
{
    m_pending = target;
    if (m_fast && intervalMs == 0 && m_slice.isValid() && !m_slice.hasExpired(kFastSliceMs)
        && recoveryPictures != RecoveryPictures::EveryStep) {
        m_runAgain = true;
        return;
    }
    m_timer.setTimerType(intervalMs >= kCoarseTimerMs ? Qt::CoarseTimer : Qt::PreciseTimer);
    m_timer.start(intervalMs);
}

const Any *ReplayManager::nextAction()
{
    if (m_liveRoom && !m_catchUp)
        return nextQueuedAction();

    const DrawData &record = playedRecord();
    const int index = m_position;
    const Any *action = nullptr;
    if (index >= 0 && index < m_mainCount && index < record.allactions_size()) {
        action = &record.allactions(index);
        m_fromUndoTail = false;
    } else if (index >= m_mainCount && index < m_mainCount + m_tailCount
               && index - m_mainCount < record.redoundoactions_size()) {
        action = &record.redoundoactions(index - m_mainCount);
        m_fromUndoTail = true;
    }
    if (action)
        ++m_position;
    return action;
}

/// The head of the queue leaves it when the history files it. One that was applied without being filed, or passed
/// over, is taken off here before the next one is handed out.
const Any *ReplayManager::nextQueuedAction()
{
    ActionList &queue = *m_draft->autoDrawData()->mutable_otherreplayactions();
    m_fromUndoTail = false;
    if (queue.empty()) {
        m_queueHeadHandedOut = false;
        return nullptr;
    }
    if (std::exchange(m_queueHeadHandedOut, false) && m_draft->pendingOtherReplay) {
        m_draft->pendingOtherReplay = false;
        queue.DeleteSubrange(0, 1);
        if (queue.empty()) {
            ++m_position;
            return nullptr;
        }
    }
    m_draft->pendingOtherReplay = true;
    m_queueHeadHandedOut = true;
    ++m_position;
    return &queue[0];
}

bool ReplayManager::isSkipped(const Any &action) const
{
    if (m_liveRoom) {
        if (m_catchUp || !action.Is<PaintMsg>())
            return false;
        // The local member's own actions were applied when they were made.
        const UnwrappedAction unwrapped = unwrapAction(action);
        return unwrapped.author && unwrapped.author->userId == m_canvas->ownUserId();
    }
    return action.Is<ScaleAction>();
}

/// In a live room every applied action of another member enters the local history; otherwise only the undo tail
/// rebuilds it.
bool ReplayManager::recordsActions() const
{
    return (m_liveRoom && !m_catchUp) || m_fromUndoTail;
}

void ReplayManager::emitProgress()
{
    if (m_totalCount <= 0)
        return;
    const int percent = int(qMin<qint64>(100, qint64(m_doneCount) * 100 / m_totalCount));
    if (percent > m_lastPercent)
        emit onReplayFrame(m_lastPercent = percent);
}

void ReplayManager::finish()
{
    if ((!m_liveRoom || m_catchUp) && !m_canvas->isReplayWork())
        restoreLocalBrushes();
    m_state = ReplayState::Finished;
    // A callback may add callbacks for the next end.
    for (const auto &callback : std::exchange(m_completionCallbacks, {}))
        callback();
    emit onReplayComplete();
}

void ReplayManager::rewind()
{
    const ContextUseGuard context(m_canvas);
    m_executor->abandonStroke();
    m_canvas->layerStack()->clear();
    // The frames and the history are rebuilt by the actions.
    m_canvas->animationFrames()->clear();
    m_canvas->history()->clearAll({}, false);
    m_pending = PendingStep::None;
    m_position = 0;
    m_doneCount = 0;
    m_lastPercent = 0;
    m_queueHeadHandedOut = false;
    for (auto &[userId, label] : m_canvas->scene()->memberLabels)
        label.visible = false;
}

int ReplayManager::passedOver() const
{
    return m_executor->passedOver();
}
