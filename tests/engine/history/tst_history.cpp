/*
 * Runs a history recorder against a draft in a temporary folder and checks the lists it keeps, the
 * actions it files and the pixel files it writes. Entries get rising sequence numbers and cache
 * files are named after them, so many checks compare short lists of numbers or file names. Every
 * test starts with a fresh draft and a recorder that has a history for member 0, and ends by
 * destroying the recorder and expecting the byte count shared by all recorders to be zero. A gate
 * on the cache thread fixes what is still queued at a given moment.
 */
#include "engine/history/HistoryRecorder.h"
#include "engine/history/PaintDataHelper.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/FileUtils.h"
#include "tests/support/Messages.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>

namespace {

constexpr PixelRect kRect{2, 3, 4, 5};
// The size has to match kRect: readCache() returns these pixels when asked with kRect, and nothing
// when asked with a rectangle that does not fit.
const PixelBuffer kPixels(int(kRect.byteCount()), 'p');

// Lets a test compare a whole list, order included, with literal numbers.
QList<int> sequences(const HistoryEntries &entries)
{
    QList<int> numbers;
    for (const HistoryEntryPtr &entry : entries)
        numbers << entry->sequence();
    return numbers;
}

/// Keeps the cache thread busy, so that what is queued meanwhile stays queued.
class BlockedWriter
{
public:
    // The task takes the turn of the cache thread and waits, so writes queued after it cannot
    // start until the guard goes out of scope. It counts as a queued task itself.
    explicit BlockedWriter(HistoryRecorder *history)
    {
        // The task holds its own share of the semaphore, because the guard may be gone before
        // acquire() has returned.
        PaintDataHelper::instance()->run(history, [gate = m_gate] { gate->acquire(); });
    }
    // Opens the gate but does not wait. A test that needs the results calls waitForQueuedTasks()
    // after the scope has ended.
    ~BlockedWriter() { m_gate->release(); }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
};

/// The names of the numbered actions (see HistoryTest::recordNumbered) that are in effect after these were replayed.
QStringList replayed(const ActionList &committed, const HistoryEntries &tail)
{
    // permanent holds what no marker can take back; done and undone are stacks with the latest
    // action at the back. For A, B, an undo marker and C, B moves to undone, then C joins done and
    // clears undone, so that A and C remain.
    QStringList permanent, done, undone;
    const auto nameOf = [](const Any &action) { return textOf(unwrapAction(action).action); };
    // Committed actions are past undoing, so a marker in the tail must not reach them.
    for (const Any &action : committed)
        permanent << nameOf(action);
    for (const HistoryEntryPtr &entry : tail) {
        const Any action = unwrapAction(entry->action()).action;
        if (const auto marker = unpackMessage<RedoUndoMsg>(action)) {
            // Just the direction is read from the marker. It moves the latest action from one
            // stack to the other and does nothing when there is none.
            QStringList &from = marker->undo() ? done : undone;
            if (!from.isEmpty())
                (marker->undo() ? undone : done) << from.takeLast();
        } else if (isUndoableAction(action)) {
            done << nameOf(action);
            undone.clear();
        } else {
            // What cannot be undone stays in effect whatever the markers do, and it leaves undone
            // alone, so a redo after it still works.
            permanent << nameOf(action);
        }
    }
    permanent += done;
    // The order has to go, since the same action sits in done while it is in the tail and in
    // permanent once it is committed.
    permanent.sort();
    return permanent;
}

} // namespace

class HistoryTest : public QObject
{
    Q_OBJECT

    HistoryEntryPtr stroke(int key = 0, bool send = false)
    {
        return m_history->recordMemberStroke({key}, draft(), DrawLine(), kRect, send);
    }

    /// An action that differs from every other.
    HistoryEntryPtr recordNumbered(bool undoable)
    {
        // The last number handed out serves as the layer id. Recording raises it, so after three
        // entries the id is "3", the new entry gets number 4 and the next call uses "4".
        const std::string number = std::to_string(m_history->lastSequence());
        return undoable ? m_history->recordFlip({}, draft(), number, 0, false)
                        : m_history->recordLayerName({}, draft(), number, "name");
    }

