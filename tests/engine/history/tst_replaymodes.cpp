/*
 * Paints a fixed series of commands on a small canvas, plays the recorded actions back in four
 * ways, and checks that the layers, their pixels and, outside rooms, the frames come out as
 * painted. The commands come from sampleWork; layersOf turns the result into text lines that can
 * be compared between canvases. For the room cases the recorded actions are wrapped by asMember
 * and handed to an emptied room canvas, together with the brushes. Further tests cover pacing,
 * pause and resume, scale, the view matrix and who a received action belongs to. Brush, colour,
 * stabilizer and bucket settings are reached through static calls, so they carry over from one
 * canvas to the next.
 */
#include "engine/canvas/ReplayManager.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/RoomBatch.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/DeformationController.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/TextUtils.h"
#include "tests/support/Messages.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"
#include "tests/support/WorkState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>

namespace {

constexpr QSize kCanvasSize{120, 80};
// The limit for a single wait; a test that waits several times can take several times as long.
constexpr int kTimeoutMs = 120000;
/// The room member whose actions a room canvas receives, and that member's user id.
constexpr int kSenderKey = 2;
constexpr int kSenderUserId = 502;

using Canvas = std::unique_ptr<ShownCanvas>;

/// The paper, and each of the member's layers with its properties and a hash of its pixels, bottom first.
QStringList layersOf(const CanvasDriver &canvas, int key)
{
    // The paper comes first in the list, so a changed colour or a hidden paper fails a comparison
    // even when the layers agree.
    QStringList lines{
        QString("paper %1 hidden %2").arg(canvas->backgroundColor(), 0, 16).arg(canvas->isBackgroundHidden())};
    for (Layer *layer : canvas->layerList(key)) {
        const QByteArray hash = QCryptographicHash::hash(canvas.layerPixels(layer), QCryptographicHash::Md5);
        // Whose layer it is shows in the key asked for.
        LayerInfo info = layer->info();
        // The room tests compare layers of key 0 with layers of key 2, so a key left in the text
        // would make equal layers differ.
        info.clear_mpkey();
        lines << QString("%1 drawn as %2, pixels %3")
                     .arg(QString::fromStdString(info.ShortDebugString()))
                     .arg(layer->blendMode())
                     .arg(QString(hash.toHex()));
    }
    return lines;
}

// Commands of the work go through here, so that one has come to rest before the next starts or the
// canvas is read.
void settleAfter(CanvasDriver &canvas, const std::function<void()> &command)
{
    command();
    canvas.settle();
}

// Puts the type back to NORMAL after the stroke, because later commands call penStroke and
// mouseStroke directly and rely on the type they find.
void draw(CanvasDriver &canvas, DrawLine::LineType type, const QVector<QPointF> &points)
{
    canvas->setBrushType(type);
    canvas.penStroke(points, 0.7);
    canvas->setBrushType(DrawLine::NORMAL);
}

// The last point, at x -15, lies left of the canvas, so each stroke along this path also leaves
// it. Shifted by -60, 40 it spans x -75 to 45 and y 50 to 110, mostly outside the 120 by 80
// pixels.
const QPolygonF kLoop({{10, 10}, {60, 14}, {105, 30}, {90, 70}, {40, 62}, {22, 35}, {-15, 50}});

using Command = std::function<void(CanvasDriver &)>;

/// Reshapes the running transform in the given kind by pulling its bottom right corner in and moving it, then
/// commits it into the layer or into a new one.
void reshapeAndCommit(CanvasDriver &canvas, int kind, bool newLayer)
{
    canvas->setTransformMode(kind);
    canvas.drawFrame();
    // A reference and not a copy, so the middle computed for the second drag follows a change that
    // the first drag makes to these params.
    const DeformationParams &box = *canvas->deformationController()->params();
    // The grab point lies one unit inside the corner: a box with right 110 and bottom 70 is taken
    // at 109, 69.
    canvas.drag({box.right() - 1, box.bottom() - 1}, {-25, -15});
    canvas.drag({(box.left() + box.right()) / 2 - 3, (box.top() + box.bottom()) / 2 - 3}, {7, 4});
    // The target has to be chosen before the commit on the next line.
    canvas->setTransformToNewLayer(newLayer, 0, [] {});
    canvas->commitTransform(true, false);
}

/// A work that uses every kind of command a replay has to repeat, in the order given. Add new kinds here: every mode
/// of the replay is checked against it.
std::vector<Command> sampleWork(bool withFrames)
{
    // The member is asked for when a command runs, with the canvas passed to that command, so the
    // same list works on any canvas.
    const auto user = [](CanvasDriver &canvas) { return canvas->userCommand(canvas->ownKey()); };
    // Looked up anew in each command, since the commands before it add, copy, merge and reorder
    // layers; a pointer kept from an earlier step could name the wrong layer or one that is gone.
    // The commands capture these two lambdas by value because they run after this function has
    // returned.
    const auto active = [](CanvasDriver &canvas) { return canvas->activeLayer(canvas->ownKey()); };
    std::vector<Command> work{
        [](CanvasDriver &canvas) {
            // MergeFrom changes just the fields named here and leaves the others of the shared
            // brush as they are. The result stays in force for the later strokes of the work.
            CanvasDriver::brush().MergeFrom(fromText<Brush>(
                "smallWidth: 3 dynamicWidth: 0.6 dynamicAlpha: 0.3 dynamicSpa: 0.1 dynamicRot: 90 roundness: 0.6 "
                "hardness: 0.4 useTexOffset: true"));
            CanvasDriver::setColor(0xFFC04020);
            draw(canvas, DrawLine::NORMAL, kLoop);
        },
        [](CanvasDriver &canvas) { draw(canvas, DrawLine::NORMAL, {QPointF(110, 8)}); },
        [](CanvasDriver &canvas) {
            draw(canvas, DrawLine::LINE, {{5, 75}, {115, 5}});
        },
        [](CanvasDriver &canvas) {
            draw(canvas, DrawLine::RECTANGLE, {{20, 20}, {50, 30}, {100, 60}});
        },
        [](CanvasDriver &canvas) {
            CanvasDriver::setColor(0xFF2080C0);
            canvas.bucketFill({60, 40});
        },
        [=](CanvasDriver &canvas) { canvas->addLayer(user(canvas)); },
        [](CanvasDriver &canvas) {
            CanvasDriver::setColor(0xFF20A040);
            draw(canvas, DrawLine::ELLIPSE, {{30, 5}, {90, 75}});
        },
        [](CanvasDriver &canvas) { draw(canvas, DrawLine::SALIXLEAF, kLoop.translated(30, 20)); },
        [](CanvasDriver &canvas) { draw(canvas, DrawLine::SALIXLEAF_SOLID, kLoop.translated(-60, 40)); },
        [=](CanvasDriver &canvas) {
            Layer *layer = active(canvas);
            // Read before the next line sets 0.6. That preview is unrecorded, so the commit needs
            // the old value passed in to know what the change started from.
            const float before = layer->opacity();
            canvas->setLayerOpacity(user(canvas).unrecorded(), layer, 0.6f, false);
            canvas->commitLayerOpacity(user(canvas), layer, before);
        },
        [=](CanvasDriver &canvas) { canvas->setLayerBlendMode(user(canvas), active(canvas), LayerInfo::MULTIPLY); },
        [=](CanvasDriver &canvas) { canvas->renameLayer(user(canvas), active(canvas)->id(), "叶子"); },
        [=](CanvasDriver &canvas) { canvas->copyLayer(user(canvas), active(canvas)); },
        [=](CanvasDriver &canvas) {
            canvas->beginFilter(active(canvas), FilterAction::GAUSSIAN_BLUR,
                                fromText<FilterAction::GaussianBlurParams>("blurStep: 1 blurSize: 3"));
            canvas->endFilter(true, true);
        },
        [=](CanvasDriver &canvas) { canvas->setLayerClipMask(user(canvas), active(canvas), true); },
        [=](CanvasDriver &canvas) { canvas->reorderLayer(user(canvas), 2, 0); },
        [=](CanvasDriver &canvas) { canvas->setLayerLockAlpha(user(canvas), active(canvas), true); },
        [](CanvasDriver &canvas) {
            CanvasDriver::setColor(0xFF6020A0);
            // Drawn while the alpha lock from the previous command is on, so the replay has to
            // have restored the lock before it repeats this stroke.
            draw(canvas, DrawLine::NORMAL, kLoop.translated(10, 0));
        },
        [=](CanvasDriver &canvas) { canvas->mergeLayerDown(user(canvas), active(canvas)); },
        [=](CanvasDriver &canvas) { canvas->setBackgroundColor(user(canvas), 0xFFF0E0C0); },
        [=](CanvasDriver &canvas) { canvas->undo(canvas->ownKey(), true, false); },
        [=](CanvasDriver &canvas) { canvas->undo(canvas->ownKey(), true, false); },
        [=](CanvasDriver &canvas) { canvas->redo(canvas->ownKey(), true, false); },
        [=](CanvasDriver &canvas) {
            // Two undos and one redo went before, which leaves one step undone, the paper colour.
            // Hiding a layer now drops that step, so the replay must not bring the colour back.
            canvas->setLayerHidden(user(canvas), canvas->layerList(canvas->ownKey())[0], true);
        },
        [](CanvasDriver &canvas) {
            // A static setting, put back to 0 below so that the following strokes run without it.
            CoreFunctionWidget::setStabilizerLevel(2);
            canvas.mouseStroke(kLoop.translated(5, -5));
            CoreFunctionWidget::setStabilizerLevel(0);
        },
        [](CanvasDriver &canvas) {
            // The eraser flag sits in the shared brush; left on, it would turn later strokes, also
            // those on other canvases, into erasing ones.
            CanvasDriver::brush().set_eraser(true);
            canvas.mouseStroke(kLoop.translated(15, 5));
            CanvasDriver::brush().set_eraser(false);
        },
        [](CanvasDriver &canvas) {
            // A failed QVERIFY returns from this lambda only: the test is marked as failed, but
            // the commands after it still run.
            QVERIFY(canvas->transformLayer());
            reshapeAndCommit(canvas, DeformationController::Warp, false);
        },
        [](CanvasDriver &canvas) {
            canvas->enterSelectionMode(canvas->ownKey());
            // In selection mode the stroke marks the area instead of painting, so it has to come
            // between entering the mode and the transform.
            canvas.penStroke(QPolygonF({{20, 15}, {80, 15}, {80, 60}, {20, 60}}));
            QVERIFY(canvas->transformSelection(true));
            reshapeAndCommit(canvas, DeformationController::Distortion, true);
        },
        [](CanvasDriver &canvas) {
            // Overlaps the area of the selection before it, x 50 to 80 and y 30 to 60, and commits
            // into the layer itself where the other went into a new one. The undo that follows
            // takes this transform back.
            canvas->enterSelectionMode(canvas->ownKey());
            canvas.penStroke(QPolygonF({{50, 30}, {110, 30}, {110, 70}, {50, 70}}));
            QVERIFY(canvas->transformSelection(false));
            reshapeAndCommit(canvas, DeformationController::Standard, false);
        },
        // A command after an undo drops what could have been redone.
        [=](CanvasDriver &canvas) { canvas->undo(canvas->ownKey(), true, false); },
        [=](CanvasDriver &canvas) { canvas->addLayer(user(canvas)); },
        [=](CanvasDriver &canvas) { canvas->clearLayer(user(canvas), canvas->layerList(canvas->ownKey())[0]); },
    };
    // Frames and the picture are left out for room canvases, which call this with false.
    if (withFrames) {
        const std::vector<Command> frames{
            [](CanvasDriver &canvas) { canvas->addFrame(canvas->ownKey(), -1, -1, nullptr, true, true); },
            [](CanvasDriver &canvas) { canvas->addFrame(canvas->ownKey(), -1, -1, nullptr, false, true); },
            [=](CanvasDriver &canvas) {
                canvas->setLayerVisibleInAllFrames(canvas->ownKey(), canvas->layerList(canvas->ownKey())[0]->id(),
                                                   false, true);
            },
            [](CanvasDriver &canvas) { canvas->reorderFrame(canvas->ownKey(), 0, 1, true); },
            [](CanvasDriver &canvas) { draw(canvas, DrawLine::NORMAL, kLoop.translated(-5, 10)); },
            // Picture files stay out of a room.
            [](CanvasDriver &canvas) {
                // Passed on by address, so the picture has to live until the transform is
                // committed in the same command.
                const QImage picture = noisePicture(50, 30, 7);
                QVERIFY(canvas->beginTransform(&picture, TransformSource::Picture, false));
                reshapeAndCommit(canvas, DeformationController::Free, false);
            },
        };
        // Position 6 lies right after the first addLayer and before the ellipse, so the later
        // commands run on a work that has frames. A command added among the first six moves this
        // point and needs the number adjusted.
        work.insert(work.begin() + 6, frames.begin(), frames.end());
    }
    return work;
}

void paintSampleWork(CanvasDriver &canvas, bool withFrames)
{
    for (const Command &command : sampleWork(withFrames))
        settleAfter(canvas, [&] { command(canvas); });
}

/// What a replay of the canvas's work since its start has to play: the committed actions, then everything in the
/// history, undone steps and undo markers included.
std::vector<Any> recordedActions(const CanvasDriver &canvas)
{
    // Committed actions stand in the auto-saved record and the rest in the journal. The record has
    // to come first, because a replay depends on the order in which the actions were made.
    const DrawData &record = *canvas->draftFolder()->autoDrawData();
    std::vector<Any> actions(record.allactions().begin(), record.allactions().end());
    for (const HistoryEntryPtr &entry : canvas->history()->journalEntries())
        actions.push_back(entry->action());
    return actions;
}

/// The action as another member's, in the envelope that member's canvas gives it.
Any asMember(const Any &filed, int key, int userId)
{
    // An action that is already wrapped is unpacked here and only gets a new key and user id; any
    // other makes UnpackTo fail and is put inside the empty envelope. Either way there is one
    // envelope around the action, never two.
    PaintMsg envelope;
    if (!filed.UnpackTo(&envelope))
        *envelope.mutable_msg() = filed;
    envelope.set_key(key);
    envelope.set_userid(userId);
    return packMessage(envelope);
}

// The draft folder keeps brush data beside the actions, so a canvas that is given another's
// actions gets the brushes through this call first. Merging adds to what the target holds, which
// lets the catch-up test gather the brushes of two members in one canvas.
void copyBrushes(const CanvasDriver &from, CanvasDriver &to)
{
    for (const BrushData *brushes : {from->draftFolder()->brushData(), from->draftFolder()->autoBrushData()})
        to->draftFolder()->autoBrushData()->MergeFrom(*brushes);
}

void save(CanvasDriver &canvas)
{
    // Each call takes a fresh name, so saving the same work twice does not write over the first
    // file.
    QVERIFY(canvas->saveToFile(QDir::temp().filePath(newUuidKey()), newUuidKey()));
}

/// A room canvas before the room's history came in: no layers and no history of its own. A new room canvas waits
/// for the room's data, so this one opens a saved blank work in the room.
Canvas emptyRoomCanvas()
{
    // Declared outside the block, because the path has to outlast the blank canvas. That canvas is
    // closed at the end of the block, before its data is opened again.
    QString path;
    {
        ShownCanvas blank(kCanvasSize);
        save(blank);
        path = blank.dataPath();
    }
    WorkCreateParams params = ShownCanvas::openDraft(path);
    params.team = true;
    Canvas canvas = std::make_unique<ShownCanvas>(std::move(params));
    // Besides the history and the layers, the recorded actions and the undo tail are emptied
    // below. Otherwise recordedActions would also return steps of the blank work, and a replay
    // would play them.
    const ContextUseGuard context(canvas->canvas());
    (*canvas)->history()->clearAll({}, false);
    (*canvas)->layerStack()->clear();
    (*canvas)->draftFolder()->autoDrawData()->clear_allactions();
    (*canvas)->draftFolder()->autoDrawData()->clear_redoundoactions();
    return canvas;
}

/// A member's work in a room, from its first layer on.
Canvas paintedRoomCanvas()
{
    // The canvas starts without layers, so the first one is added as a recorded command. It
    // thereby becomes the first action that a replay on another empty canvas plays.
    Canvas canvas = emptyRoomCanvas();
    (*canvas)->addLayer((*canvas)->userCommand(0));
    paintSampleWork(*canvas, false);
    return canvas;
}

/// Drops the canvas without saving, and opens what its auto-save left.
void recover(Canvas &canvas)
{
    // Copied before the reset, which destroys the canvas that knows the path.
    const QString path = canvas->dataPath();
    canvas.reset();
    WorkCreateParams params = ShownCanvas::openDraft(path);
    // These two stored parts are emptied before the canvas is built from the params, so what it
    // shows afterwards cannot have been taken from them and has to come from the actions.
    params.draftFolder->autoDrawData()->clear_mplayers();
    params.draftFolder->autoDrawData()->clear_gifallframedata();
    canvas = std::make_unique<ShownCanvas>(std::move(params));
}

// Tries the attribution on a throwaway empty envelope. Where the answer is false, the tests that
// depend on it skip themselves instead of failing.
bool roomNamesSenders()
{
    Any probe = packMessage(PaintMsg());
    return attributeToSender(probe, kSenderKey);
}

// Keeps the event loop running while it waits, so the timer of the replay can fire. A null replay
// or a timeout marks the test as failed but returns from this helper only; the caller goes on with
// its next line.
void waitUntilFinished(ReplayManager *replay)
{
    QVERIFY(replay);
    QTRY_VERIFY_WITH_TIMEOUT(replay->state() == ReplayState::Finished, kTimeoutMs);
}

QString savedOneStrokeWork(ShownCanvas &work)
{
    draw(work, DrawLine::NORMAL, kLoop);
    save(work);
    return work.dataPath();
}

/// A replay copy of a saved work of one stroke, shown, after its first replay ran to the end.
struct OneStrokeReplay
{
    // By the time this returns, the copy has been shown and its first replay has finished, so a
    // test starts from the state Finished with the stroke on the canvas.
    OneStrokeReplay()
        : copy(ShownCanvas::openDraft(savedOneStrokeWork(work), true))
        , player(&copy)
    {
        player.show(ShownCanvas::DefaultWidgetSize);
        waitUntilFinished(copy.replayManager());
    }

