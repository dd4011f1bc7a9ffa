/*
 * Checks that a work can be rebuilt from its recorded actions, both when a canvas is lost before
 * saving and when a saved work is replayed. The tests paint by script or by seeded random
 * commands, take the state as text with stateOf(), drop the canvas, reopen its draft and compare
 * the two texts. Several then undo on the recovered canvas to show that its history came back as
 * well. Colour, brush and stabilizer are set through static calls and not per canvas, so what one
 * step sets is still there for the next.
 */
#include "engine/canvas/ReplayManager.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/FrameRules.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/TextUtils.h"
#include "tests/support/Messages.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>

namespace {

constexpr QSize kCanvasSize{120, 80};
// An upper bound, not a delay: the QTRY macros return as soon as their condition holds.
constexpr int kTimeoutMs = 120000;

/// Everything that a replay has to bring back. Which frame is selected is not recorded, so every frame is looked at.
QStringList stateOf(CanvasDriver &canvas)
{
    QStringList state{QString::asprintf("paper %x %d", canvas->backgroundColor(), canvas->isBackgroundHidden())};
    const GifAllFrameData &frames = canvas->animationFrames()->frames();
    for (const GifFrameData &frame : frames.datas()) {
        state << QString::asprintf("frame %d paper %d", frame.id(), frame.bgvisible());
        // Going through the layer list gives a fixed order, which a protobuf map does not have.
        // Entries that needsFrameEntry() does not ask for are left out and so compare equal to
        // missing ones.
        for (const Layer *layer : canvas->layerList(0)) {
            const auto shown = frame.allvislayersinfo().find(layer->id());
            if (shown != frame.allvislayersinfo().end()
                && needsFrameEntry(shown->second.visible(), shown->second.opacity()))
                state.last() += QString(" %1 { %2 }").arg(layer->info().layerno()).arg(textOf(shown->second));
        }
    }
    for (Layer *layer : canvas->layerList(0)) {
        LayerInfo info = layer->info();
        // With frames, visibility and opacity of a layer follow the selected frame, which may be
        // another after recovery. The frame lines above already hold these values, so they are
        // cleared here.
        if (!frames.datas().empty()) {
            info.clear_visible();
            info.clear_opacity();
        }
        // The hash stands for the pixels, which keeps the text short while a mismatch still shows
        // the layer it belongs to.
        state << textOf(info) + ' '
                     + QCryptographicHash::hash(canvas.layerPixels(layer), QCryptographicHash::Md5).toHex();
    }
    return state;
}

void undo(CanvasDriver &canvas)
{
    canvas->undo(0, true, false);
    canvas.settle();
}

void redo(CanvasDriver &canvas)
{
    canvas->redo(0, true, false);
    canvas.settle();
}

// Sets the type back to NORMAL afterwards, so that strokes which choose no type, such as those of
// mouseStroke(), are not drawn with this one.
void draw(CanvasDriver &canvas, DrawLine::LineType type, const QVector<QPointF> &points)
{
    canvas->setBrushType(type);
    canvas.penStroke(points, 0.7);
    canvas->setBrushType(DrawLine::NORMAL);
}

// MergeFrom() overwrites the fields named in the text and keeps the rest of the brush as it was.
// With dynamic values set, a recovered stroke matches only if its variations are repeated exactly.
void useJitteringBrush()
{
    CanvasDriver::brush().MergeFrom(fromText<Brush>("smallWidth: 3 dynamicWidth: 0.6 dynamicAlpha: 0.3 dynamicSpa: 0.1 "
                                                    "dynamicRot: 90 roundness: 0.6 hardness: 0.4 useTexOffset: true"));
}

// The last point lies left of the canvas at x = -15, and the moved copies below reach further out,
// so strokes cut off by the edge are covered too.
const QPolygonF kLoop({{10, 10}, {60, 14}, {105, 30}, {90, 70}, {40, 62}, {22, 35}, {-15, 50}});

void paintEveryKindOfStroke(CanvasDriver &canvas)
{
    draw(canvas, DrawLine::RECTANGLE, {{20, 20}, {50, 30}, {100, 60}});
    CanvasDriver::setColor(0xFF2080C0);
    // The fill starts between the first and last points of the rectangle just drawn, (20, 20) and
    // (100, 60), so the order of the two calls matters.
    canvas.bucketFill({60, 40});
    useJitteringBrush();
    CanvasDriver::setColor(0xFFC04020);
    draw(canvas, DrawLine::NORMAL, kLoop);
    // A stroke of one point, which has no direction or length to work with.
    draw(canvas, DrawLine::NORMAL, {QPointF(110, 8)});
    draw(canvas, DrawLine::LINE, {{5, 75}, {115, 5}});
    CanvasDriver::setColor(0xFF20A040);
    draw(canvas, DrawLine::ELLIPSE, {{30, 5}, {90, 75}});
    draw(canvas, DrawLine::SALIXLEAF, kLoop.translated(30, 20));
    draw(canvas, DrawLine::SALIXLEAF_SOLID, kLoop.translated(-60, 40));
    CoreFunctionWidget::setStabilizerLevel(2);
    canvas.mouseStroke(kLoop.translated(5, -5));
    // The eraser, the colour and the stabilizer level stay set when this returns, so a test that
    // goes on has to allow for that.
    CanvasDriver::brush().set_eraser(true);
    canvas.mouseStroke(kLoop.translated(15, 5));
}

/// Gives random commands, as a restless user would.
class Session
{
public:
    // The seed fixes the whole session, because each choice comes from the one generator in the
    // order of the calls. Adding or moving a draw changes what follows it for a given seed. The
    // canvas is held by reference and has to outlive the session.
    Session(CanvasDriver &canvas, quint32 seed, bool withFrames)
        : m_canvas(canvas)
        , m_random(seed)
        , m_withFrames(withFrames)
    {
        useJitteringBrush();
    }

