/*
 * Holds an action in effect in its member's undo or pending list, moves it to the redo list when
 * it is undone, and commits the oldest ones to the draft's record. addEntry() files entries,
 * undoFor() and redoFor() move them, and trim() commits and then prunes the journal to match. The
 * strokes of a selection use two lists of their own with the same helpers. Deleting cache files
 * may be queued behind pending writes, and a task counter lets the destructor and the clearing
 * methods wait for that work.
 */
#include "engine/history/HistoryRecorder.h"

#include "engine/history/PaintDataHelper.h"
#include "engine/protobuf/RoomBatch.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/FileUtils.h"

#include <algorithm>
#include <limits>

namespace {

bool canUndoNewest(const HistoryEntries &undoList)
{
    return !undoList.empty() && !undoList.back()->cacheDropped && !undoList.back()->undoCacheFailed;
}

bool canRedoNewest(const HistoryEntries &redoList)
{
    return !redoList.empty() && !redoList.back()->redoCacheFailed;
}

// The list must not be empty.
HistoryEntryPtr takeFirst(HistoryEntries &entries)
{
    HistoryEntryPtr first = std::move(entries.front());
    entries.erase(entries.begin());
    return first;
}

// Does not look at the cache flags, so canUndoNewest() or canRedoNewest() has to be asked
// beforehand.
HistoryEntryPtr moveNewest(HistoryEntries &from, HistoryEntries &to)
{
    if (from.empty())
        return nullptr;
    to.push_back(std::move(from.back()));
    from.pop_back();
    return to.back();
}

QStringList cacheNamesOf(const HistoryEntries &entries)
{
    QStringList names;
    for (const HistoryEntryPtr &entry : entries)
        names += entry->cacheNames();
    return names;
}

void removePhotos(const QString &photosFolder, const HistoryEntries &entries)
{
    for (const HistoryEntryPtr &entry : entries) {
        // existingKey() is used because key() would make up a UUID for an entry that has no photo.
        // With an empty folder the path would start at the file system root.
        if (!photosFolder.isEmpty() && !entry->existingKey().isEmpty())
            removePath(photosFolder + '/' + entry->existingKey());
    }
}

/// Makes the oldest undo entry, and the entries in effect before it, part of the permanent record.
HistoryEntryPtr commitOldest(MemberHistory &member, DrawData &record)
{
    const HistoryEntryPtr oldest = takeFirst(member.undoList);
    // Keeps the record in sequence. With undo entries 4 and 6 and pending entries 3 and 5, this
    // commits 3, then 4; entry 5 waits until 6 is committed.
    while (!member.pendingList.empty() && member.pendingList.front()->sequence() <= oldest->sequence())
        *record.add_allactions() = takeFirst(member.pendingList)->action();
    *record.add_allactions() = oldest->action();
    return oldest;
}

/// Leaves in the journal exactly what a replay needs on top of the committed actions. An entry that still waits to be
/// committed has to stay, however old; a marker of a committed entry has to go, however new, or the replay would undo
/// or redo another entry with it.
void pruneJournal(MemberHistory &member)
{
    // With both lists empty the limit stays at the maximum, so all markers go and only pending
    // entries remain. The redo list is read from its back because the entry undone last has the
    // lowest sequence.
    int oldestKept = std::numeric_limits<int>::max();
    if (!member.undoList.empty())
        oldestKept = member.undoList.front()->sequence();
    else if (!member.redoList.empty())
        oldestKept = member.redoList.back()->sequence();

    const HistoryEntries &pending = member.pendingList;
    const auto isSettled = [&](const HistoryEntryPtr &entry) {
        // A marker is judged by its target, not its own number: once entry 4 is committed and 5 is
        // the oldest kept, marker 9 for entry 4 goes.
        if (entry->undoRedoMarker)
            return entry->markedSequence < oldestKept;
        return entry->sequence() < oldestKept && std::find(pending.begin(), pending.end(), entry) == pending.end();
    };
    member.journal.erase(std::remove_if(member.journal.begin(), member.journal.end(), isSettled), member.journal.end());
}

} // namespace

HistoryRecorder::HistoryRecorder() = default;

HistoryRecorder::~HistoryRecorder()
{
    // Queued deletions hold a pointer to this recorder and use m_cache, so both must outlive them.
    waitForQueuedTasks();
}

void HistoryRecorder::taskQueued()
{
    // Needs no lock: raising the count can never fulfil the condition that waitForQueuedTasks()
    // sleeps on.
    ++m_queuedTasks;
}

void HistoryRecorder::taskEnded()
{
    // Under the lock, so that the recorder cannot be destroyed between the count and the wake-up.
    const std::lock_guard lock(m_taskMutex);
    if (--m_queuedTasks == 0)
        m_tasksEnded.notify_all();
}

void HistoryRecorder::waitForQueuedTasks()
{
    std::unique_lock lock(m_taskMutex);
    m_tasksEnded.wait(lock, [this] { return m_queuedTasks == 0; });
}

