#pragma once

#include "engine/protobuf/ActionPacking.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ActionExecutor;
class Brush;
class CoreFunctionWidget;
class DraftFolder;
class DrawData;

enum class ReplayState { Idle, Playing, Paused, Finished, Stopped };

/// How often a recovery shows the picture it is rebuilding.
enum class RecoveryPictures {
    /// Now and then, so that showing it takes a small part of the time whatever the canvas's size.
    Paced,
    /// After every step, each of which then returns to the event loop; for comparing.
    EveryStep,
    /// Only once it is through; for comparing.
    AtTheEnd,
};

/// Plays a work's recorded actions on its canvas, one action per step from the event loop, so that the painting can
/// be watched, a draft can be rebuilt from its records and the actions of other room members are applied as they
/// arrive.
///
/// It runs in one of four ways. A replay copy plays the saved record; a recovery (`fast`) plays the auto-saved one as
/// quickly as the screen allows; a live room replay (after reset()) applies the queue of received actions; a room
/// catch-up plays the auto-saved record after the room's history was merged into it. The committed actions are
/// applied as they stand, the undo tail is recorded again so that undo and redo work afterwards; in a live room every
/// applied action enters the history.
class ReplayManager : public QObject
{
    Q_OBJECT

public:
    /// Where and at which scale the records are played. The sizes are in canvas units.
    struct Output
    {
        float scale = 1;
        QSizeF size;
        /// Of the widget.
        QSizeF canvasSize;
        /// A restart first puts the canvas back to white, visible paper of the initial size.
        bool resetCanvas = false;
    };

    ReplayManager(CoreFunctionWidget *canvas, DraftFolder *draft, const Output &output);
    ~ReplayManager() override;

    /// Turns the manager into the live room replay with the slow default pacing.
    void reset();
    /// Begins or goes on playing, at the slow pace of a start (or the catch-up's when catching up).
    void start();
    /// `fast` rebuilds the auto-saved work as quickly as possible; otherwise the saved record plays at the set speed.
    /// `delayed` starts playing after a moment; otherwise the state stays and the caller starts.
    void restart(bool fast, bool delayed);
    /// As restart(), with the records first brought to the output scale.
    void restartAtScale(bool fast, bool delayed);
    void pause();
    /// Goes on after pause(), or plays a finished replay again from the beginning.
    void resume();
    void stop();
    void setSpeed(int speed);

    ReplayState state() const { return m_state; }
    bool isPlaying() const { return m_state == ReplayState::Playing; }
    int speed() const { return m_speed; }
    bool isLiveRoom() const { return m_liveRoom; }
    bool isFast() const { return m_fast; }

    /// Room catch-up: the merged room history is played from the auto-saved record.
    bool catchUp() const { return m_catchUp; }
    void setCatchUp(bool on) { m_catchUp = on; }

    /// The index of the next action, counted over both lists.
    int position() const { return m_position; }
    void setPosition(int position) { m_position = position; }
    int doneCount() const { return m_doneCount; }
    int totalCount() const { return m_totalCount; }

    float scale() const { return m_output.scale; }
    float appliedScale() const { return m_appliedScale; }
    void setScale(float scale);

    /// Counts a repaint request of the canvas; false when it is to be dropped to let the replay run faster.
    bool admitRepaint();
    /// The last repaint request was held back.
    bool holdsRepaint() const { return m_skippedRepaints != 0; }

    /// What the canvas took to draw a picture of a recovery, in full; the recovery shows it the less often.
    void notePictureCost(qint64 milliseconds);
    /// For every recovery of the process from now on. The work at the end is the same in every way.
    static void setRecoveryPictures(RecoveryPictures pictures);

    /// Runs once, at the next end of the replay.
    void addCompletionCallback(std::function<void()> callback);

    /// Queues an action received from the member with `senderKey`, whom the room names; the action is applied to that
    /// member's layers whatever its envelope says. An action that cannot be made the sender's is dropped.
    void addOtherReplayAction(Any *action, int senderKey);
    /// Folds the auto-saved undo tail and the received actions into committed actions and a new undo tail, and counts
    /// what the catch-up will play.
    void mergeQueuedEntries();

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
    enum class PendingStep { None, Step, ContinueStroke, SelectionStep };

    DrawData &playedRecord() const;
    void preparePaper();
    void dropStroke();
    void restartSteps(bool fast, bool delayed);
    void rescaleRecords();
    void clearForRestart();
    void keepPaperOfSave();
    void saveLocalBrushes();
    void restoreLocalBrushes();

    void runPendingStep();
    void step();
    void continueStroke();
    void selectionStep();
    /// Applies one action and schedules what follows it.
    void apply(const Any &action);
    void scheduleAfterAction();
    void scheduleNextStep();
    void schedule(PendingStep target, int intervalMs);

    const Any *nextAction();
    const Any *nextQueuedAction();
    bool isSkipped(const Any &action) const;
    bool recordsActions() const;
    void emitProgress();
    void showHeldPicture();
    void finish();
    void rewind();

    CoreFunctionWidget *m_canvas;
    DraftFolder *m_draft;
    std::unique_ptr<ActionExecutor> m_executor;
    QTimer m_timer;
    /// Runs while a recovery's steps follow each other within one turn of the event loop.
    QElapsedTimer m_slice;
    bool m_runAgain = false;
    PendingStep m_pending = PendingStep::None;
    ReplayState m_state = ReplayState::Idle;

    bool m_catchUp = false;
    bool m_liveRoom = false;
    bool m_fast = false;
    int m_speed = 1;
    Pacing m_pacing;
    int m_skippedRepaints = 0;

    // A recovery's picture: when it was last shown, and how long it waits to be shown again.
    QElapsedTimer m_sinceShown;
    qint64 m_pictureGapMs = 0;

    Output m_output;
    QSizeF m_initialOutputSize;
    float m_appliedScale = 1;

    bool m_fromUndoTail = false;
    int m_mainCount = 0;
    int m_tailCount = 0;
    int m_totalCount = 0;
    int m_position = 0;
    int m_doneCount = 0;
    int m_lastPercent = 0;

    /// The head of the live queue was handed out and no history entry has taken it off the queue yet.
    bool m_queueHeadHandedOut = false;

    bool m_brushesSaved = false;
    std::unique_ptr<Brush> m_savedLeafPenBrush;
    std::optional<int> m_savedLineType;

    std::vector<std::function<void()>> m_completionCallbacks;

    // ---- Damaged records
public:
    /// How many actions this replay passed over as damaged, unknown or impossible to apply.
    int passedOver() const;
};