    void run(int commands)
    {
        for (int count = 0; count < commands; ++count) {
            // Read anew for each command, since the one before may have added or deleted layers
            // and a kept pointer could dangle. One layer at least has to exist.
            const std::vector<Layer *> layers = m_canvas->layerList(0);
            m_canvas->setActiveLayer(0, layers[size_t(below(int(layers.size())))]);
            // 0 to 2 paint, 3 and 4 step through the history, 5 to 9 change layers and 10 to 12
            // change frames. Without frames the limit of 10 cuts off the last group.
            const int choice = below(m_withFrames ? 13 : 10);
            if (choice < 3)
                paint();
            else if (choice < 5)
                stepHistory();
            else if (choice < 10)
                changeLayers(m_canvas->activeLayer(0), int(layers.size()));
            else
                changeFrames();
            m_canvas.settle();
        }
    }

private:
    // Gives 0 to limit - 1.
    int below(int limit) { return m_random.bounded(limit); }
    // Braces make x be drawn before y. With parentheses the compiler could choose the order, and a
    // seed could then mean different sessions.
    QPointF anyPoint() { return QPointF{qreal(below(kCanvasSize.width())), qreal(below(kCanvasSize.height()))}; }
    // Sets the alpha byte, so that colours are opaque.
    QRgb anyColor() { return m_random.generate() | 0xFF000000; }

    void paint()
    {
        CanvasDriver::setColor(anyColor());
        CoreFunctionWidget::setBucketSampleAllLayers(below(2));
        if (below(5) == 0) {
            m_canvas.bucketFill(anyPoint());
            return;
        }
        const QPolygonF points({anyPoint(), anyPoint(), anyPoint()});
        // The added 1 lets SALIXLEAF itself come up, as below() leaves out its limit.
        draw(m_canvas, DrawLine::LineType(below(DrawLine::SALIXLEAF + 1)), points);
    }

    void stepHistory()
    {
        // One to three undos are followed by at most as many redos. After two undos, below(3)
        // gives 0, 1 or 2; with fewer redos than undos the session goes on with undone actions in
        // its history.
        const int undos = 1 + below(3);
        for (int count = 0; count < undos; ++count)
            undo(m_canvas);
        for (int count = below(undos + 1); count > 0; --count)
            redo(m_canvas);
    }

