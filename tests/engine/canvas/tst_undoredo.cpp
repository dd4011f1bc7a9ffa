/*
 * Drives a small canvas through strokes, layer commands, undo and redo and compares
 * describeLayers() snapshots, so that each step has to restore a state seen before. RandomPainter
 * supplies long mixed sequences from a seed, while the other tests set up one case each by hand.
 * Several of them reach into the history's cache folder, or hold up its writer, to see what undo
 * does when pixels are late, damaged or gone. In those cases undo and redo may still return true,
 * so the tests also look at the layers and at the history lists.
 */
#include "engine/history/HistoryRecorder.h"
#include "engine/history/PaintDataHelper.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/FileUtils.h"
#include "tests/support/ClipNotation.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToastSpy.h"
#include "tests/support/WorkState.h"

#include <QDir>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>

namespace {

// The fixed points in the tests lie inside it, down to the stroke that starts at y 50 and dips to
// 55. A smaller canvas would cut them off.
constexpr QSize SmallCanvas(96, 64);

// For walks through the history, which take the steps as functions.
void undo(CanvasDriver &work)
{
    // A failure leaves this helper but not its caller, which is why the walks ask
    // currentTestFailed(). With nothing left to undo the call still returns true, so a walk may
    // run past the end.
    QVERIFY(work.undo());
}

void redo(CanvasDriver &work)
{
    QVERIFY(work.redo());
}

MemberHistory &history(const CanvasDriver &work)
{
    return work->history()->memberHistory(0);
}

// With the default y the points are (10, 20), (40, 25) and (80, 20). Tests that need a second
// stroke at another height pass their own y.
void stroke(CanvasDriver &work, int y = 20)
{
    work.penStroke(QPolygonF({QPointF(10, y), QPointF(40, y + 5), QPointF(80, y)}));
}

/// A stroke on the bottom layer, then a new layer above it: an empty one for "add", else a copy.
void strokeAndAddLayer(CanvasDriver &work, const CommandContext &user, const QString &command)
{
    stroke(work);
    // "delete" and "merge" take the copy as well, so the layer they go on to remove has the
    // stroke's pixels in it.
    if (command == "add")
        work->addLayer(user);
    else
        work->copyLayer(user, work->activeLayer(0));
}

ClipRoles clipRoles(const CanvasDriver &work)
{
    ClipRoles roles;
    for (const Layer *layer : work->layerList(0))
        roles.push_back({layer->id(), layer->clipMaskType(), layer->clipMaskGroupId()});
    return roles;
}

/// Keeps the cache writer busy for as long as it lives.
class StalledCacheWriter
{
public:
    explicit StalledCacheWriter(const CanvasDriver &work)
    {
        // The job waits on a semaphore that nobody has released, and work queued after it waits
        // too. The lambda holds its own reference to the semaphore, which therefore lives on while
        // the job is still finishing after this object is gone.
        PaintDataHelper::instance()->run(work->history(), [gate = m_gate] { gate->acquire(); });
    }
    ~StalledCacheWriter() { m_gate->release(); }

private:
    // Starts without a permit, so the first acquire() blocks until the destructor gives one.
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
};

/// Gives undoable commands at random; some of them are refused or have nothing to do.
class RandomPainter
{
public:
    // The same seed gives the same course of commands. Each pick() uses up a number, so an added
    // or dropped pick changes everything that follows it.
    RandomPainter(CanvasDriver &work, quint32 seed)
        : m_work(work)
        , m_random(seed)
    {
    }

    // Returns 0 to count - 1, so count must be at least 1.
    int pick(size_t count) { return m_random.bounded(int(count)); }