    // Works in two steps: undoFor() or redoFor() moves the entry, then a marker for it is recorded
    // as an entry with a number of its own. When there is nothing to move, the pointer is null and
    // no marker is filed.
    void step(bool undo)
    {
        if (const HistoryEntryPtr moved = undo ? m_history->undoFor(0) : m_history->redoFor(0))
            m_history->recordUndoRedo({}, draft(), *moved, undo, false);
    }

    // With queued set, the write waits for its turn on the cache thread. Without it, the tests
    // rely on the outcome being known on return.
    void write(const HistoryEntryPtr &entry, const QString &name, bool queued = false)
    {
        PaintDataHelper::instance()->writeCache(entry, m_history.get(), name, kPixels, 0, queued);
    }

    HistoryEntryPtr cached(const HistoryEntryPtr &entry)
    {
        write(entry, entry->undoCacheName());
        return entry;
    }

    // key() gives the entry a key if it has none yet, so this also ties the entry to the photo:
    // dropping the entry can then remove the file of that name.
    QString addPhoto(const HistoryEntryPtr &entry)
    {
        const QString path = draft()->ensurePhotosDir() + '/' + entry->key();
        ensureFile(path, true);
        return path;
    }

    // Queued tasks have to be finished before the folder is listed, or the result would depend on
    // timing.
    QStringList cacheFiles()
    {
        m_history->waitForQueuedTasks();
        return QDir(m_history->cache().rootPath()).entryList(QDir::Files);
    }

    DraftFolder *draft() const { return m_draft.get(); }
    MemberHistory &own() const { return m_history->memberHistory(0); }

    // One folder serves all test functions, as Qt Test runs them on the same object; the draft and
    // the recorder are renewed each time. Being declared first, it is destroyed last.
    QTemporaryDir m_folder;
    std::unique_ptr<DraftFolder> m_draft;
    std::unique_ptr<HistoryRecorder> m_history;

private slots:
    void init()
    {
        m_draft = DraftFolder::createNew();
        m_draft->setRootPath(m_folder.path());
        m_history = std::make_unique<HistoryRecorder>();
        // Recording does not create the history of a member. Without this call the strokes of
        // member 0 would use up numbers but be filed nowhere.
        m_history->memberHistory(0);
    }

    void cleanup()
    {
        // The recorder has to go before the check, as its destruction gives back the bytes it
        // still holds. The total spans recorders, so a leak is caught in the test that caused it.
        m_history.reset();
        QCOMPARE(RedoUndoCache::totalBytes(), 0);
    }

    void entryNamesItsFiles()
    {
        HistoryEntry entry({}, 5, {});
        entry.setUndoPartCount(2);
        entry.setRedoPartCount(1);
        // Number 5 has two undo parts and one redo part. 5.dat serves undo and 5_0.dat redo;
        // 5-0.dat and 5-1.dat are the undo parts, and 5-0_0.dat is the redo part.
        QCOMPARE(entry.cacheNames().join(' '), "5.dat 5_0.dat 5-0.dat 5-1.dat 5-0_0.dat");
        // The first call of key() makes the key and later calls repeat it. existingKey() looks
        // without making one.
        QVERIFY(entry.existingKey().isEmpty());
        const QString key = entry.key();
        QCOMPARE(key.size(), 36);
        QCOMPARE(entry.key(), key);
    }

