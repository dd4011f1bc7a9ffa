#include "engine/storage/DraftFlush.h"

#include "engine/storage/FileHelpers.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/FileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

/// Beside the folder, so that the folder holds only the draft's own files.
constexpr char NoteEnding[] = ".unflushed";
/// Files are flushed this many at a time, which lets the disk take them together.
constexpr int FlushThreads = 8;

QString keyOf(const QString &dataFolder)
{
    return QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
}

QString notePath(const QString &dataFolder)
{
    return keyOf(dataFolder) + NoteEnding;
}

QString parentOf(const QString &dataFolder)
{
    return QFileInfo(keyOf(dataFolder)).absolutePath();
}

struct Flush
{
    std::shared_future<bool> done;
    /// Tells a later flush of the same folder from this one.
    quint64 number = 0;
};

struct Pending
{
    std::mutex mutex;
    std::map<QString, Flush> flushes;
    quint64 started = 0;
};

Pending &pending()
{
    static Pending flushes;
    return flushes;
}

bool syncFiles(const QString &folder)
{
    QSet<QString> paths;
    paths << folder;
    for (const QFileInfo &file : listFilesRecursively(folder))
        paths << file.absoluteFilePath() << file.absolutePath();
    const QStringList list(paths.cbegin(), paths.cend());
    std::atomic<int> next{0};
    std::atomic<bool> synced{true};
    const auto work = [&] {
        for (int i = next++; i < list.size(); i = next++) {
            if (!syncToDisk(list[i]))
                synced = false;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < std::min(list.size(), FlushThreads); ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    return synced;
}

} // namespace

bool DraftFlush::writeNote(const QString &dataFolder, const QString &documentPath)
{
    const QString path = QFileInfo(documentPath).absoluteFilePath();
    return writeFileAtomically(notePath(dataFolder), path.toUtf8());
}

bool DraftFlush::dropNote(const QString &dataFolder)
{
    const QString note = notePath(dataFolder);
    if (!QFileInfo::exists(note))
        return true;
    return QFile::remove(note) && syncToDisk(parentOf(dataFolder));
}

bool DraftFlush::flushNow(const QString &dataFolder)
{
    // The note goes only once everything it stands for is on the disk.
    // A note that stayed would have a later start throw away what is written into the folder from now on.
    return syncFiles(dataFolder) && dropNote(dataFolder);
}

void DraftFlush::flushLater(const QString &dataFolder)
{
    Pending &all = pending();
    const QString key = keyOf(dataFolder);
    std::unique_lock lock(all.mutex);
    // An earlier flush of the folder ends first; waiting for it does not hold up the flushes of other folders.
    for (;;) {
        const auto found = all.flushes.find(key);
        if (found == all.flushes.end() || !found->second.done.valid()
            || found->second.done.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            break;
        const std::shared_future<bool> earlier = found->second.done;
        lock.unlock();
        earlier.wait();
        lock.lock();
    }
    all.flushes[key] = {std::async(std::launch::async, flushNow, dataFolder).share(), ++all.started};
}

bool DraftFlush::wait(const QString &dataFolder)
{
    Flush flush;
    {
        Pending &all = pending();
        const std::lock_guard lock(all.mutex);
        const auto found = all.flushes.find(keyOf(dataFolder));
        if (found == all.flushes.end())
            return true;
        flush = found->second;
    }
    // A flush that failed is tried again, and is still owed until one succeeds; a folder that is gone owes nothing.
    const bool flushed = flush.done.get() || flushNow(dataFolder) || !QFileInfo::exists(dataFolder);
    if (flushed) {
        Pending &all = pending();
        const std::lock_guard lock(all.mutex);
        const auto found = all.flushes.find(keyOf(dataFolder));
        if (found != all.flushes.end() && found->second.number == flush.number)
            all.flushes.erase(found);
    }
    return flushed;
}

void DraftFlush::waitForAll()
{
    std::vector<QString> folders;
    {
        Pending &all = pending();
        const std::lock_guard lock(all.mutex);
        for (const auto &entry : all.flushes)
            folders.push_back(entry.first);
    }
    for (const QString &folder : folders)
        wait(folder);
}

bool DraftFlush::hasNote(const QString &dataFolder)
{
    return QFileInfo::exists(notePath(dataFolder));
}

QString DraftFlush::unflushedDocument(const QString &dataFolder)
{
    const std::optional<QByteArray> note = readBinaryFile(notePath(dataFolder));
    if (!note)
        return {};
    const QString document = QString::fromUtf8(*note);
    return QFileInfo(document).isFile() ? document : QString();
}