    void changeLayers(Layer *layer, int layerCount)
    {
        const CommandContext user = m_canvas->userCommand(0);
        // Adding has two of the fifteen chances while deleting and merging have one each, which
        // keeps sessions supplied with layers.
        switch (below(15)) {
        case 0:
        case 1:
            return m_canvas->addLayer(user);
        case 2:
            m_canvas->copyLayer(user, layer);
            return;
        case 3:
            return m_canvas->deleteLayer(user, layer);
        case 4:
            m_canvas->mergeLayerDown(user, layer);
            return;
        case 5: {
            // Drawn in a statement of its own, because the order in which two arguments are
            // evaluated is not fixed.
            const int from = below(layerCount);
            return m_canvas->reorderLayer(user, from, below(layerCount));
        }
        case 6:
            return m_canvas->setLayerClipMask(user, layer, layer->info().clipmasktype() == LayerInfo::Mask_NONE);
        case 7: {
            // Works like dragging a slider: the new value, from 0.1 to 0.9, is applied without a
            // record, then committed as one action that is given the opacity from before.
            const float before = layer->opacity();
            m_canvas->setLayerOpacity(user.unrecorded(), layer, float(1 + below(9)) / 10, false);
            return m_canvas->commitLayerOpacity(user, layer, before);
        }
        case 8:
            // The generated ARRAYSIZE constant is one above the highest enum value, so the last
            // mode can come up too.
            return m_canvas->setLayerBlendMode(user, layer, below(LayerInfo::BlendMode_ARRAYSIZE));
        case 9:
            return m_canvas->setLayerLockAlpha(user, layer, below(2));
        case 10:
            // Passing the visibility as the new hidden state flips it.
            return m_canvas->setLayerHidden(user, layer, layer->isVisible());
        case 11:
            // The name has a character outside ASCII, so recovery also has to keep its UTF-8
            // bytes.
            return m_canvas->renameLayer(user, layer->id(), "层" + std::to_string(below(100)));
        case 12:
            return m_canvas->clearLayer(user, layer);
        case 13:
            return m_canvas->setBackgroundColor(user, anyColor());
        default:
            return m_canvas->setBackgroundHidden(user, !m_canvas->isBackgroundHidden());
        }
    }

    void changeFrames()
    {
        const GifAllFrameData &frames = m_canvas->animationFrames()->frames();
        const int count = frames.datas_size();
        const bool paper = !m_canvas->isBackgroundHidden();
        // The choices below need a pair of neighbouring frames, so with fewer than two a frame is
        // added instead.
        if (count < 2)
            return m_canvas->addFrame(0, -1, -1, nullptr, paper, true);

        // At most count - 2, so that index + 1 is still a frame: with three frames it is 0 or 1.
        // The ids are copied because the commands change the list that frames refers to.
        const int index = below(count - 1);
        const QList<int> neighbours{frames.datas(index).id(), frames.datas(index + 1).id()};
        m_canvas->selectFrame(frames.datas(below(count)).id());
        switch (below(7)) {
        case 0:
            return m_canvas->addFrame(0, -1, -1, nullptr, paper, true);
        case 1:
            return m_canvas->deleteFrame(0, m_canvas->selectedFrameId(), true);
        case 2:
            // With two frames in all this removes both, and the next call starts again by adding
            // one.
            return m_canvas->deleteFrames(0, -1, neighbours, true);
        case 3:
            return m_canvas->reorderFrame(0, index, below(count), true);
        case 4:
            m_canvas->setFrameClipboard(neighbours);
            return m_canvas->copyFrames(0, m_canvas->selectedFrameId(), nullptr, paper, true);
        case 5:
            return m_canvas->layersToFrames(0, m_canvas->selectedFrameId(), nullptr, true);
        default:
            // 1 and 2 both count as true, so the layer is shown about twice as often as it is
            // hidden.
            return m_canvas->setLayerVisibleInAllFrames(0, m_canvas->activeLayer(0)->id(), below(3), true);
        }
    }

