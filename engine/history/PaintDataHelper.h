#pragma once

#include "engine/history/HistoryEntry.h"

#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <functional>

class HistoryRecorder;

/// Writes and reads the pixel cache files of every history. Queued work runs on one thread, in order.
class PaintDataHelper : public QObject
{
    Q_OBJECT

public:
    static PaintDataHelper *instance();

    /// Stores pixels under one of the entry's cache file names in the recorder's cache folder. An existing file is
    /// kept. When the pixels are missing or cannot be written, the entry can no longer be undone (or redone).
    void writeCache(const HistoryEntryPtr &entry, HistoryRecorder *recorder, const QString &name, PixelBuffer pixels,
                    int key, bool queued);

    /// Empty, with a debug line, when the file is missing or does not hold exactly the pixels of `rect`.
    PixelBuffer readCache(HistoryRecorder *recorder, const QString &name, PixelRect rect);

    /// Queues a task, which counts among the recorder's queuedTasks() until it has run.
    void run(HistoryRecorder *recorder, std::function<void()> task);

signals:
    /// Emitted on the writing thread after every attempt to write a file, whichever history it belongs to.
    void notifyFreeRedoUndoCache(int key);

private:
    PaintDataHelper();

    QMutex m_mutex;
    QThreadPool m_pool;
};