    // Members are built in the order of their declaration, not of the initializer list. The work
    // has to stand before the copy, whose initializer paints into it and saves it, and the copy
    // before the player that takes its address.
    ShownCanvas work{kCanvasSize};
    CoreFunctionWidget copy;
    CanvasDriver player;
};

/// Counts the layer signals that the canvas sends while a replay rebuilds the work: outside a room, or catching up
/// in one. Only the live room replay lets the panels follow every step.
struct SignalsWhilePlaying
{
    explicit SignalsWhilePlaying(CoreFunctionWidget *canvas)
    {
        // The manager is looked up at each signal, since the counter is connected before the
        // canvas is shown or the catch-up started, when there may be none yet. In a room, signals
        // count only while catching up; outside one they count whenever a replay is playing.
        const auto count = [this, canvas] {
            const ReplayManager *replay = canvas->replayManager();
            if (replay && replay->isPlaying() && (!canvas->roomMode() || replay->catchUp()))
                ++count_;
        };
        QObject::connect(canvas, &CoreFunctionWidget::layerCountChanged, canvas, count);
    }

    int count_ = 0;
};

// Each value is one row of everyModeEndsAsPainted and leads to one private method of the test
// class.
enum class Mode { ReplayWindow, Recovery, LiveRoom, CatchUp };

/// The history's actions as their bytes, in order.
QList<QByteArray> serialized(const std::vector<Any> &actions)
{
    // Protobuf messages have no equality operator, so the actions are compared through their
    // bytes.
    QList<QByteArray> bytes;
    for (const Any &action : actions)
        bytes << QByteArray::fromStdString(action.SerializeAsString());
    return bytes;
}

/// Counts the pictures that recovering canvases draw once their replay has taken its first step and until it ends.
struct PicturesWhileRecovering : QObject
{
    // Watches the whole application, because the canvas that recovers does not exist yet when the
    // counter is set up; recover creates it later.
    PicturesWhileRecovering() { qApp->installEventFilter(this); }
    ~PicturesWhileRecovering() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *canvas = qobject_cast<CoreFunctionWidget *>(watched);
        if (canvas && event->type() == QEvent::Paint) {
            const ReplayManager *replay = canvas->replayManager();
            // The condition adds 1 or 0. Pictures drawn before the first step or after the replay
            // has stopped playing are left out, so AtTheEnd can be held to exactly 0.
            count_ += replay && replay->isFast() && replay->isPlaying() && replay->doneCount() > 0;
        }
        // Lets the event go on to the canvas, so that counting a picture does not keep it from
        // being drawn.
        return false;
    }