    CanvasDriver &m_canvas;
    QRandomGenerator m_random;
    bool m_withFrames;
};

using Canvas = std::unique_ptr<ShownCanvas>;

/// Drops the canvas without saving, and opens what its auto-save left.
void recover(Canvas &canvas, bool fromActionsAlone = true)
{
    // The order matters: the path is read while the canvas still exists, and the old canvas is
    // gone before the same draft is opened again.
    const QString path = canvas->dataPath();
    canvas.reset();
    WorkCreateParams params = ShownCanvas::openDraft(path);
    // Without the stored layers and frames, the state has to come from replaying the actions. Left
    // in place, they could hide an action that replays wrongly.
    if (fromActionsAlone) {
        params.draftFolder->autoDrawData()->clear_mplayers();
        params.draftFolder->autoDrawData()->clear_gifallframedata();
    }
    canvas = std::make_unique<ShownCanvas>(std::move(params));
}

void save(CanvasDriver &canvas)
{
    // Fresh names keep one save from meeting another in the shared temporary folder. A failed
    // QVERIFY marks the test as failed but returns only from this function, so the caller goes on.
    QVERIFY(canvas->saveToFile(QDir::temp().filePath(newUuidKey()), newUuidKey()));
}

// Entries of two recorders are different objects even when they hold the same action, so their
// texts are compared.
QStringList textsOf(const HistoryEntries &entries)
{
    QStringList texts;
    for (const HistoryEntryPtr &entry : entries)
        texts << textOf(entry->action());
    return texts;
}

} // namespace

class ReplayTest : public QObject
{
    Q_OBJECT

private slots:
    void recoveryRepaintsEveryKindOfStroke()
    {
        Canvas canvas = std::make_unique<ShownCanvas>(kCanvasSize);
        paintEveryKindOfStroke(*canvas);
        const QStringList painted = stateOf(*canvas);
        const QStringList journal = textsOf((*canvas)->history()->journalEntries());
        // Makes sure that the strokes were really filed. Otherwise two empty journals would
        // compare equal below.
        QCOMPARE(journal.size(), 11);

        // The painter's present tools have no say in it.
        CanvasDriver::resetTools();
        recover(canvas);
        QCOMPARE(stateOf(*canvas), painted);
        QCOMPARE(textsOf((*canvas)->history()->journalEntries()), journal);
        (*canvas)->snapshotImage(1, true).save(TestEnvironment::artifactPath("recovered-strokes.png"));
    }