    void buildersFillAndFileTheirActions()
    {
        HistoryRecorder &h = *m_history;
        DraftFolder *d = draft();
        // Key 0, user 9 and frame 4. The loop below looks for the 9 and the 4 in each action that
        // carries an author.
        const ActionAuthor by{0, 9, 4};
        const auto layer = fromText<LayerInfo>("id: 'a' opacity: 0.5 blendModel: SCREEN");
        const auto lower = fromText<LayerInfo>("id: 'b' opacity: 0.25");
        const auto frame = fromText<GifFrameData>("id: 3 allVisLayersInfo { key: 'a' value { visible: true } }");
        const auto toFrames = fromText<LayerToFrameAction>("frames { frameId: 2 }").frames();
        ClipChanges clips;
        clips.Add()->set_newgroupid(1);
        const DeformationRecord warp{PlacementSource::WholeLayer, {{1, 2}}, {}, true, "c", 3};
        const QString info = "layerInfo { " + textOf(layer) + " }";
        const QString clip = "clipMasklayerInfos { newGroupId: 1 }";
        const QString states = "visLayersInfo { key: 'a' value { visible: true } }";
        const QString warped =
            "layerId: 'a' type: 2 layerOpacity: 0.5 version: 3 newLayer: true newLayerId: 'c' points { x: 1 y: 2 } "
            "deforParams { }";

        // A braced list is evaluated in the order written, so the first row is entry 1, the second
        // entry 2 and so on. A row may depend on an earlier one, as the fill does on the rectangle
        // before it, so take care when moving rows.
        const struct
        {
            HistoryEntryPtr entry;
            QString action;
            bool undoable = true;
            PixelRect rect = {};
        } cases[] = {
            {h.recordMemberStroke(by, d, fromText<DrawLine>("ver: 6"), kRect, false), "DrawLine ver: 6", true, kRect},
            {h.recordAddLayer(by, d, layer, "", false), "AddLayerAction layerId: 'a'", false},
            {h.recordAddLayer(by, d, layer, "b", false), "AddLayerAction layerId: 'a' srcLayerId: 'b'"},
            {h.recordCopyLayer(by, d, layer, "b", clips, 1, false),
             "CopyLayerAction layerId: 'a' srcLayerId: 'b' " + clip + " ver: 1"},
            {h.recordDeleteLayer(by, d, layer, "b", clips, kRect, false),
             "DeleteLayerAction layerId: 'a' srcLayerId: 'b' " + info + ' ' + clip, true, kRect},
            {h.recordReorderLayer(by, d, 1, 2, clips, false),
             "ReorderLayerAction srcLayerIndex: 1 dstLayerIndex: 2 " + clip},
            {h.recordClearLayer(by, d, layer, kRect, false), "ClearLayerAction layerId: 'a'", true, kRect},
            {h.recordMergeLayerDown(by, d, layer, lower, clips, 1, false),
             "MergeLayerDownAction srcLayerId: 'a' dstLayerId: 'b' " + info + " dstLayerAlpha: 0.25 version: 1 "
                 + clip},
            {h.recordLayerOpacity(by, d, layer, 1, false),
             "ChangeLayerOpacityAction layerId: 'a' opacity: 0.5 srcOpacity: 1"},
            {h.recordLayerBlendMode(by, d, layer, 1, false),
             "ChangeLayerBlendModelAction layerId: 'a' srcBlendMode: 1 dstBlendMode: 2"},
            {h.recordHideShow(by, d, layer, false), "HideShowAction layerId: 'a' isHide: true", false},
            {h.recordLockLayerAlpha(by, d, layer, true, false), "LockLayerAlphaAction layerId: 'a' isLock: true",
             false},
            {h.recordLayerName(by, d, "a", "n"), "ModifyLayerNameAct layerId: 'a' name: 'n'", false},
            {h.recordClipMask(by, d, clips, false), "ClipMaskAction " + clip},
            {h.recordFlip(by, d, "a", 1, false), "FlipAction layerId: 'a' type: 1"},
            {h.recordBgColor(by, d, 1, 2, false), "ChangeBgColorAction oldColor: 1 newColor: 2"},
            {h.recordBgVisible(by, d, true, false), "ChangeBgVisibleAction isVisible: true", false},
            {h.recordFilter(by, d, layer, FilterAction::OIL, {}, kRect, false),
             "FilterAction layerId: 'a' type: OIL params { }", true, kRect},
            // Without a rectangle of its own a fill takes the one given last.
            {h.recordPaintPot(by, d, fromText<PaintPotAction>("ver: 3"), std::nullopt, false), "PaintPotAction ver: 3",
             true, kRect},
            {h.recordDeformation(by, d, layer, warp, kRect, false), "DeformationAction " + warped, true, kRect},
            {h.recordSelectionDeformation(by, d, true, layer, warp, kRect, false),
             "LayerSelectionDeformation moveParams { " + warped + " } copy: true", true, kRect},
            {h.recordCanvasSize(d, fromText<ChangeCanvasSize>("image: true"), false), "ChangeCanvasSize image: true"},
            {h.recordAddFrame(0, d, 2, 1, true), "AddFrameAction frameId: 2 srcFrameId: 1 bgVisible: true"},
            {h.recordDeleteFrame(0, d, frame, 1, true),
             "DeleteFrameAction frameId: 3 srcFrameId: 1 " + states + " bgVisible: true"},
            {h.recordDeleteFrames(0, d, 7, {{frame, 1}}),
             "DeleteFrameActions selFrameId: 7 delFrameActs { frameId: 3 srcFrameId: 1 " + states + " }"},
            {h.recordReorderFrame(0, d, 1, 2), "ReorderFrameAction srcIndex: 1 dstIndex: 2"},
            {h.recordLayerVisibleInAllFrames(0, d, "a", {2, 1}, true),
             "LayerVisibleInAllFramesAction layerId: 'a' frameIds: 2 frameIds: 1 visible: true"},
            {h.recordLayerToFrame(0, d, toFrames, 1), "LayerToFrameAction srcFrameId: 1 frames { frameId: 2 }"},
            {h.recordCopyFrames(0, d, {frame}, 1, true),
             "CopyFramesAction frames { frameId: 3 " + states + " } srcFrameId: 1 bgVisible: true"},
        };

        int sequence = 0;
        for (const auto &[entry, expected, undoable, rect] : cases) {
            const auto [action, author] = unwrapAction(entry->action());
            // Shortens the text of a packed action to its type name and fields: "[prefix/DrawLine]
            // { ver: 6 }" becomes "DrawLine ver: 6".
            QCOMPARE(textOf(action).replace(QRegularExpression(R"(^\[.*/(\w+)\] \{(.*) \}$)"), R"(\1\2)"), expected);
            // Frame actions, the canvas size and strokes outside a room are filed without an
            // author. The pattern looks at the type name that starts the text, so AddFrameAction
            // matches and AddLayerAction does not.
            QCOMPARE(author.has_value(), !expected.contains(QRegularExpression("^(\\w*(Frame|CanvasSize)|DrawLine)")));
            QVERIFY(!author || (author->userId == 9 && author->frameId == 4));
            QCOMPARE(entry->sequence(), ++sequence);
            QCOMPARE(entry->dirtyRect(), rect);
            // An entry is in one of the two lists: undoList if it can be undone, pendingList if
            // not. The journal holds both kinds.
            QCOMPARE(sequences(own().undoList).contains(sequence), undoable);
            QCOMPARE(sequences(own().pendingList).contains(sequence), !undoable);
        }
        QCOMPARE(own().journal.size(), std::size(cases));

        // In a room a stroke names its member like every other action.
        h.inRoom = true;
        // Member 2 has no history here, yet the returned entry is complete and can be unwrapped.
        const auto [stroke, painter] =
            unwrapAction(h.recordMemberStroke({2, 9, 4}, d, DrawLine(), kRect, false)->action());
        h.inRoom = false;
        QVERIFY(stroke.Is<DrawLine>() && painter && painter->key == 2 && painter->frameId == 4);
    }

