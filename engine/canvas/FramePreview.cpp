/*
 * Plays frames on a single-shot timer that is started again for each frame shown, so every tick
 * either shows the next frame or ends the run. Until the end the scene points at a member copy of
 * the frame; then the pointer is cleared and the frame last selected is loaded through
 * selectFrame.
 */
#include "engine/canvas/FramePreview.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/protobuf/FrameRules.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasScene.h"

#include <utility>

FramePreview::FramePreview(CoreFunctionWidget *canvas)
    : m_canvas(canvas)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.callOnTimeout([this] { onPreviewTick(); });
}

int FramePreview::intervalMs(int frameRate)
{
    // Integer division rounds down: a rate of 12 gives 83 ms.
    return 1000 / std::max(frameRate, 1);
}

void FramePreview::beginFramePreview(int passes, std::function<void()> onFinished)
{
    AnimationFrames *frames = m_canvas->animationFrames();
    if (frames->isPreviewing() || frames->frameList().empty())
        return;

    frames->setPreviewing(true);
    m_onFinished = std::move(onFinished);
    // A negative index is raised to 0, so the run then starts at the first frame.
    m_position = std::max(frameIndex(frames->frames(), frames->selectedFrameId()), 0);
    // Showing nothing but the last frame does not count as a pass.
    m_passesDone = m_position == frames->frameList().size() - 1 ? -1 : 0;
    m_passes = passes;
    m_timer.setInterval(intervalMs(frames->frameRate()));
    showNextPreviewFrame();
}

void FramePreview::showNextPreviewFrame()
{
    AnimationFrames *frames = m_canvas->animationFrames();
    const int count = frames->frameList().size();
    if (m_position >= count)
        m_position = 0;
    m_shownFrame = frames->frameList()[m_position++];
    // With 3 frames and a start at index 2, the first call raises the count from -1 to 0, and the
    // full round after it makes it 1.
    if (m_position == count)
        ++m_passesDone;

    m_canvas->scene()->frame = &m_shownFrame;
    frames->setSelectedFrameId(m_shownFrame.id());
    m_canvas->invalidateAllLayers();
    m_timer.start();
    emit m_canvas->notifyGifMakeViewDataSetChanged(false, false, false);
}

void FramePreview::onPreviewTick()
{
    AnimationFrames *frames = m_canvas->animationFrames();
    // Stays false when the previewing flag was cleared before the passes were done; the callback
    // is then dropped uncalled.
    const bool finished = m_passesDone >= m_passes || frames->frameList().empty();
    if (frames->isPreviewing() && !finished) {
        showNextPreviewFrame();
        return;
    }

    frames->setPreviewing(false);
    m_canvas->scene()->frame = nullptr;
    m_canvas->selectFrame(frames->selectedFrameId());
    m_canvas->invalidateAllLayers();
    // Last, because it may start the next preview.
    if (const auto onFinished = std::exchange(m_onFinished, nullptr); onFinished && finished)
        onFinished();
}