    // Chooses a layer, makes it the active one and gives one command, mostly on that layer. A
    // command may be refused, so the caller has to look at the undo list to learn whether an entry
    // was made.
    void giveCommand()
    {
        const std::vector<Layer *> layers = m_work->layerList(0);
        Layer *layer = layers[pick(layers.size())];
        const CommandContext user = m_work->userCommand(0);
        m_work->setActiveLayer(0, layer);

        // The limits split 22 numbers: 0 to 4 paint, 5 to 7 add, 8 and 9 copy, 10 deletes, 11 and
        // 12 merge, 13 to 15 reorder, 16 to 19 set the clip mask and 20 and 21 change the look. Of
        // the clip mask numbers, 16 to 18 switch it on and 19 switches it off.
        const int choice = pick(22);
        if (choice < 5)
            paint();
        else if (choice < 8)
            m_work->addLayer(user);
        else if (choice < 10)
            m_work->copyLayer(user, layer);
        else if (choice < 11)
            m_work->deleteLayer(user, layer);
        else if (choice < 13)
            m_work->mergeLayerDown(user, layer);
        else if (choice < 16)
            reorder(user, layers.size());
        else if (choice < 20)
            m_work->setLayerClipMask(user, layer, choice < 19);
        else
            changeLook(user, layer);
        m_work.settle();
    }

private:
    QPointF position()
    {
        // Also a little outside the canvas.
        const int x = pick(SmallCanvas.width() + 20) - 10;
        // x runs from -10 to 105 and y from -10 to 73. x is drawn in a statement of its own
        // because C++ leaves the order of two arguments open, and the same seed could then give
        // swapped draws.
        return QPointF(x, pick(SmallCanvas.height() + 20) - 10);
    }

    void paint()
    {
        CanvasDriver::setColor(m_random.generate() | 0xFF000000);
        // The brush and colour belong to CanvasDriver as a whole and not to one canvas, so each
        // call sets the values it depends on instead of trusting those left by the last one.
        Brush &brush = CanvasDriver::brush();
        brush.set_hardness(0.4f);
        brush.set_alpha(pick(2) ? 1 : 0.6f);
        brush.set_eraser(pick(5) == 0);
        if (pick(6) == 0)
            m_work.bucketFill(position());
        else
            m_work.penStroke(QPolygonF({position(), position(), position()}));
    }

    void reorder(const CommandContext &user, size_t count)
    {
        // Drawn before the call below for the same fixed order of draws. The second pick may give
        // the same index, and then there is nothing to move.
        const int from = pick(count);
        m_work->reorderLayer(user, from, pick(count));
    }

    void changeLook(const CommandContext &user, Layer *layer)
    {
        // Read before the change below overwrites it. The new opacity is first set unrecorded,
        // then the commit gets the old one, which is what undo has to return to.
        const float opacity = layer->opacity();
        switch (pick(4)) {
        case 0:
            m_work->setLayerOpacity(user.unrecorded(), layer, float(pick(10) + 1) / 10, false);
            m_work->commitLayerOpacity(user, layer, opacity);
            break;
        case 1:
            m_work->setLayerBlendMode(user, layer, pick(4));
            break;
        case 2:
            m_work->clearLayer(user, layer);
            break;
        default:
            m_work->setBackgroundColor(user, m_random.generate() | 0xFF000000);
        }
    }

    // A reference, so the canvas has to outlive the painter.
    CanvasDriver &m_work;
    QRandomGenerator m_random;
};

} // namespace