    void placedPictureIsNamedByItsEntry()
    {
        // existingKey() makes no key, so the test passes only if recording itself made one and
        // wrote it into the action.
        const HistoryEntryPtr entry = m_history->recordDeformation({}, draft(), {}, {}, kRect, false);
        const auto action = unpackMessage<DeformationAction>(unwrapAction(entry->action()).action);
        QVERIFY(!action->imagepath().empty());
        QCOMPARE(action->imagepath(), entry->existingKey().toStdString());
    }

    void newEntryDropsWhatWasUndone()
    {
        // The numbers in this test are 1 and 2 for the cached strokes, 3 for the undo marker, 4
        // for the layer name and 5 for the last stroke.
        const QString keptPhoto = addPhoto(cached(stroke()));
        const HistoryEntryPtr second = cached(stroke());
        const QString undonePhoto = addPhoto(second);
        step(true);
        // An entry that cannot be undone leaves the undone stroke 2 ready for redo; only the
        // undoable stroke 5 drops it.
        recordNumbered(false);
        QVERIFY(m_history->canRedoFor(0));
        {
            const BlockedWriter blocked(m_history.get());
            // This write is still waiting when stroke 5 drops entry 2. The check of the folder
            // fails if it leaves a file once its turn comes.
            write(second, second->redoCacheName(), true);
            stroke();
        }

        QCOMPARE(cacheFiles(), QStringList{"1.dat"});
        QCOMPARE(RedoUndoCache::totalBytes(), kPixels.size());
        QVERIFY(QFile::exists(keptPhoto) && !QFile::exists(undonePhoto));
        QVERIFY(!m_history->canRedoFor(0) && !m_history->redoFor(0));
        // The journal keeps the undone stroke and its marker, while entriesInEffect() leaves out
        // both 2 and 3.
        QCOMPARE(sequences(m_history->journalEntries()), QList({1, 2, 3, 4, 5}));
        QCOMPARE(sequences(m_history->entriesInEffect()), QList({1, 4, 5}));
    }