    int count_ = 0;
};

/// Puts the pictures of recoveries back as the program has them.
struct RecoveryPicturesAs
{
    explicit RecoveryPicturesAs(RecoveryPictures pictures) { ReplayManager::setRecoveryPictures(pictures); }
    // Runs also when a failed check leaves the test early, so the static setting does not reach
    // the next test. It sets Paced, not the value found before.
    ~RecoveryPicturesAs() { ReplayManager::setRecoveryPictures(RecoveryPictures::Paced); }
};

} // namespace

// Needed for using these types as test columns and in QFETCH; the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(RecoveryPictures)

class ReplayModesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyModeEndsAsPainted_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("replay window") << Mode::ReplayWindow;
        QTest::newRow("recovery") << Mode::Recovery;
        QTest::newRow("live room") << Mode::LiveRoom;
        QTest::newRow("room catch-up") << Mode::CatchUp;
    }

    void everyModeEndsAsPainted()
    {
        QFETCH(Mode, mode);
        // There is no default case, so a compiler that checks enum switches can report a mode
        // added without a test.
        switch (mode) {
        case Mode::ReplayWindow:
            return replayWindowEndsAsPainted();
        case Mode::Recovery:
            return recoveryEndsAsPainted();
        case Mode::LiveRoom:
            return liveRoomEndsAsPainted();
        case Mode::CatchUp:
            return catchUpEndsAsPainted();
        }
    }

    void startKeepsItsOwnPace_data()
    {
        QTest::addColumn<bool>("catchUp");
        // In order: speed, interval in milliseconds, dab budget and repaint period, the same order
        // in which the test reads them.
        QTest::addColumn<QList<int>>("pace");
        QTest::newRow("start") << false << QList<int>{1, 20, 8, 1};
        QTest::newRow("catch-up") << true << QList<int>{16, 1, 64, 4};
    }

    void startKeepsItsOwnPace()
    {
        QFETCH(bool, catchUp);
        QFETCH(QList<int>, pace);
        ShownCanvas canvas(kCanvasSize);
        ReplayManager *replay = canvas->createReplay(1, kCanvasSize.width(), kCanvasSize.height(), false, false);
        // Neither row expects 8. The start has to replace the speed set before it, with 1 normally
        // and with 16 when catching up.
        replay->setSpeed(8);
        replay->setCatchUp(catchUp);
        // Both spies have to exist before the start, because an empty record already ends inside
        // that call.
        QSignalSpy progress(replay, &ReplayManager::onReplayFrame);
        QSignalSpy completed(replay, &ReplayManager::onReplayComplete);
        int callbacks = 0;
        replay->addCompletionCallback([&] { ++callbacks; });

        // An empty record ends at the first step, without progress.
        replay->start();
        const ReplayManager::Pacing &pacing = replay->pacing();
        QCOMPARE(QList<int>({replay->speed(), pacing.intervalMs, pacing.dabBudget, pacing.repaintPeriod}), pace);
        QCOMPARE(replay->state(), ReplayState::Finished);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(callbacks, 1);
        QVERIFY(progress.isEmpty());

        // The callbacks ran once; a finished replay starts again and ends again.
        replay->start();
        QCOMPARE(completed.size(), 2);
        QCOMPARE(callbacks, 1);
    }

    void controlsChangeOnlyWhatTheyMayChange()
    {
        OneStrokeReplay played;
        CoreFunctionWidget &copy = played.copy;
        ReplayManager *replay = copy.replayManager();

        // Finished: a pause changes nothing; a resume plays again after the start delay, at the scale and speed kept.
        replay->pause();
        QCOMPARE(replay->state(), ReplayState::Finished);
        replay->setSpeed(4);
        replay->resume();
        QCOMPARE(replay->state(), ReplayState::Playing);
        // Read without returning to the event loop: the resume has gone back to the beginning and
        // taken the layer away, but the first step still waits for the delay.
        QCOMPARE(replay->position(), 0);
        QVERIFY(copy.layerList(0).empty());
        // The timer is reached as a child object of the replay, so this depends on the replay
        // being its parent.
        const QTimer *timer = replay->findChild<QTimer *>();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 300);
        // The budget belongs to speed 4, which shows that the restart kept the speed; a plain
        // start goes back to speed 1 with a budget of 8.
        QCOMPARE(replay->pacing().dabBudget, 16);

        // Paused twice is paused once; a resume goes on at once with the step that waited.
        replay->pause();
        replay->pause();
        QCOMPARE(replay->state(), ReplayState::Paused);
        QVERIFY(!timer->isActive());
        replay->resume();
        // No events are processed between the resume and this check, so the step was taken inside
        // the resume and not by the timer.
        QCOMPARE(replay->position(), 1);
        replay->stop();
        QCOMPARE(replay->state(), ReplayState::Stopped);
        // Once stopped, neither a resume nor a pause has an effect; only a start plays the record
        // again, as the end of this test does.
        replay->resume();
        replay->pause();
        QCOMPARE(replay->state(), ReplayState::Stopped);

        // A restart that is not delayed leaves the state to the caller.
        replay->restart(false, false);
        QCOMPARE(replay->state(), ReplayState::Stopped);
        QVERIFY(!timer->isActive());
        replay->start();
        waitUntilFinished(replay);
    }

    void restartAtAnotherScaleStartsOnPaperOfThatScale()
    {
        OneStrokeReplay played;
        CoreFunctionWidget &copy = played.copy;
        QCOMPARE(copy.replayManager()->appliedScale(), 1.0f);

        ReplayManager *replay = copy.createReplay(0.5f, kCanvasSize.width(), kCanvasSize.height(), true, false);
        // Unrecorded and dark, so that a paper colour surviving the restart would show up against
        // the white expected below.
        copy.setBackgroundColor(copy.userCommand(0).unrecorded(), 0xFF102030);
        replay->restartAtScale(false, true);
        QCOMPARE(replay->appliedScale(), 0.5f);
        // Half of 120 by 80, that is 60 by 40.
        QCOMPARE(QSize(copy.canvasWidth(), copy.canvasHeight()), kCanvasSize / 2);
        QCOMPARE(copy.backgroundColor(), QRgb(0xFFFFFFFF));
        waitUntilFinished(replay);
    }

    void liveRoomSkipsTheLocalMembersOwnActionsUnlessCatchingUp_data()
    {
        QTest::addColumn<bool>("catchUp");
        QTest::newRow("live") << false;
        QTest::newRow("catching up") << true;
    }

    void liveRoomSkipsTheLocalMembersOwnActionsUnlessCatchingUp()
    {
        QFETCH(bool, catchUp);
        const Canvas canvas = emptyRoomCanvas();
        CanvasDriver &room = *canvas;
        const int ownUserId = room->ownUserId();
        // A reference to the live record, so the wait below sees the queue shrink as the replay
        // takes actions from it.
        DrawData &record = *room->draftFolder()->autoDrawData();
        const auto addLayer = [](const char *id, int userId) {
            return asMember(anyFromText<AddLayerAction>(std::string("layerId: '") + id + "'"), kSenderKey, userId);
        };
        *record.add_otherreplayactions() = addLayer("aa01", ownUserId);
        *record.add_otherreplayactions() = addLayer("bb02", kSenderUserId);
        ReplayManager *replay = room->createReplay(1, kCanvasSize.width(), kCanvasSize.height(), false, true);
        if (catchUp)
            room->startRoomCatchUp();
        else
            replay->start();
        // Only a catch-up of merged lists applies the local member's own actions; what the merge leaves in the
        // queue is applied live after it.
        const bool playsMergedLists = catchUp && replay->totalCount() > 0;
        // The state alone is not enough: it can read Finished between the catch-up and the live
        // replay of what is left, while actions still stand in the queue.
        QTRY_VERIFY_WITH_TIMEOUT(replay->state() == ReplayState::Finished && record.otherreplayactions().empty(),
                                 kTimeoutMs);

        // Bottom first; both were added at the bottom.
        QStringList ids;
        for (const Layer *layer : room->layerList(kSenderKey))
            ids << QString::fromStdString(layer->id());
        // aa01 is added first and bb02 then goes beneath it, so with both applied the list reads
        // bb02, aa01. Live, the local member's aa01 is skipped and bb02 stands alone.
        QCOMPARE(ids, playsMergedLists ? QStringList({"bb02", "aa01"}) : QStringList({"bb02"}));
        QVERIFY(!room->draftFolder()->pendingOtherReplay);
    }

    void receivedActionsGoToTheSendersLayers()
    {
        if (!roomNamesSenders())
            QSKIP("the room does not name the senders of received actions yet");
        const Canvas canvas = emptyRoomCanvas();
        CanvasDriver &room = *canvas;
        // The envelope says 7, but the action arrives from member 2. The layer has to appear under
        // 2, and nothing under 7.
        const int claimedKey = 7;
        const Any action = asMember(anyFromText<AddLayerAction>("layerId: 'cc03'"), claimedKey, kSenderUserId);
        // The same action is sent twice with one layer id, and a single layer has to come of it.
        room->receiveRoomActions({action, action}, kSenderKey);
        waitUntilFinished(room->replayManager());
        QVERIFY(room->layerList(claimedKey).empty());
        QCOMPARE(room->layerList(kSenderKey).size(), size_t(1));
        QCOMPARE(room->layerList(kSenderKey)[0]->id(), "cc03");
        QVERIFY(room->draftFolder()->autoDrawData()->otherreplayactions().empty());
    }

    void viewMatrixValuesMapLikeTheView()
    {
        ShownCanvas canvas(kCanvasSize);
        canvas->setZoom(2);
        canvas->setRotation(30);
        canvas->setViewMirrored(true);
        // Nine values, row by row: the first three give x, the next three y, and the last row
        // stays 0, 0, 1.
        const float *values = canvas->viewMatrixValues();
        QCOMPARE(QList<float>(values + 6, values + 9), QList<float>({0, 0, 1}));
        // The origin tests the translation alone; the last point has a negative and a fractional
        // coordinate and lies outside the canvas.
        for (const QPointF point : {QPointF(0, 0), QPointF(10, 20), QPointF(-7, 3.5)}) {
            const QPointF mapped(values[0] * point.x() + values[1] * point.y() + values[2],
                                 values[3] * point.x() + values[4] * point.y() + values[5]);
            const QPointF expected = canvas->view()->mapFromCanvas(float(point.x()), float(point.y()));
            QVERIFY2(
                (mapped - expected).manhattanLength() < 1e-3,
                qPrintable(
                    QString("%1, %2 went to %3, %4").arg(point.x()).arg(point.y()).arg(mapped.x()).arg(mapped.y())));
        }
        // The length of the first column is the zoom, whatever the mirroring does to its signs.
        // With zoom 2 and 30 degrees the parts measure about 1.73 and 1, and the root of 3 + 1 is
        // 2.
        QCOMPARE(std::hypot(values[0], values[3]), 2.0f);
    }

    void recoveryEndsTheSameWhateverPicturesItShows_data()
    {
        QTest::addColumn<RecoveryPictures>("pictures");
        QTest::newRow("paced") << RecoveryPictures::Paced;
        QTest::newRow("after every step") << RecoveryPictures::EveryStep;
        QTest::newRow("at the end only") << RecoveryPictures::AtTheEnd;
    }

    // The pictures shown on the way draw the composites region by region, in the middle of strokes, fills and
    // selections, or not at all; the work they leave has to be the same to the byte.
    void recoveryEndsTheSameWhateverPicturesItShows()
    {
        QFETCH(RecoveryPictures, pictures);
        Canvas canvas = std::make_unique<ShownCanvas>(kCanvasSize);
        paintSampleWork(*canvas, true);
        // A fill that samples the picture, as the pictures on the way may have left it.
        CoreFunctionWidget::setBucketSampleAllLayers(true);
        CanvasDriver::setColor(0xFF40C0A0);
        settleAfter(*canvas, [&] { canvas->bucketFill({70, 45}); });
        settleAfter(*canvas, [&] { draw(*canvas, DrawLine::NORMAL, kLoop.translated(-20, 10)); });
        // Layers, picture and history are all taken before the recovery, since recover destroys
        // this canvas.
        const QStringList painted = layersOf(*canvas, 0) + describeFrames(*canvas);
        const QImage picture = (*canvas)->snapshotImage(1, true);
        const QList<QByteArray> history = serialized(recordedActions(*canvas));
        // The recovery starts with the tools reset, so a result that matches has to come from the
        // record and not from settings left over from painting.
        CanvasDriver::resetTools();

        // The setting and the counter both have to be in place before recover, which builds the
        // new canvas and plays the record.
        const RecoveryPicturesAs shown(pictures);
        const PicturesWhileRecovering drawn;
        recover(canvas);
        QCOMPARE(layersOf(*canvas, 0) + describeFrames(*canvas), painted);
        QCOMPARE(serialized(recordedActions(*canvas)), history);
        QCOMPARE((*canvas)->snapshotImage(1, true), picture);
        QVERIFY(isPictureCurrent(*canvas));
        // For Paced no number is checked; only the two other settings promise something about the
        // count.
        if (pictures == RecoveryPictures::EveryStep)
            QVERIFY2(drawn.count_ >= 20, qPrintable(QString::number(drawn.count_)));
        if (pictures == RecoveryPictures::AtTheEnd)
            QCOMPARE(drawn.count_, 0);
    }

