#pragma once

#include "engine/protobuf/DrawModel.pb.h"

#include <QTimer>

#include <functional>

class CoreFunctionWidget;

/// Plays the animation in the canvas. The selection follows the frame shown, but the layers take on a frame only when
/// the preview ends. Clearing the model's previewing flag ends it at the next tick.
class FramePreview
{
public:
    explicit FramePreview(CoreFunctionWidget *canvas);

    /// Plays from the selected frame until the end of the list was reached `passes` times, then calls `onFinished`.
    /// Nothing happens while a preview plays or without frames.
    void beginFramePreview(int passes, std::function<void()> onFinished);

    /// How long a frame is shown; a rate below 1 counts as 1.
    static int intervalMs(int frameRate);

private:
    void showNextPreviewFrame();
    void onPreviewTick();

    CoreFunctionWidget *const m_canvas;
    QTimer m_timer;
    /// A copy, because the frame may be deleted while the scene shows it.
    GifFrameData m_shownFrame;
    int m_position = 0;
    int m_passes = 0;
    int m_passesDone = 0;
    std::function<void()> m_onFinished;
};