    void membersAreKeptApart()
    {
        // Member 7 has no history yet, so this stroke is filed nowhere but still takes number 1.
        // That is why the journal below starts at 2.
        stroke(7);
        QVERIFY(!m_history->canUndoFor(7) && !m_history->undoFor(7) && m_history->journalEntries().empty());

        m_history->memberHistory(7);
        stroke(7);
        stroke(0);
        stroke(7);
        QCOMPARE(sequences(m_history->journalEntries()), QList({2, 3, 4}));
        QCOMPARE(m_history->undoFor(0)->sequence(), 3);
        QVERIFY(!m_history->canUndoFor(0) && m_history->canUndoFor(7) && !m_history->canRedoFor(7));
    }

    void onlyOwnEntriesInARoomAreNumberedForSending()
    {
        // Send numbers go on from the mark stored in the draft, so 40 leads to 41 and 42.
        draft()->autoDrawData()->set_transfermarknumber(40);
        m_history->memberHistory(7);
        // Entries 1 to 3 each miss one condition: 1 is recorded outside a room, 2 belongs to
        // another member and 3 is not marked for sending.
        stroke(0, true);
        m_history->inRoom = true;
        stroke(7, true);
        stroke(0, false);
        QCOMPARE(stroke(0, true)->sendNumber, 41);
        QCOMPARE(m_history->recordUndoRedo({}, draft(), *m_history->undoFor(0), true, true)->sendNumber, 42);
        QCOMPARE(sequences(own().outbox), QList({4, 5}));
        QVERIFY(own().pendingList.empty());
    }

    void filingTakesTheReceivedActionOffTheQueue()
    {
        draft()->autoDrawData()->add_otherreplayactions()->set_value("1");
        draft()->autoDrawData()->add_otherreplayactions()->set_value("2");
        // The flag covers a single entry. The first stroke takes "1" off the queue; the second
        // finds the flag spent and leaves "2" in place.
        draft()->pendingOtherReplay = true;
        stroke();
        stroke();
        QCOMPARE(draft()->autoDrawData()->otherreplayactions_size(), 1);
        QCOMPARE(draft()->autoDrawData()->otherreplayactions(0).value(), "2");
    }

    void selectionHasAHistoryOfItsOwn()
    {
        // recordStroke() takes no author and files into the history of the selection, which is
        // what undo() and redo() without a member work on.
        for (const char *line : {"ver: 1", "ver: 2"})
            cached(m_history->recordStroke(draft(), fromText<DrawLine>(line), kRect));
        QVERIFY(m_history->canUndo() && !m_history->canUndoFor(0));
        QCOMPARE(m_history->undo()->sequence(), 2);
        QCOMPARE(m_history->redo()->sequence(), 2);
        m_history->undo();
        // Stroke 2 is undone at this point, so the new stroke drops it together with 2.dat. The
        // new one has no cache file, which leaves 1.dat alone.
        m_history->recordStroke(draft(), fromText<DrawLine>("ver: 3"), kRect);
        QVERIFY(!m_history->canRedo());
        QCOMPARE(cacheFiles(), QStringList{"1.dat"});

        const ActionList taken = m_history->takeSelectionActions();
        QCOMPARE(taken.size(), 2);
        QCOMPARE(unpackMessage<DrawLine>(taken[1])->ver(), 3);
        m_history->clear({});
        QVERIFY(!m_history->canUndo() && cacheFiles().isEmpty());
    }

