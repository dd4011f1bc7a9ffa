#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/canvas/ReplayManager.h"

ReplayManager *CoreFunctionWidget::createReplay(bool clearCanvasFirst)
{
    m_replay = std::make_unique<ReplayManager>(this, m_draftFolder.get(), clearCanvasFirst);
    return m_replay.get();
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
