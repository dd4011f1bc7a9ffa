/*
 * Checks adding, deleting, moving, pasting and previewing animation frames on a shown canvas,
 * mostly by comparing text. A test typically builds an Animation, changes it through the frame
 * panel or the canvas, and reads it back with state(), where "*2: 1 - -" means that frame 2 is
 * selected and shows only the first of three layers, at full opacity. The data-driven command test
 * takes its rows through command, undo and redo, so covering another command needs just a row with
 * the expected text. Other tests cover refused input, recovery from a draft, and the preview,
 * which has to be waited for.
 */
#include "engine/canvas/FramePreview.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"
#include "tests/support/WorkState.h"

namespace {

// Upper bound for the QTRY waits, which return as soon as their condition holds, so a large value
// costs time only on failure.
constexpr int TimeoutMs = 60000;

/// Three layers, the middle one half transparent, in four frames: 1 shows them all, 2 to 4 show one each. Frame 1 is
/// selected.
class Animation : public ShownCanvas
{
public:
    // The order matters: the opacity goes to the layer added just before, and the frames come
    // last, so that frame 1 takes in all three layers and each of them yields a frame of its own.
    Animation()
        : ShownCanvas(QSize(96, 64))
    {
        CoreFunctionWidget *work = canvas();
        work->addLayer(work->userCommand(0));
        work->setLayerOpacity(work->userCommand(0), work->activeLayer(0), 0.5f, true);
        work->addLayer(work->userCommand(0));
        panel().openAnimation();
        panel().addFramesFromLayers();
    }

    AnimationFrames &frames() const { return *canvas()->animationFrames(); }
    const AnimationFrameCallbacks &panel() const { return frames().listener(); }
    Layer *layer(int index) const { return canvas()->layerList(0)[index]; }

    /// The frames, with the selected one marked, and the layers in the same notation.
    QString state() const
    {
        QStringList lines = describeFrames(*this);
        // The marker is placed by index, so this relies on describeFrames() keeping the order of
        // frameList().
        for (int i = 0; i < lines.size(); ++i) {
            if (frames().frameList()[i].id() == frames().selectedFrameId())
                lines[i].prepend('*');
        }
        // A hidden layer prints as a dash and its opacity is lost here; aRedoneFrameIsAsLastSeen()
        // reads that from the frame itself.
        QString shown = "shown:";
        for (const Layer *each : canvas()->layerList(0))
            shown += each->isVisible() ? QString(" %1").arg(each->opacity()) : QString(" -");
        return (lines << shown).join(", ");
    }
};

using Command = std::function<void(Animation &)>;

} // namespace

// Lets QTest store a Command in a data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Command)

class FrameCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // The constructor has already opened the panel once. Opening it again must set the flag back
    // without adding a fifth frame.
    void openingMakesTheFirstFrameOnce()
    {
        Animation work;
        QVERIFY(work->draftFolder()->autoDrawData()->gifmakeopen());
        work.panel().closeAnimation();
        QVERIFY(!work->draftFolder()->autoDrawData()->gifmakeopen());
        work.panel().openAnimation();
        QCOMPARE(work.state(), "*1: 1 0.5 1, 2: 1 - -, 3: - 0.5 -, 4: - - 1, shown: 1 0.5 1");
    }

    void commandsAndTheirUndo_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("after");
        const auto row = [](const char *name, int selected, const Command &command, const char *after) {
            QTest::newRow(name) << selected << command << after;
        };

        // The new frame takes the next free id, 5, goes right behind the selected frame 3, copies
        // what that one shows and becomes selected.
        row(
            "add", 3, [](Animation &work) { work.panel().addFrame(); },
            "1: 1 0.5 1, 2: 1 - -, 3: - 0.5 -, *5: - 0.5 -, 4: - - 1, shown: - 0.5 -");
        // The selection falls back to the frame before the deleted one, here from 3 to 2. The next
        // row has no frame before it, so there the one after is selected.
        row(
            "delete", 3, [](Animation &work) { work.panel().deleteSelectedFrame(); },
            "1: 1 0.5 1, *2: 1 - -, 4: - - 1, shown: 1 - -");
        row(
            "delete the first", 1, [](Animation &work) { work.panel().deleteSelectedFrame(); },
            "*2: 1 - -, 3: - 0.5 -, 4: - - 1, shown: 1 - -");
        // Id 99 matches no frame and is skipped. Frame 3 was selected and survives, yet the
        // selection goes to frame 1, the one before the first deleted frame.
        row(
            "delete several", 3,
            [](Animation &work) {
                work.panel().deleteFrames({2, 99, 4});
            },
            "*1: 1 0.5 1, 3: - 0.5 -, shown: 1 0.5 1");
        // Nothing stands before the deleted frames, so the first remaining one, 3, is selected
        // instead of the surviving 4.
        row(
            "delete several from the first", 4,
            [](Animation &work) {
                work.panel().deleteFrames({1, 2});
            },
            "*3: - 0.5 -, 4: - - 1, shown: - 0.5 -");
        // With no frames left, the layers stay as frame 2 last showed them.
        row(
            "delete all", 2, [](Animation &work) { work.panel().deleteAllFrames(); }, "shown: 1 - -");
        // moveFrame() takes positions from 0, not ids, and the second is where the frame ends up:
        // 1, 2, 3, 4 becomes 2, 3, 1, 4.
        row(
            "move right", 1, [](Animation &work) { work.panel().moveFrame(0, 2); },
            "2: 1 - -, 3: - 0.5 -, *1: 1 0.5 1, 4: - - 1, shown: 1 0.5 1");
        // Frame 4 moves from position 3 to position 1, and the selection stays with frame 1, which
        // did not move.
        row(
            "move left", 1, [](Animation &work) { work.panel().moveFrame(3, 1); },
            "*1: 1 0.5 1, 4: - - 1, 2: 1 - -, 3: - 0.5 -, shown: 1 0.5 1");
        row(
            "paste", 2,
            [](Animation &work) {
                // The copies follow the order of the clipboard, not of the timeline: 4 becomes 5
                // and 3 becomes 6, while 99 yields nothing. The last copy ends up selected.
                work->setFrameClipboard({4, 99, 3});
                work->copyFrames(0, 2, nullptr, false, true);
                // A redo must not paste this.
                work->setFrameClipboard({1});
            },
            "1: 1 0.5 1, 2: 1 - -, 5 no paper: - - 1, *6 no paper: - 0.5 -, 3: - 0.5 -, 4: - - 1, shown: - 0.5 -");
        // The middle layer is hidden while frame 4 is selected, and its new frame 6 shows it at 1.
        // Frame 3, made while the layer was in view, has 0.5. The selection does not move.
        row(
            "frames from layers", 4, [](Animation &work) { work.panel().addFramesFromLayers(); },
            "1: 1 0.5 1, 2: 1 - -, 3: - 0.5 -, *4: - - 1, 5: 1 - -, 6: - 1 -, 7: - - 1, shown: - - 1");
        // Frames 1 and 3 already show the layer and keep its 0.5; frames 2 and 4 gain it at 1.
        row(
            "show a layer everywhere", 2,
            [](Animation &work) { work->setLayerVisibleInAllFrames(0, work.layer(1)->id(), true, true); },
            "1: 1 0.5 1, *2: 1 1 -, 3: - 0.5 -, 4: - 1 1, shown: 1 1 -");
        row(
            "hide a layer everywhere", 3,
            [](Animation &work) { work->setLayerVisibleInAllFrames(0, work.layer(1)->id(), false, true); },
            "1: 1 - 1, 2: 1 - -, *3: - - -, 4: - - 1, shown: - - -");
        // The new layer is visible in the selected frame only; the others get it hidden, so their
        // pictures do not change.
        row(
            "add a layer", 2, [](Animation &work) { work->addLayer(work->userCommand(0)); },
            "1: 1 0.5 1 -, *2: 1 - - 1, 3: - 0.5 - -, 4: - - 1 -, shown: 1 - - 1");
        // Frame 3 showed nothing but the deleted layer, and still stays as an empty frame.
        row(
            "delete a layer", 3, [](Animation &work) { work->deleteLayer(work->userCommand(0), work.layer(1)); },
            "1: 1 1, 2: 1 -, *3: - -, 4: - 1, shown: - -");
    }

    void commandsAndTheirUndo()
    {
        QFETCH(int, selected);
        QFETCH(Command, command);
        QFETCH(QString, after);
        Animation work;
        work.panel().selectFrame(selected);
        const QString before = work.state();

        command(work);
        QCOMPARE(work.state(), after);
        // The second round shows that a redo leaves the history fit for another undo, with the
        // same ids and the same selection.
        for (int round = 0; round < 2; ++round) {
            work.settle();
            work->undo(0, true, false);
            QCOMPARE(work.state(), before);
            work->redo(0, true, false);
            QCOMPARE(work.state(), after);
        }
    }

    // Covers empty and unknown ids, a move onto the same position and a move to position 4, one
    // past the last of four frames. An unchanged sequence number shows that no empty undo step was
    // left behind.
    void commandsWithNothingToDoRecordNothing()
    {
        Animation work;
        const QString before = work.state();
        const int sequence = work->history()->lastSequence();
        ToastSpy toasts;
        work->setFrameClipboard({});
        work->copyFrames(0, 1, nullptr, true, true);
        work->setFrameClipboard({99});
        work->copyFrames(0, 1, nullptr, true, true);
        work->deleteFrame(0, 99, true);
        work.panel().deleteFrames({99});
        work.panel().moveFrame(2, 2);
        work.panel().moveFrame(0, 4);
        work.panel().selectFrame(99);
        QCOMPARE(work.state(), before);
        QCOMPARE(work->history()->lastSequence(), sequence);
        // The two clipboard calls may give one "copied" toast between them, but "pasted" must not
        // appear, as neither paste finds a frame. The valid paste below gives both.
        QCOMPARE(toasts.take(), QStringList("已复制"));

        work->setFrameClipboard({1});
        work->copyFrames(0, 1, nullptr, true, true);
        QCOMPARE(toasts.take(), QStringList({"已复制", "已粘贴"}));
    }

    // The added frame 5 starts as a copy of frame 1 and is then changed. One undo and redo must
    // bring it back with those changes, not as the plain copy.
    void aRedoneFrameIsAsLastSeen()
    {
        Animation work;
        work.panel().addFrame();
        work->setLayerHidden(work->userCommand(0), work.layer(0), true);
        work->setLayerHidden(work->userCommand(0), work.layer(1), true);
        work->setBackgroundHidden(work->userCommand(0), true);
        const QString lastSeen = work.state();
        QVERIFY(lastSeen.contains("*5 no paper: - - 1"));
        // A hidden layer is kept in two ways: the opaque one has no entry at all, while the half
        // transparent one keeps an entry that remembers its 0.5.
        const AnimationFrames::Visibility &states = work.frames().findFrame(5)->allvislayersinfo();
        QVERIFY(!states.contains(work.layer(0)->id()));
        QCOMPARE(states.at(work.layer(1)->id()).opacity(), 0.5f);

        work->undo(0, true, false);
        work->redo(0, true, false);
        QCOMPARE(work.state(), lastSeen);
    }

    void framesSurviveARecovery()
    {
        QString dataPath;
        QStringList expected;
        {
            // The inner scope destroys the canvas before its draft is opened again. The work is
            // not closed first, because closing a never saved work removes the draft.
            Animation work;
            dataPath = work.dataPath();
            work->setFrameClipboard({3, 4});
            work->copyFrames(0, 1, nullptr, true, true);
            work->setLayerHidden(work->userCommand(0), work.layer(0), false);
            work.panel().moveFrame(0, 3);
            work.panel().deleteFrames({5, 3});
            work.panel().addFrame();
            // Two undos take back the added frame and the deletion, and the redo repeats only the
            // deletion. The next command thus runs while a step is still undone, and recovery must
            // not bring that frame back.
            work->undo(0, true, false);
            work->undo(0, true, false);
            work->redo(0, true, false);
            work->setLayerVisibleInAllFrames(0, work.layer(1)->id(), true, true);
            expected = describeFrames(work) + describeLayers(work);
        }
        const ShownCanvas recovered(ShownCanvas::openDraft(dataPath));
        QCOMPARE(describeFrames(recovered) + describeLayers(recovered), expected);
    }

    // Selecting a frame is no undo step of its own: a single undo has to return to frame 3 and
    // also restore the opacity from 0.25 to 0.5.
    void undoGoesToTheFrameOfItsAction()
    {
        Animation work;
        work.panel().selectFrame(3);
        const QString before = work.state();
        work->setLayerOpacity(work->userCommand(0), work.layer(1), 0.25f, true);
        work.panel().selectFrame(1);
        work->undo(0, true, false);
        QCOMPARE(work.state(), before);
    }

    void preview_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("loops");
        QTest::addColumn<QList<int>>("shown");
        // A loop ends on reaching the last frame, so the partial run 3, 4 counts as one. Starting
        // on the last frame does not count, and a full round follows it.
        QTest::newRow("from the middle") << 3 << 1 << QList<int>{3, 4};
        QTest::newRow("from the last frame") << 4 << 1 << QList<int>{4, 1, 2, 3, 4};
        QTest::newRow("twice") << 3 << 2 << QList<int>{3, 4, 1, 2, 3, 4};
    }

    void preview()
    {
        QFETCH(int, selected);
        QFETCH(int, loops);
        Animation work;
        work.panel().selectFrame(selected);
        work.frames().setFrameRate(200);
        work->setGifLoopCount(loops);
        // A count of 0 must leave the earlier value in place, or the row with two loops would stop
        // matching.
        work->setGifLoopCount(0);
        const QStringList layers = describeLayers(work);
        QList<int> shown;
        // Notes the frames as they are drawn, and checks that the preview leaves the layers
        // themselves alone.
        connect(work.canvas(), &CoreFunctionWidget::notifyGifMakeViewDataSetChanged, [&] {
            if (const GifFrameData *frame = work->scene()->frame) {
                shown.append(frame->id());
                QCOMPARE(describeLayers(work), layers);
            }
        });

        int finished = 0;
        work.panel().startPreview([&] { ++finished; });
        // A second start during a preview is ignored along with its callback, so finished must end
        // at 1, not 10 or 11.
        work.panel().startPreview([&] { finished += 10; });
        QTRY_VERIFY_WITH_TIMEOUT(finished > 0, TimeoutMs);
        QCOMPARE(finished, 1);
        QTEST(shown, "shown");
        QVERIFY(!work->scene()->frame && !work.frames().isPreviewing());
        // The preview ends with its last frame selected, whichever frame it started from.
        QVERIFY(work.state().endsWith("*4: - - 1, shown: - - 1"));
    }

    void aPreviewCanBeStoppedOrLoseItsFrames()
    {
        Animation work;
        work.frames().setFrameRate(200);
        // Far too many loops to end within the timeout: 40000 frames at 5 ms take about 200
        // seconds. The preview can therefore only end by being stopped or by losing its frames.
        work->setGifLoopCount(10000);
        bool finished = false;
        work.panel().startPreview([&] { finished = true; });
        work.panel().stopPreview();
        QTRY_VERIFY_WITH_TIMEOUT(!work->scene()->frame, TimeoutMs);
        // Stopping does not call the callback, whereas running out of frames, as below, does.
        QVERIFY(!finished);

        work.panel().startPreview([&] { finished = true; });
        work.panel().deleteAllFrames();
        work->repaint();
        QTRY_VERIFY_WITH_TIMEOUT(finished, TimeoutMs);
        work.panel().startPreview({});
        QVERIFY(!work.frames().isPreviewing());
    }

    // The division truncates, so 1000 / 24 gives 41. Rates of zero and below count as one frame
    // per second, which also avoids dividing by zero.
    void previewIntervals()
    {
        QCOMPARE(FramePreview::intervalMs(10), 100);
        QCOMPARE(FramePreview::intervalMs(24), 41);
        QCOMPARE(FramePreview::intervalMs(0), 1000);
        QCOMPARE(FramePreview::intervalMs(-3), 1000);
    }
};

MORVATELLE_TEST_MAIN(FrameCommandsTest)
#include "tst_framecommands.moc"