    void clearingKeepsThePhotosThatASaveNames()
    {
        // The photo of the undone stroke goes in both rounds; the photo of the stroke in effect
        // goes only when undoPhotos is true.
        for (const bool undoPhotos : {false, true}) {
            const QString donePhoto = addPhoto(cached(stroke()));
            const QString undonePhoto = addPhoto(cached(stroke()));
            step(true);
            m_history->clearAll(draft()->photosPath(), undoPhotos);
            QCOMPARE(QFile::exists(donePhoto), !undoPhotos);
            QVERIFY(!QFile::exists(undonePhoto) && cacheFiles().isEmpty() && m_history->journalEntries().empty());
        }
        // Clearing does not restart the numbers. Two rounds of two strokes and a marker make six
        // entries, so this one is 7.
        QCOMPARE(stroke()->sequence(), 7);
    }

    void queuedWritesRunInOrderAndNeverOverwrite()
    {
        const HistoryEntryPtr entry = stroke();
        QSignalSpy written(PaintDataHelper::instance(), &PaintDataHelper::notifyFreeRedoUndoCache);
        {
            const BlockedWriter blocked(m_history.get());
            write(entry, "1.dat", true);
            // Same name but other content. The first write wins, hence one signal, the size of
            // kPixels in cachedBytes and kPixels when read back.
            PaintDataHelper::instance()->writeCache(entry, m_history.get(), "1.dat", "other", 0, true);
            // The gate's own task is the third.
            QCOMPARE(m_history->queuedTasks(), 3);
        }
        m_history->waitForQueuedTasks();
        QCOMPARE(written.size(), 1);
        QCOMPARE(entry->cachedBytes.load(), kPixels.size());
        QCOMPARE(PaintDataHelper::instance()->readCache(m_history.get(), "1.dat", kRect), kPixels);
        // A rectangle that does not fit the file and a file that is not there both give an empty
        // result instead of wrong pixels.
        QVERIFY(PaintDataHelper::instance()->readCache(m_history.get(), "1.dat", {0, 0, 3, 3}).isEmpty());
        QVERIFY(PaintDataHelper::instance()->readCache(m_history.get(), "2.dat", kRect).isEmpty());
    }

    void queuedTaskKeepsItsEntryAlive()
    {
        // A weak pointer, so that the test itself does not keep the entry alive.
        std::weak_ptr<HistoryEntry> entry;
        {
            const BlockedWriter blocked(m_history.get());
            entry = stroke();
            write(entry.lock(), "1.dat", true);
            m_history->limits.entries = 0;
            // A limit of 0 empties the journal, which leaves the waiting write as the last owner
            // of the entry.
            QVERIFY(m_history->trim(0, draft()));
            QVERIFY(own().journal.empty() && !entry.expired());
        }
        QVERIFY(cacheFiles().isEmpty());
        QVERIFY(entry.expired());
    }

    void failedWriteStopsUndoOrRedoAtItsEntry()
    {
        // A file in place of the folder keeps anything from being written, whoever runs the test.
        const QString folder = m_history->cache().rootPath();
        QVERIFY(ensureFile(folder, true));
        cached(stroke());
        QVERIFY(!m_history->canUndoFor(0));

        QVERIFY(removePath(folder));
        const HistoryEntryPtr second = cached(stroke());
        QVERIFY(m_history->canUndoFor(0));
        // Pixels that could not be read back count as a failure too.
        PaintDataHelper::instance()->writeCache(second, m_history.get(), second->redoCacheName(), {}, 0, false);
        // Undoing entry 2 works because its undo file was written. After that the failed undo file
        // of entry 1 blocks undo, the failed redo file of entry 2 blocks redo, and the total
        // counts one file.
        step(true);
        QVERIFY(!m_history->canUndoFor(0) && !m_history->canRedoFor(0));
        QCOMPARE(RedoUndoCache::totalBytes(), kPixels.size());
    }

