#pragma once

#include "engine/protobuf/ActionPacking.h"
#include "engine/render/PixelRect.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

/// One recorded action, with the names of the cache files from which undo and redo restore its pixels.
class HistoryEntry
{
public:
    HistoryEntry(PixelRect dirtyRect, int sequence, Any action);

    const Any &action() const { return m_action; }
    void setAction(Any action) { m_action = std::move(action); }
    PixelRect dirtyRect() const { return m_dirtyRect; }
    int sequence() const { return m_sequence; }

    /// The name of the entry's photo file: a UUID made on the first call.
    QString key();
    QString existingKey() const { return m_key; }

    /// The pixels of dirtyRect() before and after the action.
    QString undoCacheName() const;
    QString redoCacheName() const;

    // An action that changes several layers keeps one file per part.
    void setUndoPartCount(int count) { m_undoPartCount = count; }
    void setRedoPartCount(int count) { m_redoPartCount = count; }
    QStringList undoPartNames() const;
    QStringList redoPartNames() const;
    void addUndoRect(PixelRect rect) { m_undoRects.push_back(rect); }
    void addRedoRect(PixelRect rect) { m_redoRects.push_back(rect); }
    void clearRedoRects() { m_redoRects.clear(); }
    const std::vector<PixelRect> &undoRects() const { return m_undoRects; }
    const std::vector<PixelRect> &redoRects() const { return m_redoRects; }

    /// Every cache file the entry may have.
    QStringList cacheNames() const;
    /// Notes that the file of that name could not be written. Safe on any thread.
    void markCacheFailed(const QString &name);

    /// The painted extent of the layer before a stroke was merged into it.
    PixelRect layerRectBefore;
    /// The cache files were deleted or found damaged; undo stops before the entry.
    bool cacheDropped = false;
    /// The entry records an undo or a redo of the entry with the sequence number `markedSequence`.
    bool undoRedoMarker = false;
    int markedSequence = 0;
    /// A replay could not apply the action. It keeps its place in the history, but undo and redo of it change nothing.
    bool skipped = false;
    /// The number under which the entry goes to the room.
    int sendNumber = 0;

    // Set by the cache writer, on its own thread.
    std::atomic<qint64> cachedBytes{0};
    std::atomic<bool> undoCacheFailed{false};
    std::atomic<bool> redoCacheFailed{false};

private:
    QStringList partNames(int count, const char *suffix) const;

    Any m_action;
    PixelRect m_dirtyRect;
    int m_sequence;
    QString m_key;
    int m_undoPartCount = 0;
    int m_redoPartCount = 0;
    std::vector<PixelRect> m_undoRects;
    std::vector<PixelRect> m_redoRects;
};

/// Shared by the history's lists and by queued cache tasks, so no entry is freed under a task.
using HistoryEntryPtr = std::shared_ptr<HistoryEntry>;
using HistoryEntries = std::vector<HistoryEntryPtr>;
