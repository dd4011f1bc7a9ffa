#pragma once

#include "engine/history/HistoryEntry.h"
#include "engine/history/RedoUndoCache.h"
#include "engine/protobuf/ClipChanges.h"
#include "engine/protobuf/LayerAction.pb.h"

#include <QPointF>

#include <condition_variable>
#include <map>
#include <mutex>

class DraftFolder;

/// The history of one member key; each list is in filing order.
struct MemberHistory
{
    /// In a room: the local member's entries to be sent.
    HistoryEntries outbox;
    HistoryEntries undoList;
    /// The most recently undone entry is last.
    HistoryEntries redoList;
    /// Entries in effect that cannot be undone.
    HistoryEntries pendingList;
    /// Everything not yet committed to the draft, undone entries and undo and redo markers included.
    HistoryEntries journal;
};

struct HistoryLimits
{
    /// Undo and redo entries per member.
    size_t entries = 150;
    size_t entriesInRoom = 5;
    qint64 cacheBytes = qint64(5) << 30;
};

/// The warp with which a transform was committed.
struct DeformationRecord
{
    /// What was transformed, as in DeformationAction.type.
    int type = 0;
    std::vector<QPointF> points;
    DeformationParams params;
    bool newLayer = false;
    std::string newLayerId;
    int version = 0;
};

/// The action history of one canvas: files entries per member key and moves them between the undo and redo lists.
/// The canvas restores the pixels. GUI thread only.
class HistoryRecorder
{
public:
    HistoryRecorder();
    /// Waits for the queued tasks and removes the cache folder.
    ~HistoryRecorder();
    Q_DISABLE_COPY_MOVE(HistoryRecorder)

    bool inRoom = false;
    int localMemberKey = 0;
    HistoryLimits limits;

    RedoUndoCache &cache() { return m_cache; }

    /// The cache tasks of this history that have not ended. No cache file may be read while there are any.
    int queuedTasks() const { return m_queuedTasks; }
    void waitForQueuedTasks();

    /// Created when the key has none. Nothing is filed under a key before this was called for it.
    MemberHistory &memberHistory(int key) { return m_members[key]; }
    const std::map<int, MemberHistory> &memberHistories() const { return m_members; }
    int lastSequence() const { return m_lastSequence; }

    /// The journals of all members in sequence: what an auto-save stores as redoUndoActions.
    HistoryEntries journalEntries() const;
    /// The undo and pending lists of all members in sequence: what a full save appends to allActions.
    HistoryEntries entriesInEffect() const;

    /// An undoable entry drops the member's redo list with its files.
    void addEntry(int key, DraftFolder *draft, const HistoryEntryPtr &entry, bool undoable, bool send);

    bool canUndoFor(int key) const;
    bool canRedoFor(int key) const;
    /// Move the newest entry to the other list and return it; null when there is none.
    HistoryEntryPtr undoFor(int key);
    HistoryEntryPtr redoFor(int key);

    /// Keeps the member's history within `limits` by committing its oldest entries to the draft's auto record.
    /// True when anything changed, which calls for an auto-save.
    bool trim(int key, DraftFolder *draft);

    /// Empties every list and deletes the cache files, the photos of undone entries and, if asked, the other photos.
    void clearAll(const QString &photosFolder, bool undoPhotos);
    /// Empties every list without touching a file; returns the number of tasks it had to wait for.
    int discardAll();

    // The selection history: the strokes with which a selection is being painted.
    HistoryEntryPtr recordStroke(DraftFolder *draft, const DrawLine &line, PixelRect rect);
    const HistoryEntries &selectionUndo() const { return m_selectionUndo; }
    const HistoryEntries &selectionRedo() const { return m_selectionRedo; }
    bool canUndo() const;
    bool canRedo() const;
    HistoryEntryPtr undo();
    HistoryEntryPtr redo();
    ActionList takeSelectionActions();
    void clear(const QString &photosFolder);

    /// Files a packed action as undoable; without a rectangle it gets the one given last.
    HistoryEntryPtr recordAction(int key, DraftFolder *draft, const Any &action, std::optional<PixelRect> rect,
                                 bool send);
    /// Files a packed action that a replay could not apply, so that the draft keeps it and later undo markers still
    /// meet the entries they were made for.
    HistoryEntryPtr recordSkipped(int key, DraftFolder *draft, const Any &action);
    /// Files the marker that says that `moved` was just undone or redone.
    HistoryEntryPtr recordUndoRedo(const ActionAuthor &author, DraftFolder *draft, const HistoryEntry &moved, bool undo,
                                   bool send);