    void historiesNeverShareCacheFiles()
    {
        cached(stroke());
        QString otherFolder;
        {
            HistoryRecorder other;
            other.memberHistory(0);
            // Both recorders count from 1 and so both write a 1.dat. They stay apart because each
            // has a folder of its own.
            const HistoryEntryPtr entry = other.recordMemberStroke({}, draft(), {}, kRect, false);
            PaintDataHelper::instance()->writeCache(entry, &other, "1.dat", PixelBuffer(kPixels.size(), 'o'), 0, false);
            QCOMPARE(PaintDataHelper::instance()->readCache(&other, "1.dat", kRect).front(), 'o');
            other.clearAll({}, true);
            // Queued after clearing and just before the recorder is destroyed. Neither the folder
            // nor any bytes in the total may be left over from it.
            PaintDataHelper::instance()->writeCache(entry, &other, "1.dat", kPixels, 0, true);
            otherFolder = other.cache().rootPath();
        }
        QVERIFY(!QFile::exists(otherFolder));
        QCOMPARE(PaintDataHelper::instance()->readCache(m_history.get(), "1.dat", kRect), kPixels);
        QCOMPARE(RedoUndoCache::totalBytes(), kPixels.size());
    }

    void trimKeepsTheEntryLimit()
    {
        // Entry 1 cannot be undone and does not count towards the limit. The strokes 2 to 151 just
        // fill it; stroke 152 pushes out 2, and entry 1 before it goes along. That makes two
        // committed actions, 3 at the front and 150 files.
        recordNumbered(false);
        for (int count = 0; count < 150; ++count)
            cached(stroke());
        QVERIFY(!m_history->trim(0, draft()));
        cached(stroke());
        QVERIFY(m_history->trim(0, draft()));
        QCOMPARE(draft()->autoDrawData()->allactions_size(), 2);
        QCOMPARE(own().journal.front()->sequence(), 3);
        QCOMPARE(cacheFiles().size(), 150);

        // In a room a much lower limit applies, and five strokes keep their files.
        m_history->inRoom = true;
        m_history->trim(0, draft());
        QCOMPARE(cacheFiles().size(), 5);
    }

    void trimFreesSelectionCachesBeforeCommitting()
    {
        cached(stroke());
        cached(stroke());
        cached(m_history->recordStroke(draft(), {}, kRect));
        // Three files of equal size meet room for two. The selection gives up its file and its
        // undo first, so that no member's stroke has to be committed.
        m_history->limits.cacheBytes = 2 * kPixels.size();
        m_history->trim(0, draft());
        QCOMPARE(cacheFiles(), QStringList({"1.dat", "2.dat"}));
        QVERIFY(!m_history->canUndo());

        // One byte less leaves room for one whole file, so now the oldest stroke is committed and
        // 1.dat goes.
        m_history->limits.cacheBytes -= 1;
        m_history->trim(0, draft());
        QCOMPARE(cacheFiles(), QStringList{"2.dat"});
        QCOMPARE(draft()->autoDrawData()->allactions_size(), 1);
    }

    void trimmedRecordAlwaysReplaysToTheSameWork()
    {
        QRandomGenerator random(5);
        HistoryEntries everything;
        for (int round = 0; round < 600; ++round) {
            const int before = m_history->lastSequence();
            // 0 to 2 undo, 3 to 5 redo, 6 to 8 record an undoable action and 9 one that cannot be
            // undone. Each is done one to three times, as bounded() leaves out its upper limit.
            const int choice = random.bounded(10);
            for (int repeat = random.bounded(1, 4); repeat > 0; --repeat) {
                if (choice < 6)
                    step(choice < 3);
                else
                    recordNumbered(choice < 9);
            }
            // The new entries have to be copied before trim() can take them out of the journal.
            // The list thus stays the untrimmed record to compare with.
            std::copy_if(own().journal.begin(), own().journal.end(), std::back_inserter(everything),
                         [&](const HistoryEntryPtr &entry) { return entry->sequence() > before; });
            // The limit jumps between 2 and 11, so a single trim may have to commit several
            // entries at once.
            m_history->limits.entries = size_t(random.bounded(2, 12));
            m_history->trim(0, draft());

            if (round % 10 == 0) {
                const ActionList &committed = draft()->autoDrawData()->allactions();
                // Three ways have to give the same names: replaying the untrimmed record, the
                // committed actions with the journal, and the committed actions with just the
                // entries in effect.
                const QStringList expected = replayed({}, everything);
                QCOMPARE(replayed(committed, m_history->journalEntries()), expected);
                QCOMPARE(replayed(committed, m_history->entriesInEffect()), expected);
            }
        }
    }
};

MORVATELLE_TEST_MAIN(HistoryTest)
#include "tst_history.moc"