HistoryEntries HistoryRecorder::journalEntries() const
{
    return collect({&MemberHistory::journal});
}

HistoryEntries HistoryRecorder::entriesInEffect() const
{
    return collect({&MemberHistory::undoList, &MemberHistory::pendingList});
}

HistoryEntries HistoryRecorder::collect(std::initializer_list<HistoryEntries MemberHistory::*> lists) const
{
    HistoryEntries entries;
    for (const auto &[key, member] : m_members) {
        for (const auto list : lists)
            entries.insert(entries.end(), (member.*list).begin(), (member.*list).end());
    }
    // Each list is sorted by itself, but they interleave: undo entries 2 and 5 with pending entry
    // 3 must come out as 2, 3, 5.
    std::sort(entries.begin(), entries.end(),
              [](const HistoryEntryPtr &a, const HistoryEntryPtr &b) { return a->sequence() < b->sequence(); });
    return entries;
}

HistoryEntryPtr HistoryRecorder::newEntry(Any action, PixelRect rect)
{
    // One counter serves all members and the selection strokes, and clearing does not reset it.
    // Cache file names come from this number, so entries of different lists cannot collide.
    return std::make_shared<HistoryEntry>(rect, ++m_lastSequence, std::move(action));
}

void HistoryRecorder::addEntry(int key, DraftFolder *draft, const HistoryEntryPtr &entry, bool undoable, bool send)
{
    DrawData &record = *draft->autoDrawData();
    // A received action leaves the draft's queue only now that the history holds it.
    if (std::exchange(draft->pendingOtherReplay, false) && !record.otherreplayactions().empty())
        record.mutable_otherreplayactions()->DeleteSubrange(0, 1);

    const auto found = m_members.find(key);
    if (found == m_members.end())
        return;
    MemberHistory &member = found->second;

    // A marker enters neither list, only the journal. Other actions that cannot be undone wait in
    // pendingList until commitOldest() reaches an undo entry with a higher sequence.
    if (undoable) {
        dropUndone(member.redoList, draft);
        member.undoList.push_back(entry);
    } else if (!entry->undoRedoMarker) {
        member.pendingList.push_back(entry);
    }
    member.journal.push_back(entry);

    if (send && inRoom && key == localMemberKey) {
        entry->sendNumber = takeRoomActionNumber(record);
        member.outbox.push_back(entry);
    }
}

void HistoryRecorder::dropUndone(HistoryEntries &redoList, DraftFolder *draft)
{
    // Photo keys and cache names are read from the entries, so the list is cleared last.
    removePhotos(draft->photosPath(), redoList);
    dropCaches(redoList);
    redoList.clear();
}

void HistoryRecorder::dropCaches(const HistoryEntries &entries)
{
    // Some of these files may still be waiting to be written.
    if (m_queuedTasks > 0 && !entries.empty())
        dropCachesLater(entries);
    else
        m_cache.removeFiles(cacheNamesOf(entries));
}

void HistoryRecorder::dropCachesLater(const HistoryEntries &entries)
{
    // The names are copied into the task because the caller may clear its list before the task
    // runs.
    PaintDataHelper::instance()->run(this, [this, names = cacheNamesOf(entries)] { m_cache.removeFiles(names); });
}

bool HistoryRecorder::canUndoFor(int key) const
{
    const auto member = m_members.find(key);
    return member != m_members.end() && canUndoNewest(member->second.undoList);
}

bool HistoryRecorder::canRedoFor(int key) const
{
    const auto member = m_members.find(key);
    return member != m_members.end() && canRedoNewest(member->second.redoList);
}

// Only moves the entry. The journal learns of it through recordUndoRedo(), which takes the entry
// returned here.
HistoryEntryPtr HistoryRecorder::undoFor(int key)
{
    const auto member = m_members.find(key);
    return member == m_members.end() ? nullptr : moveNewest(member->second.undoList, member->second.redoList);
}

HistoryEntryPtr HistoryRecorder::redoFor(int key)
{
    const auto member = m_members.find(key);
    return member == m_members.end() ? nullptr : moveNewest(member->second.redoList, member->second.undoList);
}

