#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/canvas/ReplayManager.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/CanvasView.h"
#include "engine/storage/DraftFolder.h"

#include <QTimer>

namespace {

/// The pace of a catch-up after its first step.
constexpr int kCatchUpSpeed = 32;

} // namespace

ReplayManager *CoreFunctionWidget::createReplay(float scale, float outputWidth, float outputHeight,
                                                bool clearCanvasFirst, bool resetPacing)
{
    ReplayManager::Output output;
    output.scale = scale;
    output.size = {outputWidth, outputHeight};
    output.canvasSize = QSizeF(width(), height());
    output.resetCanvas = clearCanvasFirst;
    m_replay = std::make_unique<ReplayManager>(this, m_draftFolder.get(), output);
    m_replay->setPosition(0);
    if (resetPacing)
        m_replay->reset();
    return m_replay.get();
}

bool CoreFunctionWidget::replayHoldsRecords() const
{
    return m_replay && (!m_replay->isLiveRoom() || m_replay->catchUp());
}

const float *CoreFunctionWidget::viewMatrixValues()
{
    // The view maps canvas to widget positions affinely; its images of the origin and the two unit steps give the
    // matrix.
    const QPointF origin = m_view->mapFromCanvas(0, 0);
    const QPointF alongX = m_view->mapFromCanvas(1, 0) - origin;
    const QPointF alongY = m_view->mapFromCanvas(0, 1) - origin;
    const float values[9] = {float(alongX.x()),
                             float(alongY.x()),
                             float(origin.x()),
                             float(alongX.y()),
                             float(alongY.y()),
                             float(origin.y()),
                             0,
                             0,
                             1};
    std::copy(std::begin(values), std::end(values), std::begin(m_viewMatrixValues));
    return m_viewMatrixValues;
}

void CoreFunctionWidget::setReplaySpeed(int speed)
{
    if (m_replay)
        m_replay->setSpeed(speed);
}

void CoreFunctionWidget::pauseReplay()
{
    if (m_replay)
        m_replay->pause();
}

void CoreFunctionWidget::resumeReplay()
{
    if (m_replay)
        m_replay->resume();
}

void CoreFunctionWidget::startRoomCatchUp()
{
    if (!m_draftFolder)
        return;
    if (!m_replay)
        createReplay(1, float(canvasWidth()), float(canvasHeight()), false, true);
    ReplayManager *replay = m_replay.get();
    if (!m_draftFolder->autoDrawData()->otherreplayactions().empty()) {
        replay->mergeQueuedEntries();
        replay->setCatchUp(true);
    } else {
        replay->setCatchUp(false);
    }
    replay->addCompletionCallback([this, replay] {
        replay->setCatchUp(false);
        invalidateAllLayers();
        emit notifyReloadAllLayersThumb();
        // What the room sent meanwhile is applied from the next event on, outside the step that ends here.
        if (!m_draftFolder->autoDrawData()->otherreplayactions().empty())
            QTimer::singleShot(0, replay, &ReplayManager::start);
    });
    replay->addCompletionCallback([this] { queueAutoSave(); });
    // The first step and the pause after it keep the pace of the start.
    QTimer::singleShot(1, Qt::PreciseTimer, replay, [replay] {
        replay->start();
        replay->setSpeed(kCatchUpSpeed);
    });
}

void CoreFunctionWidget::receiveRoomActions(std::vector<google::protobuf::Any> actions, int senderKey)
{
    if (!m_draftFolder)
        return;
    if (!m_replay)
        createReplay(1, float(canvasWidth()), float(canvasHeight()), false, true);
    for (google::protobuf::Any &action : actions)
        m_replay->addOtherReplayAction(new google::protobuf::Any(std::move(action)), senderKey);
    // A recovery or catch-up that still plays keeps its pace; the live replay takes over the queue when it ends.
    if (m_replay->isLiveRoom() && !m_replay->catchUp())
        m_replay->start();
}
