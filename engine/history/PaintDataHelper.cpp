/*
 * Moves undo pixels between memory and each history's cache files, with one mutex around the file
 * access. writeCache builds its write as a task and either runs it on the caller's thread or gives
 * it to run, which tells the recorder when a task is queued and ended. readCache works on the
 * caller's thread.
 */
#include "engine/history/PaintDataHelper.h"

#include "engine/history/HistoryRecorder.h"
#include "engine/util/FileUtils.h"

#include <QDebug>

PaintDataHelper::PaintDataHelper()
{
    m_pool.setMaxThreadCount(1);
}

PaintDataHelper *PaintDataHelper::instance()
{
    // Never destroyed; every history waits for its own tasks before it goes.
    static auto *const helper = new PaintDataHelper;
    return helper;
}

void PaintDataHelper::writeCache(const HistoryEntryPtr &entry, HistoryRecorder *recorder, const QString &name,
                                 PixelBuffer pixels, int key, bool queued)
{
    auto write = [this, entry, &cache = recorder->cache(), name, pixels = std::move(pixels), key] {
        {
            const QMutexLocker locker(&m_mutex);
            // An existing file ends the whole task, so its bytes are not added to the entry twice
            // and no signal goes out.
            if (QFileInfo(cache.filePath(name)).isFile())
                return;
            if (!pixels.isEmpty() && cache.writeFile(name, pixels)) {
                entry->cachedBytes += pixels.size();
            } else {
                qDebug() << "Cannot write the history's cache file" << cache.filePath(name);
                entry->markCacheFailed(name);
            }
        }
        // Emitted with the mutex released, so a directly connected slot can call readCache without
        // deadlocking.
        emit notifyFreeRedoUndoCache(key);
    };
    if (queued)
        run(recorder, std::move(write));
    else
        write();
}

PixelBuffer PaintDataHelper::readCache(HistoryRecorder *recorder, const QString &name, PixelRect rect)
{
    const QString path = recorder->cache().filePath(name);
    const QMutexLocker locker(&m_mutex);
    PixelBuffer pixels = readBinaryFile(path).value_or(PixelBuffer());
    if (pixels.size() == rect.byteCount())
        return pixels;
    qDebug() << "The history's cache file" << path << "holds" << pixels.size() << "bytes instead of"
             << rect.byteCount();
    return {};
}

void PaintDataHelper::run(HistoryRecorder *recorder, std::function<void()> task)
{
    // Counted before the start, so a task still waiting in the pool is already included.
    recorder->taskQueued();
    m_pool.start([recorder, task = std::move(task)]() mutable {
        task();
        // Destroys the task's captures, such as the entry pointer, before the recorder hears that
        // the task has ended.
        task = nullptr;
        recorder->taskEnded();
    });
}