bool HistoryRecorder::trim(int key, DraftFolder *draft)
{
    const auto found = m_members.find(key);
    if (found == m_members.end())
        return false;
    MemberHistory &member = found->second;

    HistoryEntries dropped;
    // The files are deleted later, so the total does not fall during this call; drop() counts the
    // excess down by each entry's size instead.
    qint64 excessBytes = RedoUndoCache::totalBytes() - limits.cacheBytes;
    const auto drop = [&](const HistoryEntryPtr &entry) {
        excessBytes -= entry->cachedBytes;
        dropped.push_back(entry);
    };

    const size_t maxEntries = inRoom ? limits.entriesInRoom : limits.entries;
    // Undone entries count towards the limit but are not committed, as they are not in effect.
    // With 3 undo and 3 redo entries in a room and a limit of 5, one undo entry is committed.
    while (!member.undoList.empty() && member.undoList.size() + member.redoList.size() > maxEntries)
        drop(commitOldest(member, *draft->autoDrawData()));
    // Selection strokes lose their files before the member's entries do, oldest first. They stay
    // in the list, since takeSelectionActions() still needs their actions; the flag stops undo
    // there and keeps a later trim from counting them twice. It is set only while there is excess.
    for (const HistoryEntryPtr &entry : m_selectionUndo) {
        if (excessBytes > 0 && !std::exchange(entry->cacheDropped, true))
            drop(entry);
    }
    while (!member.undoList.empty() && excessBytes > 0)
        drop(commitOldest(member, *draft->autoDrawData()));
    if (dropped.empty())
        return false;

    // Must follow the commits, because the oldest remaining entry decides what the journal keeps.
    pruneJournal(member);
    dropCachesLater(dropped);
    return true;
}

void HistoryRecorder::clearAll(const QString &photosFolder, bool undoPhotos)
{
    // A write still in the queue could otherwise put a file back after the wipe. It also lets
    // clear() delete at once.
    waitForQueuedTasks();
    for (auto &[key, member] : m_members) {
        removePhotos(photosFolder, member.redoList);
        if (undoPhotos)
            removePhotos(photosFolder, member.undoList);
        // Empties the lists but keeps the key in the map, so addEntry() still files under it
        // afterwards.
        member = {};
    }
    clear(photosFolder);
    m_cache.wipe();
}

int HistoryRecorder::discardAll()
{
    // Read before the wait, which brings the count to zero.
    const int tasks = m_queuedTasks;
    waitForQueuedTasks();
    for (auto &[key, member] : m_members)
        member = {};
    m_selectionUndo.clear();
    m_selectionRedo.clear();
    return tasks;
}

HistoryEntryPtr HistoryRecorder::recordStroke(DraftFolder *draft, const DrawLine &line, PixelRect rect)
{
    m_lastDirtyRect = rect;
    // A new stroke ends the redo branch, as an undoable entry does in addEntry(). Strokes are not
    // filed in any journal.
    dropUndone(m_selectionRedo, draft);
    return m_selectionUndo.emplace_back(newEntry(packMessage(line), rect));
}

bool HistoryRecorder::canUndo() const
{
    return canUndoNewest(m_selectionUndo);
}

bool HistoryRecorder::canRedo() const
{
    return canRedoNewest(m_selectionRedo);
}

HistoryEntryPtr HistoryRecorder::undo()
{
    return moveNewest(m_selectionUndo, m_selectionRedo);
}

HistoryEntryPtr HistoryRecorder::redo()
{
    return moveNewest(m_selectionRedo, m_selectionUndo);
}

ActionList HistoryRecorder::takeSelectionActions()
{
    ActionList actions;
    for (const HistoryEntryPtr &entry : m_selectionUndo) {
        *actions.Add() = entry->action();
        // The entry stays, so its pixels can still be undone, but its action is now empty. A
        // second call would return empty actions for these strokes.
        entry->setAction({});
    }
    return actions;
}

void HistoryRecorder::clear(const QString &photosFolder)
{
    // Has to come before the exchange, which empties the list. Photos of strokes still in effect
    // are left alone.
    removePhotos(photosFolder, m_selectionRedo);
    dropCaches(std::exchange(m_selectionRedo, {}));
    dropCaches(std::exchange(m_selectionUndo, {}));
}

HistoryEntryPtr HistoryRecorder::recordAction(int key, DraftFolder *draft, const Any &action,
                                              std::optional<PixelRect> rect, bool send)
{
    // A given rectangle also becomes the one that later calls without a rectangle fall back on.
    m_lastDirtyRect = rect.value_or(m_lastDirtyRect);
    const HistoryEntryPtr entry = newEntry(action, m_lastDirtyRect);
    addEntry(key, draft, entry, true, send);
    return entry;
}

HistoryEntryPtr HistoryRecorder::recordSkipped(int key, DraftFolder *draft, const Any &action)
{
    const HistoryEntryPtr entry = newEntry(action);
    entry->skipped = true;
    // Undoability follows from the kind of action, as if it had been applied, so the undo list
    // keeps the same order for later markers.
    addEntry(key, draft, entry, isUndoableAction(unwrapAction(action).action), false);
    return entry;
}

HistoryEntryPtr HistoryRecorder::recordUndoRedo(const ActionAuthor &author, DraftFolder *draft,
                                                const HistoryEntry &moved, bool undo, bool send)
{
    RedoUndoMsg marker;
    marker.set_undo(undo);
    const HistoryEntryPtr entry = newEntry(packHistoryAction(marker, author, inRoom));
    entry->undoRedoMarker = true;
    entry->markedSequence = moved.sequence();
    // Filed as not undoable: an undoable entry would clear the redo list, into which undoFor() has
    // just moved the entry.
    addEntry(author.key, draft, entry, false, send);
    return entry;
}
