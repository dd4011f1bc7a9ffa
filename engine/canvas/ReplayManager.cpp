#include "engine/canvas/ReplayManager.h"

#include "engine/canvas/ActionExecutor.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/protobuf/Validation.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"

#include <QElapsedTimer>

namespace {

constexpr int kStartDelayMs = 300;
constexpr int kFastSpeed = 32;
constexpr int kMaxSpeed = 1024;
constexpr ReplayManager::Pacing kStartPacing{20, 8, 1};
/// Nobody watches a recovery step by step, so it returns to the event loop only this often.
constexpr int kFastSliceMs = 100;

} // namespace

ReplayManager::ReplayManager(CoreFunctionWidget *canvas, DraftFolder *draft, bool resetCanvas)
    : m_canvas(canvas)
    , m_draft(draft)
    , m_executor(std::make_unique<ActionExecutor>(canvas, draft))
    , m_resetCanvas(resetCanvas)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReplayManager::step);
}

ReplayManager::~ReplayManager()
{
    stop();
}

const DrawData &ReplayManager::playedRecord() const
{
    return m_fast ? *m_draft->autoDrawData() : *m_draft->drawData();
}

void ReplayManager::restart(bool fast, bool delayed)
{
    m_fast = fast;
    resetPaper();
    m_canvas->invalidateAllLayers();
    setSpeed(fast ? kFastSpeed : m_speed);

    m_committedCount = playedRecord().allactions_size();
    m_totalCount = m_committedCount + playedRecord().redoundoactions_size();
    m_lastPercent = 0;
    if (delayed) {
        m_state = ReplayState::Playing;
        m_timer.start(kStartDelayMs);
    }
}

/// The auto record holds the paper as the work was left. The actions have to meet it as it was before them, or undoing
/// them would bring back the wrong colour.
void ReplayManager::resetPaper()
{
    const DrawData blank = newDrawData();
    const DrawData &before = m_resetCanvas ? blank : *m_draft->drawData();
    m_canvas->setBackgroundColor({}, QRgb(before.bgcolor()));
    m_canvas->setBackgroundHidden({}, before.bgishide());
}

void ReplayManager::start()
{
    m_speed = 1;
    m_pacing = kStartPacing;
    if (std::exchange(m_state, ReplayState::Playing) != ReplayState::Playing)
        step();
}

void ReplayManager::pause()
{
    if (!isPlaying())
        return;
    m_state = ReplayState::Paused;
    m_timer.stop();
    // The last picture may have been held back.
    m_canvas->requestUpdate();
}

void ReplayManager::resume()
{
    if (m_state == ReplayState::Paused) {
        m_state = ReplayState::Playing;
        step();
    } else if (m_state == ReplayState::Finished) {
        rewind();
        restart(m_fast, true);
    }
}

void ReplayManager::stop()
{
    m_state = ReplayState::Stopped;
    m_timer.stop();
    if (m_executor->hasStroke()) {
        const ContextUseGuard context(m_canvas);
        m_executor->abandonStroke();
    }
}

void ReplayManager::setSpeed(int speed)
{
    m_speed = qBound(1, speed, kMaxSpeed);
    m_pacing = {qRound(15.0 / m_speed), 4 * m_speed, qMax(1, qRound(m_speed * 0.25))};
}

bool ReplayManager::admitRepaint()
{
    if (++m_skippedRepaints < m_pacing.repaintPeriod)
        return false;
    m_skippedRepaints = 0;
    return true;
}

void ReplayManager::addCompletionCallback(std::function<void()> callback)
{
    m_completionCallbacks.push_back(std::move(callback));
}

void ReplayManager::step()
{
    bool hasMore = true;
    {
        const ContextUseGuard context(m_canvas);
        QElapsedTimer slice;
        slice.start();
        do
            hasMore = advance();
        while (hasMore && isPlaying() && m_fast && !slice.hasExpired(kFastSliceMs));
    }
    if (!hasMore) {
        finish();
        return;
    }

    // Steps whose picture was held back follow each other without a pause.
    if (isPlaying())
        m_timer.start(m_skippedRepaints == 0 ? m_pacing.intervalMs : 0);
    reportProgress();
}

/// Applies the next action, or the next piece of a stroke. False at the end of the record.
bool ReplayManager::advance()
{
    // Stand-in for the selection steps until the pacing is rebuilt: a pending selection gives out its nested actions
    // one per call, then its final placement.
    if (!m_executor->hasStroke() && m_executor->hasPendingSelection()) {
        if (const Any *nested = m_executor->nextNestedAction())
            m_executor->executeAction(*nested, false);
        else
            m_executor->finishPendingSelection(m_position > m_committedCount);
    } else if (!m_executor->hasStroke()) {
        const bool inTail = m_position >= m_committedCount;
        const ActionList &actions = inTail ? playedRecord().redoundoactions() : playedRecord().allactions();
        const int index = inTail ? m_position - m_committedCount : m_position;
        if (m_position >= m_totalCount || !isValidIndex(index, actions.size()))
            return false;
        ++m_position;
        m_executor->executeAction(actions[index], inTail);
    }
    if (m_executor->hasStroke())
        m_executor->continueStroke(m_pacing.dabBudget);
    return true;
}

void ReplayManager::reportProgress()
{
    const int percent = m_totalCount == 0 ? 0 : int(qint64(m_position) * 100 / m_totalCount);
    if (percent > m_lastPercent)
        emit onReplayFrame(m_lastPercent = percent);
}

void ReplayManager::finish()
{
    m_state = ReplayState::Finished;
    reportProgress();
    for (const auto &callback : std::exchange(m_completionCallbacks, {}))
        callback();
    emit onReplayComplete();
}

void ReplayManager::rewind()
{
    const ContextUseGuard context(m_canvas);
    m_canvas->layerStack()->clear();
    m_canvas->animationFrames()->clear();
    m_canvas->history()->clearAll({}, false);
    m_position = 0;
}
