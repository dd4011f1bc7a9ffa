#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class ActionExecutor;
class CoreFunctionWidget;
class DraftFolder;
class DrawData;

enum class ReplayState { Idle, Playing, Paused, Finished, Stopped };

/// Plays a draft's recorded actions on its canvas, step by step from the event loop: first the committed actions,
/// then the undo tail, which is recorded again so that undo and redo work afterwards.
class ReplayManager : public QObject
{
    Q_OBJECT

public:
    /// With `resetCanvas` a restart begins on white, visible paper.
    ReplayManager(CoreFunctionWidget *canvas, DraftFolder *draft, bool resetCanvas);
    ~ReplayManager() override;

    /// `fast` rebuilds the auto-saved work as quickly as possible; otherwise the saved record plays at the set speed.
    /// `delayed` starts playing after a moment; otherwise the caller calls start(), which sets a slow pace.
    void restart(bool fast, bool delayed);
    void start();
    void pause();
    /// Goes on after pause(), or plays a finished replay again from the beginning.
    void resume();
    void stop();
    void setSpeed(int speed);

    ReplayState state() const { return m_state; }
    bool isPlaying() const { return m_state == ReplayState::Playing; }

    /// The index of the next action, counted over both lists.
    int position() const { return m_position; }
    void setPosition(int position) { m_position = position; }

    /// Counts a repaint request of the canvas; false when it is to be dropped to let the replay run faster.
    bool admitRepaint();

    /// Runs once, at the next end of the replay.
    void addCompletionCallback(std::function<void()> callback);

    struct Pacing
    {
        int intervalMs = 0;
        /// The stroke samples laid in one step.
        int dabBudget = 0;
        /// Every n-th repaint request is shown.
        int repaintPeriod = 1;
    };
    const Pacing &pacing() const { return m_pacing; }

signals:
    void onReplayComplete();
    void onReplayFrame(int persent);

private:
    const DrawData &playedRecord() const;
    void step();
    bool advance();
    void reportProgress();
    void resetPaper();
    void finish();
    void rewind();

    CoreFunctionWidget *m_canvas;
    DraftFolder *m_draft;
    std::unique_ptr<ActionExecutor> m_executor;
    QTimer m_timer;
    ReplayState m_state = ReplayState::Idle;
    Pacing m_pacing;
    int m_speed = 1;
    bool m_resetCanvas;
    bool m_fast = false;
    int m_position = 0;
    int m_committedCount = 0;
    int m_totalCount = 0;
    int m_lastPercent = 0;
    int m_skippedRepaints = 0;
    std::vector<std::function<void()>> m_completionCallbacks;

    // ---- Damaged records: ReplayPassedOver.cpp
public:
    /// How many actions this replay passed over as damaged, unknown or impossible to apply.
    int passedOver() const;
};