class UndoRedoTest : public QObject
{
    Q_OBJECT

private slots:
    void randomCommandsAreUndoneAndRedoneExactly_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {1, 2, 3})
            QTest::addRow("seed %u", seed) << seed;
    }

    // Keeps one snapshot per length of the undo list and checks against it after each command and
    // each step through the history. It ends with a walk to the empty undo list and back to the
    // empty redo list.
    void randomCommandsAreUndoneAndRedoneExactly()
    {
        QFETCH(quint32, seed);
        ShownCanvas work(SmallCanvas);
        work->setLayerLimit(8);
        RandomPainter painter(work, seed);

        // The work as it has to be with n entries on the undo list.
        std::vector<QStringList> states{describeLayers(work)};
        const auto verify = [&] {
            // The length of the undo list is the index: with three entries the work must look like
            // states[3], and states[0] is the untouched canvas.
            QCOMPARE(describeLayers(work), states.at(history(work).undoList.size()));
            QVERIFY2(followsClipRule(clipRoles(work)), qPrintable(clipNotation(clipRoles(work))));
            QVERIFY(work->activeLayer(0));
            QVERIFY(isPictureCurrent(work));
        };
        // A failed check inside verify() returns from that lambda alone, so the loop asks for
        // itself whether to stop.
        const auto walk = [&](void (*step)(CanvasDriver &), size_t count) {
            for (size_t i = 0; i < count && !QTest::currentTestFailed(); ++i) {
                step(work);
                verify();
            }
        };

        // 100 stays below the 150 entries that theHistoryIsTrimmedToItsLimits() finds kept. Once
        // entries were trimmed, the list's length would no longer match the index into states.
        while (history(work).undoList.size() < 100 && !QTest::currentTestFailed()) {
            const size_t depth = history(work).undoList.size();
            painter.giveCommand();
            // A longer list means that the command was recorded. After undoing from 40 entries to
            // 35, a new one shrinks states to 36 snapshots and adds the one for 36 entries, which
            // drops the abandoned redo branch. A refused command leaves the later snapshots, as
            // redo still needs them.
            if (history(work).undoList.size() > depth) {
                states.resize(depth + 1);
                states.push_back(describeLayers(work));
            }
            verify();
            // About every tenth time it undoes one to six steps and redoes up to four, so the next
            // command often meets a redo list that is not empty.
            if (painter.pick(10) == 0) {
                walk(undo, painter.pick(6) + 1);
                walk(redo, painter.pick(5));
            }
        }
        walk(undo, history(work).undoList.size());
        QVERIFY(history(work).undoList.empty());
        walk(redo, history(work).redoList.size());
        QVERIFY(history(work).redoList.empty());
    }

    // Takes the same tour through the history in the running work and in the draft opened again,
    // and expects the same states from both.
    void aRecoveredWorkIsUndoneAndRedoneAlike()
    {
        // Visits both ends of the history and stops in its middle.
        const auto tour = [](CanvasDriver &work) {
            // The start is part of the result, so two tours match only if they also begin at the
            // same place. With at most 8 entries, ten steps reach either end and four stop between
            // them when the list is full.
            QStringList seen = describeLayers(work);
            for (const auto &[step, count] : {std::pair(&redo, 10), {&undo, 10}, {&redo, 4}}) {
                for (int i = 0; i < count; ++i) {
                    step(work);
                    seen += describeLayers(work);
                }
            }
            return seen;
        };

        QString dataPath;
        QStringList expected;
        {
            // The scope closes this canvas before its draft is opened again below.
            ShownCanvas work(SmallCanvas);
            work->setLayerLimit(6);
            work->history()->limits.entries = 8;
            RandomPainter painter(work, 4);
            // Each round gives seven commands, undoes one to five steps and redoes up to two, so
            // later rounds branch off in the middle of the history. The alpha lock adds a change
            // that is not an undo step.
            for (int round = 0; round < 12; ++round) {
                for (int i = 0; i < 7; ++i)
                    painter.giveCommand();
                work->setLayerLockAlpha(work->userCommand(0), work->activeLayer(0), painter.pick(4) == 0);
                for (int i = painter.pick(5) + 1; i > 0; --i)
                    QVERIFY(work.undo());
                for (int i = painter.pick(3); i > 0; --i)
                    QVERIFY(work.redo());
            }
            // Makes sure that many entries have already left the short history for the draft's
            // permanent actions, so recovery has to combine the two.
            QVERIFY(work->draftFolder()->autoDrawData()->allactions_size() > 10);
            dataPath = work.dataPath();
            // The first tour moves the history to the place where a tour ends. The second starts
            // and ends there, which is also where the closed work stands when it is recovered.
            tour(work);
            expected = tour(work);
        }
        ShownCanvas recovered(ShownCanvas::openDraft(dataPath));
        QCOMPARE(tour(recovered), expected);
    }

    // The second stroke at y 50 stretches the layer's dirty rectangle beyond the first, and undo
    // has to shrink it again. Another layer is active by then, so undo also has to switch back.
    void undoTakesBackTheStrokesExtentAndActivatesItsLayer()
    {
        ShownCanvas work(SmallCanvas);
        Layer *painted = work->activeLayer(0);
        work->addLayer(work->userCommand(0));
        Layer *other = work->activeLayer(0);
        work->setActiveLayer(0, painted);
        stroke(work);
        const PixelRect extent = painted->dirtyRect();
        stroke(work, 50);
        work->setActiveLayer(0, other);
        // Created after the strokes, so the one signal counted below comes from the undo.
        QSignalSpy changed(painted, &Layer::layerContentChanged);

        QVERIFY(work.undo());
        QCOMPARE(work->activeLayer(0), painted);
        QCOMPARE(painted->dirtyRect(), extent);
        QCOMPARE(changed.size(), 1);
        // Undo adds a marker at the end of the journal, and its message says that the step was an
        // undo and not a redo.
        const HistoryEntryPtr marker = history(work).journal.back();
        QVERIFY(unpackMessage<RedoUndoMsg>(unwrapAction(marker->action()).action)->undo());
    }

    void removedLayersComeBackAsLastSeen_data()
    {
        QTest::addColumn<QString>("command");
        for (const char *command : {"add", "copy", "delete", "merge"})
            QTest::newRow(command) << command;
    }

    // Changes a layer's name, locks and visibility just before it disappears, and expects these
    // latest values when it returns.
    void removedLayersComeBackAsLastSeen()
    {
        QFETCH(QString, command);
        ShownCanvas work(SmallCanvas);
        const CommandContext user = work->userCommand(0);
        strokeAndAddLayer(work, user, command);
        // "add" and "copy" lose their layer at undo and regain it at redo. "delete" and "merge"
        // work the other way round, so they are undone once first to have the layer there to
        // change.
        const bool removes = command == "delete" || command == "merge";
        if (command == "delete")
            work->deleteLayer(user, work->activeLayer(0));
        if (command == "merge")
            work->mergeLayerDown(user, work->activeLayer(0));
        work.settle();
        if (removes)
            QVERIFY(work.undo());

        // None of these is an undo step, and none empties the redo list.
        Layer *layer = work->activeLayer(0);
        work->renameLayer(user, layer->id(), "天空");
        work->setLayerHidden(user, layer, true);
        work->setLayerLockAlpha(user, layer, true);
        work->setLayerLocked(layer, true);
        work->setBackgroundHidden(user, true);
        const QStringList lastSeen = describeLayers(work);

        QVERIFY(removes ? work.redo() : work.undo());
        QCOMPARE(work->layerList(0).size(), 1u);
        QVERIFY(removes ? work.undo() : work.redo());
        QCOMPARE(describeLayers(work), lastSeen);
    }

    void aLayerRedoneWithoutItsKeptStateIsAsCreated_data()
    {
        QTest::addColumn<QString>("command");
        for (const char *command : {"add", "copy"})
            QTest::newRow(command) << command;
    }

    // Removes from the undone entry what undo stored about the layer, and expects redo to build
    // the layer as the command first made it.
    void aLayerRedoneWithoutItsKeptStateIsAsCreated()
    {
        QFETCH(QString, command);
        ShownCanvas work(SmallCanvas);
        const CommandContext user = work->userCommand(0);
        strokeAndAddLayer(work, user, command);
        work.settle();
        const QStringList asCreated = describeLayers(work);
        QVERIFY(work.undo());

        // Records that reach redo by other ways than this undo have no kept state.
        HistoryEntry &entry = *history(work).redoList.back();
        const UnwrappedAction filed = unwrapAction(entry.action());
        // The author is needed below to pack the changed action again.
        QVERIFY(filed.author);
        if (command == "add") {
            AddLayerAction action = *unpackMessage<AddLayerAction>(filed.action);
            // Undo must have stored the state, or clearing it would test nothing.
            QVERIFY(action.has_cannotredoinfos());
            action.clear_cannotredoinfos();
            entry.setAction(packHistoryAction(action, *filed.author, false));
        } else {
            CopyLayerAction action = *unpackMessage<CopyLayerAction>(filed.action);
            QVERIFY(action.has_cannotredoinfos());
            action.clear_cannotredoinfos();
            entry.setAction(packHistoryAction(action, *filed.author, false));
        }

        QVERIFY(work.redo());
        QCOMPARE(describeLayers(work), asCreated);
    }

    // Undoing the blend mode signals once. The next undo takes back the stroke, which changes
    // pixels and no property, so the count stays at 1.
    void thePanelHearsOfRestoredProperties()
    {
        ShownCanvas work(SmallCanvas);
        Layer *layer = work->activeLayer(0);
        stroke(work);
        work->setLayerBlendMode(work->userCommand(0), layer, LayerInfo::MULTIPLY);
        QSignalSpy changed(layer, &Layer::layerParamsChanged);
        QVERIFY(work.undo());
        QCOMPARE(changed.size(), 1);
        QVERIFY(work.undo());
        QCOMPARE(changed.size(), 1);
    }

    void undoIsRefusedWhilePixelsAreQueued()
    {
        ShownCanvas work(SmallCanvas);
        stroke(work);
        const QStringList painted = describeLayers(work);
        {
            // Has to exist before clearLayer(), whose old pixels then wait in the queue behind the
            // blocked job. It also has to be gone before the replayed undo below, which would
            // otherwise wait for a file that cannot be written.
            const StalledCacheWriter stalled(work);
            work->clearLayer(work->userCommand(0), work->activeLayer(0));
            const QStringList cleared = describeLayers(work);
            // Calls the history step directly to see the refusal itself: false, with the layers
            // left as they are.
            QVERIFY(!work->undo(0, true, false));
            QVERIFY(!work->redo(0, true, false));
            QCOMPARE(describeLayers(work), cleared);
        }
        // A replay cannot ask again, so it waits for the file.
        QVERIFY(work->undo(0, false, true));
        QCOMPARE(describeLayers(work), painted);
    }

    // An undo given while the pen is down returns true but takes nothing back: after the release
    // both layers are there and the dot at (20, 20) is painted.
    void undoWaitsForTheEndOfAStroke()
    {
        ShownCanvas work(SmallCanvas);
        work->addLayer(work->userCommand(0));
        work.sendPen(QEvent::TabletPress, work.toWidget({20, 20}), 1);
        QVERIFY(work.undo());
        work.sendPen(QEvent::TabletRelease, work.toWidget({20, 20}), 1);
        QCOMPARE(work->layerList(0).size(), 2u);
        QCOMPARE(work.layerPixel({20, 20}), 0xFF000000);
    }

    // %1 becomes the sequence number of the last entry. A size of -1 removes the file, and any
    // other size cuts or extends it to that many bytes.
    void unusableCacheFilesMakeTheEntryFinal_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("size");
        QTest::newRow("stroke, cut short") << "stroke"
                                           << "%1.dat" << 10;
        QTest::newRow("stroke, too long") << "stroke"
                                          << "%1.dat" << 1000000;
        QTest::newRow("delete, missing") << "delete"
                                         << "%1.dat" << -1;
        QTest::newRow("merge, second part empty") << "merge"
                                                  << "%1-1.dat" << 0;
    }

    // Spoils the file of the newest entry and expects undo to leave the layers alone and give up
    // the history up to that point.
    void unusableCacheFilesMakeTheEntryFinal()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(int, size);
        ShownCanvas work(SmallCanvas);
        stroke(work);
        work->addLayer(work->userCommand(0));
        stroke(work, 40);
        if (command == "delete")
            work->deleteLayer(work->userCommand(0), work->activeLayer(0));
        if (command == "merge")
            work->mergeLayerDown(work->userCommand(0), work->activeLayer(0));
        work.settle();
        // Read after the command, so it is the number of the delete or merge, or else of the
        // second stroke.
        const int sequence = work->history()->lastSequence();
        const QString path = work->history()->cache().filePath(file.arg(sequence));
        QVERIFY(size < 0 ? QFile::remove(path) : QFile::resize(path, size));
        const QStringList before = describeLayers(work);

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("cache file"));
        QVERIFY(work.undo());
        QCOMPARE(describeLayers(work), before);
        // The earlier entries go too: the first stroke and the added layer were also on the list,
        // yet nothing is left to undo.
        QVERIFY(!work->history()->canUndoFor(0));
        QVERIFY(!work->history()->canRedoFor(0));
        QCOMPARE(work->history()->lastSequence(), sequence);

        // The history has to work again for commands given afterwards.
        work->clearLayer(work->userCommand(0), work->activeLayer(0));
        work.settle();
        QVERIFY(work.undo());
        QCOMPARE(describeLayers(work), before);
    }

    void aDamagedRedoFileIsNotUploaded()
    {
        ShownCanvas work(SmallCanvas);
        stroke(work);
        QVERIFY(work.undo());
        const QStringList undone = describeLayers(work);
        // The redo file exists since the undo above wrote it. Eight bytes are too few for the
        // stroke's pixels.
        QVERIFY(QFile::resize(work->history()->cache().filePath(history(work).redoList.back()->redoCacheName()), 8));

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("cache file"));
        QVERIFY(work.redo());
        QCOMPARE(describeLayers(work), undone);
        // The entry must leave the redo list without going back to the undo list, since its pixels
        // were not restored.
        QVERIFY(!work->history()->canRedoFor(0));
        QVERIFY(history(work).undoList.empty());
    }

    void anEntryWhoseFileCouldNotBeWrittenIsNotUndone()
    {
        ShownCanvas work(SmallCanvas);
        // A file where the cache folder should be.
        QVERIFY(ensureFile(work->history()->cache().rootPath(), true));
        stroke(work);
        const QStringList painted = describeLayers(work);
        QVERIFY(work.undo());
        QCOMPARE(describeLayers(work), painted);
        QVERIFY(history(work).redoList.empty());
    }

    // Checks the limit on the number of entries first and then the one on cached bytes. A trimmed
    // entry moves to the draft's permanent actions and its cache file is deleted.
    void theHistoryIsTrimmedToItsLimits()
    {
        ShownCanvas work(SmallCanvas);
        const DrawData &live = *work->draftFolder()->autoDrawData();
        const auto cacheFiles = [&] { return QDir(work->history()->cache().rootPath()).entryList(QDir::Files).size(); };
        stroke(work);
        const QStringList afterFirst = describeLayers(work);
        // One stroke and 149 colours make 150 entries, which just fit, so no action has been filed
        // yet. The next stroke is number 151 and pushes out the first one.
        for (int i = 0; i < 149; ++i)
            work->setBackgroundColor(work->userCommand(0), qRgb(i, 0, 0));
        QCOMPARE(live.allactions_size(), 0);

        stroke(work, 40);
        QCOMPARE(history(work).undoList.size(), 150u);
        // The first layer and the first stroke.
        QCOMPARE(live.allactions_size(), 2);
        // The file of the first stroke is gone and that of the second remains. The colour changes
        // keep no pixels.
        QCOMPARE(cacheFiles(), 1);
        // One more undo than there are entries. The first stroke must survive it, as it can no
        // longer be undone.
        for (int i = 0; i < 151; ++i)
            QVERIFY(work.undo());
        QCOMPARE(describeLayers(work), afterFirst);

        stroke(work);
        const qint64 oneStroke = history(work).undoList.back()->cachedBytes;
        // Room for two strokes of this size. The third has to push out the oldest entry together
        // with its file.
        work->history()->limits.cacheBytes = 2 * oneStroke;
        stroke(work);
        QCOMPARE(history(work).undoList.size(), 2u);
        stroke(work);
        QCOMPARE(history(work).undoList.size(), 2u);
        QCOMPARE(cacheFiles(), 2);
    }

    void aSelectionHasAHistoryOfItsOwn()
    {
        ShownCanvas work(SmallCanvas);
        stroke(work);
        const QStringList painted = describeLayers(work);
        MemberStroke *own = work->memberStroke(0);
        // From here on strokes, undo and redo apply to the selection and not to the layer.
        own->selectionPainting = true;
        work->clearSelectionOverlay();
        Layer *selection = own->selectionLayer.get();
        const PixelBuffer nothingSelected = work.layerPixels(selection);
        QCOMPARE(work.layerPixel({40, 30}, selection), 0xFF000000);
        QCOMPARE(work->pendingOperation(), PendingOperation::EmptySelection);
        work.penStroke(QPolygonF({QPointF(10, 10), QPointF(80, 10), QPointF(80, 55), QPointF(10, 55)}));
        const PixelBuffer selected = work.layerPixels(selection);
        QVERIFY(selected != nothingSelected);
        QCOMPARE(work->pendingOperation(), PendingOperation::PaintedSelection);
        ToastSpy toasts;

        // The first undo empties the selection. The second finds nothing more and must show a
        // toast instead of going on to the layer's stroke, and the two redos mirror this.
        QVERIFY(work.undo());
        QVERIFY(work.layerPixels(selection) == nothingSelected);
        QVERIFY(work.undo());
        QVERIFY(work.redo());
        QVERIFY(work.layerPixels(selection) == selected);
        QVERIFY(work.redo());
        QCOMPARE(toasts.take(), QStringList({"无法继续撤销了", "无法继续恢复了"}));
        QCOMPARE(describeLayers(work), painted);
    }

    // Records an action that changes no layer here. Undo must still move the entry to the redo
    // list and add its marker to the journal, so that it does not block the steps before it.
    void anUnknownActionIsPassedOver()
    {
        ShownCanvas work(SmallCanvas);
        const QStringList before = describeLayers(work);
        work->history()->recordAction(0, work->draftFolder(), packMessage(WindowSizeChangeAction()), {}, false);
        QVERIFY(work.undo());
        QCOMPARE(history(work).redoList.size(), 1u);
        QVERIFY(history(work).journal.back()->undoRedoMarker);
        QCOMPARE(describeLayers(work), before);
    }
};

MORVATELLE_TEST_MAIN(UndoRedoTest)
#include "tst_undoredo.moc"