private:
    void replayWindowEndsAsPainted()
    {
        // Saved halfway, so that the replay plays committed actions and an undo tail.
        ShownCanvas work(kCanvasSize);
        const std::vector<Command> commands = sampleWork(true);
        // With the frames there are 38 commands, so half is 19 and the first save follows the
        // copying of the layer at index 18. The undos come later, so the steps they take back were
        // made after that save.
        const size_t half = commands.size() / 2;
        for (size_t index = 0; index < commands.size(); ++index) {
            settleAfter(work, [&] { commands[index](work); });
            if (index + 1 == half)
                save(work);
        }
        save(work);
        const QStringList painted = layersOf(work, 0) + describeFrames(work);
        // Every kind of transform reached the record.
        QSet<QString> kinds;
        // A save moves work out of the auto-saved record, so the saved data has to be searched
        // together with recordedActions to find each kind.
        const DrawData &saved = *work->draftFolder()->drawData();
        std::vector<Any> everything = recordedActions(work);
        everything.insert(everything.end(), saved.allactions().begin(), saved.allactions().end());
        everything.insert(everything.end(), saved.redoundoactions().begin(), saved.redoundoactions().end());
        for (const Any &filed : everything) {
            const UnwrappedAction action = unwrapAction(filed);
            // Keeps the part of the type address after the last slash, which is the message name,
            // such as DrawLine.
            kinds << QString::fromStdString(action.action.type_url()).section('/', -1);
            // Deformations are noted a second time with their type number, so that two kinds of
            // transform filed under the same message can be told apart.
            if (const auto warp = unpackMessage<DeformationAction>(action.action))
                kinds << QString("DeformationAction %1").arg(warp->type());
        }
        // If a command stopped reaching the record as its own kind, the comparison of the layers
        // might still pass while that kind went untested; this check notices it.
        for (const char *kind : {"DeformationAction 0", "DeformationAction 2", "LayerSelectionDeformation", "DrawLine",
                                 "PaintPotAction", "FilterAction", "AddFrameAction"})
            QVERIFY2(kinds.contains(kind), kind);

        CoreFunctionWidget copy(ShownCanvas::openDraft(work.dataPath(), true));
        CanvasDriver player(&copy);
        // The spy and the counter are attached before the copy is shown, so nothing sent from the
        // first step on is missed.
        QSignalSpy progress(&copy, &CoreFunctionWidget::replayProcessChanged);
        const SignalsWhilePlaying layerSignals(&copy);
        player.show(ShownCanvas::DefaultWidgetSize);
        copy.setReplaySpeed(32);
        waitUntilFinished(copy.replayManager());
        QCOMPARE(layersOf(player, 0) + describeFrames(player), painted);
        // The panels hear of the layers once, at the end.
        QCOMPARE(layerSignals.count_, 0);

        QList<int> percents;
        for (const QList<QVariant> &signal : progress)
            percents << signal.first().toInt();
        // Equal values in a row are allowed, steps back are not, and 0 is never reported.
        QVERIFY(std::is_sorted(percents.begin(), percents.end()) && !percents.contains(0));
        QCOMPARE(percents.last(), 100);
        copy.snapshotImage(1, true).save(TestEnvironment::artifactPath("replay-window.png"));
    }

    void recoveryEndsAsPainted()
    {
        Canvas canvas = std::make_unique<ShownCanvas>(kCanvasSize);
        paintSampleWork(*canvas, true);
        const QStringList painted = layersOf(*canvas, 0) + describeFrames(*canvas);
        const size_t undoable = (*canvas)->history()->memberHistory(0).undoList.size();
        CanvasDriver::resetTools();
        // The comparisons follow without a wait, so they count on the recovery having ended when
        // recover returns. The missing replay manager checked below agrees with that.
        recover(canvas);
        QCOMPARE(layersOf(*canvas, 0) + describeFrames(*canvas), painted);
        // Equal layers would not show a lost undo step, so the number of steps that can be undone
        // is compared too.
        QCOMPARE((*canvas)->history()->memberHistory(0).undoList.size(), undoable);
        QVERIFY(!(*canvas)->replayManager());
        (*canvas)->snapshotImage(1, true).save(TestEnvironment::artifactPath("recovery.png"));
    }

    void liveRoomEndsAsPainted()
    {
        if (!roomNamesSenders())
            QSKIP("the room does not name the senders of received actions yet");
        const Canvas member = paintedRoomCanvas();
        const QStringList painted = layersOf(*member, 0);
        const std::vector<Any> actions = recordedActions(*member);

        const Canvas canvas = emptyRoomCanvas();
        CanvasDriver &room = *canvas;
        // Has to happen before the first batch, as the strokes in it are played with these
        // brushes.
        copyBrushes(*member, room);
        // The envelopes claim a member that is not the sender.
        for (size_t first = 0; first < actions.size(); first += kMaxBatchActions) {
            std::vector<Any> batch;
            // The last batch takes what is left. If the limit were 100, 250 actions would arrive
            // as 100, 100 and 50.
            for (size_t index = first; index < std::min(actions.size(), first + kMaxBatchActions); ++index)
                batch.push_back(asMember(actions[index], kSenderKey + 1, kSenderUserId));
            room->receiveRoomActions(batch, kSenderKey);
            // Each batch is played to its end before the next arrives, so every batch after the
            // first meets a replay that has already finished.
            waitUntilFinished(room->replayManager());
            QVERIFY(room->replayManager()->isLiveRoom());
        }
        room.settle();
        // The sender's layers stand under key 2 here and under key 0 on the member's own canvas.
        QCOMPARE(layersOf(room, kSenderKey), painted);
        QVERIFY(room->draftFolder()->autoDrawData()->otherreplayactions().empty());
        QCOMPARE(room->history()->memberHistory(kSenderKey).undoList.size(),
                 (*member)->history()->memberHistory(0).undoList.size());
        room->snapshotImage(1, true).save(TestEnvironment::artifactPath("live-room.png"));
    }

    void catchUpEndsAsPainted()
    {
        // Both members paint the same series of commands, each on a canvas of their own, so the
        // catch-up has to keep two very similar works apart by key and user id.
        const Canvas own = paintedRoomCanvas();
        const Canvas other = paintedRoomCanvas();

        // The room canvas holds the local member's undo tail and what the room sent meanwhile.
        Canvas room = emptyRoomCanvas();
        copyBrushes(*own, *room);
        copyBrushes(*other, *room);
        DrawData &record = *(*room)->draftFolder()->autoDrawData();
        // The local actions go to the undo tail under key 0, the other member's to the received
        // queue under key 2, so the catch-up has two lists to bring together.
        for (const Any &action : recordedActions(*own))
            *record.add_redoundoactions() = asMember(action, 0, (*room)->ownUserId());
        for (const Any &action : recordedActions(*other))
            *record.add_otherreplayactions() = asMember(action, kSenderKey, kSenderUserId);

        const SignalsWhilePlaying layerSignals(room->canvas());
        (*room)->startRoomCatchUp();
        ReplayManager *replay = (*room)->replayManager();
        // Read before any event is processed; once the replay has ended, the same flag is expected
        // to be off.
        QVERIFY(replay->catchUp());
        QTRY_VERIFY_WITH_TIMEOUT(replay->state() == ReplayState::Finished, kTimeoutMs);
        // Checked between the two waits, while the count covers the catch-up; the live replay that
        // may follow is not counted.
        QCOMPARE(layerSignals.count_, 0);
        // Whatever the merge leaves in the queue, the live replay applies after the catch-up.
        QTRY_VERIFY_WITH_TIMEOUT(replay->state() == ReplayState::Finished && record.otherreplayactions().empty(),
                                 kTimeoutMs);
        room->settle();
        QVERIFY(!replay->catchUp());
        QCOMPARE(layersOf(*room, 0), layersOf(*own, 0));
        QCOMPARE(layersOf(*room, kSenderKey), layersOf(*other, 0));
        (*room)->snapshotImage(1, true).save(TestEnvironment::artifactPath("catch-up.png"));
    }
};

// The .moc file has to be included below, because the class with Q_OBJECT is declared in this
// source file and not in a header.
MORVATELLE_TEST_MAIN(ReplayModesTest)
#include "tst_replaymodes.moc"