    // Builders. Values that are not passed are read from the layer's present info.
    HistoryEntryPtr recordMemberStroke(const ActionAuthor &author, DraftFolder *draft, const DrawLine &line,
                                       PixelRect rect, bool send);
    HistoryEntryPtr recordPaintPot(const ActionAuthor &author, DraftFolder *draft, const PaintPotAction &fill,
                                   std::optional<PixelRect> rect, bool send);
    HistoryEntryPtr recordAddLayer(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                   const std::string &srcLayerId, bool send);
    HistoryEntryPtr recordCopyLayer(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &copy,
                                    const std::string &srcLayerId, const ClipChanges &clipChanges, int ver, bool send);
    HistoryEntryPtr recordDeleteLayer(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                      const std::string &srcLayerId, const ClipChanges &clipChanges, PixelRect rect,
                                      bool send);
    HistoryEntryPtr recordReorderLayer(const ActionAuthor &author, DraftFolder *draft, int srcLayerIndex,
                                       int dstLayerIndex, const ClipChanges &clipChanges, bool send);
    HistoryEntryPtr recordClearLayer(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                     PixelRect rect, bool send);
    HistoryEntryPtr recordMergeLayerDown(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &upper,
                                         const LayerInfo &lower, const ClipChanges &clipChanges, int version,
                                         bool send);
    HistoryEntryPtr recordLayerOpacity(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                       float previousOpacity, bool send);
    HistoryEntryPtr recordLayerBlendMode(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                         int previousMode, bool send);
    HistoryEntryPtr recordHideShow(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer, bool send);
    HistoryEntryPtr recordLockLayerAlpha(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                         bool isLock, bool send);
    HistoryEntryPtr recordLayerName(const ActionAuthor &author, DraftFolder *draft, const std::string &layerId,
                                    const std::string &name);
    HistoryEntryPtr recordClipMask(const ActionAuthor &author, DraftFolder *draft, const ClipChanges &clipChanges,
                                   bool send);
    HistoryEntryPtr recordFlip(const ActionAuthor &author, DraftFolder *draft, const std::string &layerId, int type,
                               bool send);
    HistoryEntryPtr recordBgColor(const ActionAuthor &author, DraftFolder *draft, int oldColor, int newColor,
                                  bool send);
    HistoryEntryPtr recordBgVisible(const ActionAuthor &author, DraftFolder *draft, bool isVisible, bool send);
    HistoryEntryPtr recordFilter(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                 FilterAction::FilterType type, const Any &params, PixelRect wholeLayer, bool send);
    HistoryEntryPtr recordDeformation(const ActionAuthor &author, DraftFolder *draft, const LayerInfo &layer,
                                      const DeformationRecord &warp, PixelRect rect, bool send);
    HistoryEntryPtr recordSelectionDeformation(const ActionAuthor &author, DraftFolder *draft, bool copy,
                                               const LayerInfo &layer, const DeformationRecord &warp, PixelRect rect,
                                               bool send);
    HistoryEntryPtr recordCanvasSize(DraftFolder *draft, const ChangeCanvasSize &change, bool send);

    // ---- Placements and selection moves that a replay or a room applies: HistoryTransforms.cpp
    // Filed as they were recorded, with the rectangle whose old pixels the caller keeps as the undo cache.
    HistoryEntryPtr recordPlacePhoto(const ActionAuthor &author, DraftFolder *draft, const PlacePhotoAction &action,
                                     PixelRect rect, bool send);
    HistoryEntryPtr recordPlacePhoto(const ActionAuthor &author, DraftFolder *draft, const PlacePhotoActionV2 &action,
                                     PixelRect rect, bool send);
    HistoryEntryPtr recordSelectionMove(const ActionAuthor &author, DraftFolder *draft,
                                        const LayerSelectionMoveV2 &move, PixelRect rect, bool send);

    // Frame actions are never sent to a room.
    HistoryEntryPtr recordAddFrame(int key, DraftFolder *draft, int frameId, int srcFrameId, bool bgVisible);
    HistoryEntryPtr recordDeleteFrame(int key, DraftFolder *draft, const GifFrameData &frame, int srcFrameId,
                                      bool bgVisible);
    struct DeletedFrame
    {
        GifFrameData frame;
        int srcFrameId = 0;
        bool bgVisible = false;
    };
    HistoryEntryPtr recordDeleteFrames(int key, DraftFolder *draft, int selFrameId,
                                       const std::vector<DeletedFrame> &frames);
    HistoryEntryPtr recordReorderFrame(int key, DraftFolder *draft, int srcIndex, int dstIndex);
    HistoryEntryPtr recordLayerVisibleInAllFrames(int key, DraftFolder *draft, const std::string &layerId,
                                                  const std::vector<int> &frameIds, bool visible);
    HistoryEntryPtr recordLayerToFrame(int key, DraftFolder *draft,
                                       const google::protobuf::RepeatedPtrField<AddFrameAction> &frames,
                                       int srcFrameId);
    /// The copies are recorded with their layer states: a replay has no clipboard to paste from.
    HistoryEntryPtr recordCopyFrames(int key, DraftFolder *draft, const std::vector<GifFrameData> &copies,
                                     int srcFrameId, bool bgVisible);

private:
    friend class PaintDataHelper;

    void taskQueued();
    void taskEnded();

    HistoryEntryPtr newEntry(Any action, PixelRect rect = {});
    HistoryEntryPtr record(const ActionAuthor &author, DraftFolder *draft, const google::protobuf::Message &action,
                           bool send, PixelRect rect = {});
    HistoryEntries collect(std::initializer_list<HistoryEntries MemberHistory::*> lists) const;
    void dropCaches(const HistoryEntries &entries);
    void dropCachesLater(const HistoryEntries &entries);
    void dropUndone(HistoryEntries &redoList, DraftFolder *draft);

    RedoUndoCache m_cache;
    std::map<int, MemberHistory> m_members;
    HistoryEntries m_selectionUndo;
    HistoryEntries m_selectionRedo;
    int m_lastSequence = 0;
    PixelRect m_lastDirtyRect;

    std::atomic<int> m_queuedTasks{0};
    std::mutex m_taskMutex;
    std::condition_variable m_tasksEnded;
};