    void recoveryRebuildsWorkAndHistory_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<bool>("withFrames");
        QTest::addColumn<bool>("savedHalfway");
        QTest::addColumn<int>("historyLimit");
        // Set the variable to search wider than the usual run has time for.
        for (int seed = 1; seed <= qMax(1, qEnvironmentVariableIntValue("MORVATELLE_TEST_SEEDS")); ++seed) {
            QTest::addRow("layers %d", seed) << seed << false << false << 150;
            QTest::addRow("frames %d", seed) << seed << true << false << 150;
            // The offset gives this row another session than the rows above: for seed 1 it runs
            // with 1001.
            QTest::addRow("on top of a save %d", seed) << seed + 1000 << true << true << 150;
            QTest::addRow("trimmed history %d", seed) << seed + 2000 << true << false << 6;
        }
    }

    void recoveryRebuildsWorkAndHistory()
    {
        QFETCH(int, seed);
        QFETCH(bool, withFrames);
        QFETCH(bool, savedHalfway);
        QFETCH(int, historyLimit);
        Canvas canvas = std::make_unique<ShownCanvas>(kCanvasSize);
        (*canvas)->history()->limits.entries = size_t(historyLimit);
        {
            // The session refers to the canvas, so it has to end before recover() puts a new one
            // in its place.
            Session session(*canvas, quint32(seed), withFrames);
            session.run(50);
            if (savedHalfway)
                save(*canvas);
            // The generator goes on from where it stopped, so these are fifty new commands and not
            // the first fifty again.
            session.run(50);
        }
        const QStringList finished = stateOf(*canvas);
        // Taken before the canvas is dropped. Recovery has to bring back this number, and the loop
        // below needs just as many undos to reach the bottom of the history.
        const size_t undoable = (*canvas)->history()->memberHistory(0).undoList.size();
        // Trimming drops the undone commands, and with them the traces they left in frames.
        const bool fromActionsAlone = (*canvas)->draftFolder()->autoDrawData()->allactions().empty();
        recover(canvas, fromActionsAlone);
        QCOMPARE(stateOf(*canvas), finished);
        QCOMPARE((*canvas)->history()->memberHistory(0).undoList.size(), undoable);

        // The rebuilt history works, and what it records can be recovered again.
        for (size_t count = 0; count < undoable; ++count)
            undo(*canvas);
        QVERIFY((*canvas)->history()->memberHistory(0).undoList.empty());
        const QStringList undone = stateOf(*canvas);
        // The undos were recorded as markers by the rebuilt history, so this second recovery has
        // to replay those as well.
        recover(canvas, fromActionsAlone);
        QCOMPARE(stateOf(*canvas), undone);
    }

    void recoveryKeepsWhatNoActionRecords()
    {
        Canvas canvas = std::make_unique<ShownCanvas>(kCanvasSize);
        for (int frame = 0; frame < 2; ++frame)
            (*canvas)->addFrame(0, -1, -1, nullptr, true, true);
        (*canvas)->setLayerHidden((*canvas)->userCommand(0), (*canvas)->activeLayer(0), true);
        (*canvas)->setLayerLocked((*canvas)->activeLayer(0), true);
        (*canvas)->animationFrames()->updateCoverPos();
        (*canvas)->selectFrame(1);
        (*canvas)->queueAutoSave();

        // False keeps the stored layers and frames, since the lock, the cover and the selected
        // frame have no action to come back from.
        recover(canvas, false);
        QCOMPARE((*canvas)->selectedFrameId(), 1);
        QCOMPARE((*canvas)->animationFrames()->frames().coverpos(), 1);
        // The layer was hidden before frame 1 was selected and is visible here, so the hiding
        // belongs to the frame that was selected at that time.
        QVERIFY((*canvas)->activeLayer(0)->isLocked() && (*canvas)->activeLayer(0)->isVisible());
    }

    void committedActionsReachTheirFrames()
    {
        Canvas canvas = std::make_unique<ShownCanvas>(kCanvasSize);
        (*canvas)->history()->limits.entries = 1;
        (*canvas)->addFrame(0, -1, -1, nullptr, true, true);
        (*canvas)->setBackgroundHidden((*canvas)->userCommand(0), true);
        draw(*canvas, DrawLine::NORMAL, kLoop);
        draw(*canvas, DrawLine::LINE, kLoop);
        // With a limit of one, only the last stroke is still in the journal and what came before
        // is committed. The recovery below therefore has to replay committed actions into the
        // frame they were made in.
        QCOMPARE((*canvas)->history()->journalEntries().size(), size_t(1));
        const QStringList finished = stateOf(*canvas);
        recover(canvas);
        QCOMPARE(stateOf(*canvas), finished);
    }

    void undoAfterRecoveryBringsBackTheSavedPaper()
    {
        Canvas canvas = std::make_unique<ShownCanvas>(kCanvasSize);
        (*canvas)->setBackgroundColor((*canvas)->userCommand(0), 0xFF112233);
        // The save falls between the two colours, so that after recovery the second one is an
        // action on top of a saved work that has the first. One undo must lead back to the first.
        save(*canvas);
        (*canvas)->setBackgroundColor((*canvas)->userCommand(0), 0xFF445566);
        recover(canvas);
        QCOMPARE((*canvas)->backgroundColor(), 0xFF445566);
        undo(*canvas);
        QCOMPARE((*canvas)->backgroundColor(), 0xFF112233);
    }

    void actionsThatCannotBeAppliedAreHarmlessAndKept()
    {
        Canvas canvas = std::make_unique<ShownCanvas>(kCanvasSize);
        draw(*canvas, DrawLine::NORMAL, kLoop);
        const QStringList painted = stateOf(*canvas);
        const std::string layer = "layerId: '" + (*canvas)->activeLayer(0)->id() + "' ";
        // The pen id comes from the real stroke, so that the broken strokes using it are tested on
        // their points and not turned away for an unknown pen.
        const std::string line = layer + "penId: '" + unpackMessage<DrawLine>(canvas->lastAction())->penid() + "' ";
        (*canvas)->draftFolder()->storeBrush("1", fromText<Brush>("width: nan"));
        // Painting alone, strokes are filed bare.
        const auto stroke = [](const std::string &text) { return packMessage(fromText<DrawLine>(text)); };
        // The type stays valid while the single byte set below begins a field without a value, so
        // parsing it fails.
        Any truncated = packMessage(ReorderLayerAction());
        truncated.set_value("\x08");

        // Between them these name things that do not exist, lack points, hold values out of range
        // or cannot be parsed. They are only put on record here; it is the recovery that tries to
        // apply them.
        const Any actions[] = {
            stroke(line),
            stroke(line + "points { x: inf } points { x: 5 } points { x: 9 }"),
            stroke(line + "lineType: 99 points { x: 5 } points { x: 50 y: 50 }"),
            stroke(line + "points { x: -500 pressure: 100 }"),
            stroke(layer + "penId: 'unknown' points { x: 5 y: 5 pressure: 100 }"),
            stroke(layer + "penId: '1' points { x: 5 y: 5 pressure: 100 }"),
            anyFromText<PaintPotAction>(layer + "ver: 3 minX: -9 maxX: 99999 maxY: 99999 newColor: -1"),
            anyFromText<AddLayerAction>("layerId: '../../x' srcLayerId: 'a'"),
            anyFromText<AddLayerAction>(layer + "srcLayerId: 'a'"),
            anyFromText<DeleteLayerAction>(layer),
            anyFromText<DeleteLayerAction>("layerId: 'b'"),
            anyFromText<MergeLayerDownAction>("srcLayerId: 'b' dstLayerId: 'c'"),
            anyFromText<ReorderLayerAction>("srcLayerIndex: 7 dstLayerIndex: -3"),
            anyFromText<ReorderFrameAction>("srcIndex: 7 dstIndex: -3"),
            anyFromText<DeleteFrameAction>("frameId: 9"),
            anyFromText<DeleteFrameActions>("delFrameActs { frameId: 9 }"),
            anyFromText<FilterAction>(layer + "type: GAUSSIAN_BLUR"),
            anyFromText<PlacePhotoAction>(layer + "imagePath: '../info'"),
            anyFromText<PaintMsg>("key: 5 frameId: 5"),
            truncated,
            Any(),
        };
        HistoryRecorder *history = (*canvas)->history();
        for (const Any &action : actions)
            history->recordSkipped(0, (*canvas)->draftFolder(), action);
        // The marker has to meet the last of them, not the stroke.
        undo(*canvas);
        // Taken after the undo, so the marker is part of what has to survive.
        const QStringList journal = textsOf(history->journalEntries());

        recover(canvas);
        QCOMPARE(stateOf(*canvas), painted);
        QCOMPARE(textsOf((*canvas)->history()->journalEntries()), journal);
        // Of the 21 actions one was undone before the recovery, so 20 undos are left that must
        // change nothing. The undo after the loop then reaches the real stroke and takes it away.
        for (size_t count = 1; count < std::size(actions); ++count)
            undo(*canvas);
        QCOMPARE(stateOf(*canvas), painted);
        undo(*canvas);
        QVERIFY(stateOf(*canvas) != painted);
    }

    void savedWorkPlaysPausesAndPlaysAgain()
    {
        ShownCanvas work(kCanvasSize);
        work->addFrame(0, -1, -1, nullptr, true, true);
        paintEveryKindOfStroke(work);
        save(work);

        CoreFunctionWidget copy(ShownCanvas::openDraft(work.dataPath(), true));
        CanvasDriver player(&copy);
        // The spies are in place before the player is shown, so they see the signals from the
        // start.
        QSignalSpy progress(&copy, &CoreFunctionWidget::replayProcessChanged);
        QSignalSpy completed(&copy, &CoreFunctionWidget::replayComplete);
        player.show(ShownCanvas::DefaultWidgetSize);
        ReplayManager *replay = copy.replayManager();
        copy.setReplaySpeed(8);
        // 5 * 100 / 12 is 41 in whole numbers, the percentage after five of twelve actions: the
        // added frame and the eleven that the painting leaves in the journal of a new canvas. The
        // test of completed keeps later runs from pausing at the same place.
        connect(replay, &ReplayManager::onReplayFrame, this, [&](int percent) {
            if (completed.isEmpty() && percent == 5 * 100 / 12)
                copy.pauseReplay();
        });
        QTRY_VERIFY_WITH_TIMEOUT(replay->state() == ReplayState::Paused, kTimeoutMs);
        QCOMPARE(replay->position(), 5);

        int callbacks = 0;
        // Added while paused and before the first run ends. The count of 1 after two runs shows
        // that a callback is used up by the first completion.
        replay->addCompletionCallback([&] { ++callbacks; });
        // The first round goes on from action 5, and the second starts over because the replay had
        // ended. That makes 12 progress signals after one round, the 5 before the pause included,
        // and 24 after two.
        for (const int run : {1, 2}) {
            copy.resumeReplay();
            QTRY_COMPARE_WITH_TIMEOUT(completed.size(), run, kTimeoutMs);
            QCOMPARE(stateOf(player), stateOf(work));
            QCOMPARE(progress.size(), 12 * run);
            QCOMPARE(progress.last().first().toInt(), 100);
        }
        QCOMPARE(callbacks, 1);
        // The budget that belongs to speed 8 in the table of speedSetsThePacing().
        QCOMPARE(replay->pacing().dabBudget, 32);
        QVERIFY(copy.history()->journalEntries().empty());

        // Closing in the middle of a stroke.
        copy.resumeReplay();
        // By now completed is not empty, so the first handler stays quiet and this one does the
        // pausing. The test then ends with the replay still at action 5, and the widgets are
        // destroyed in that state.
        connect(replay, &ReplayManager::onReplayFrame, this, [&] {
            if (replay->position() == 5)
                copy.pauseReplay();
        });
        QTRY_VERIFY_WITH_TIMEOUT(replay->state() == ReplayState::Paused, kTimeoutMs);
    }

    void speedSetsThePacing()
    {
        // The pacing depends on the speed alone, so the null pointers are enough here.
        ReplayManager replay(nullptr, nullptr, {});
        // The columns are speed, interval, dab budget and repaint period. The interval is 15
        // divided by the speed and rounded: 15 / 4 = 3.75 gives 4, 15 / 32 gives 0. The budget is
        // four times the speed, and the period a quarter of it but at least 1. Speed 0 gives the
        // same pacing as 1.
        const QList<int> table[] = {{1, 15, 4, 1},  {2, 8, 8, 1},    {4, 4, 16, 1}, {8, 2, 32, 2},
                                    {16, 1, 64, 4}, {32, 0, 128, 8}, {0, 15, 4, 1}};
        for (const QList<int> &row : table) {
            replay.setSpeed(row[0]);
            const ReplayManager::Pacing &pacing = replay.pacing();
            QCOMPARE(QList({row[0], pacing.intervalMs, pacing.dabBudget, pacing.repaintPeriod}), row);
        }
        replay.setSpeed(8);
        // Speed 8 has a period of 2, so every second call is let through. Each call moves the
        // count on, so their order matters.
        QVERIFY(!replay.admitRepaint() && replay.admitRepaint() && !replay.admitRepaint());
    }
};

MORVATELLE_TEST_MAIN(ReplayTest)
#include "tst_replay.moc"
