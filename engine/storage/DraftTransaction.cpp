#include "engine/storage/DraftTransaction.h"

#include "engine/storage/AppPaths.h"
#include "engine/storage/DraftFlush.h"
#include "engine/storage/FileHelpers.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/FileUtils.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

constexpr char MarkerKey[] = "tmpValid";

struct RecordFile
{
    QString temporary;
    QString final;
    SaveStep writeStep;
    SaveStep replaceStep;
};

struct RecordFiles
{
    RecordFile paint;
    RecordFile brush;
    RecordFile info;
};

RecordFiles recordFiles(const DraftLayout &folder, bool autoSave)
{
    using Step = SaveStep;
    const RecordFile info{folder.tmpInfoPath(), folder.infoPath(), Step::WriteInfo, Step::ReplaceInfo};
    if (autoSave) {
        return {{folder.paintTmpAsPath(), folder.paintAsPath(), Step::WriteAutoPaint, Step::ReplaceAutoPaint},
                {folder.brushTmpAsPath(), folder.brushAsPath(), Step::WriteAutoBrush, Step::ReplaceAutoBrush},
                info};
    }
    return {{folder.paintTmpPath(), folder.paintPath(), Step::WritePaint, Step::ReplacePaint},
            {folder.brushTmpPath(), folder.brushPath(), Step::WriteBrush, Step::ReplaceBrush},
            info};
}

bool writeMarker(const DraftLayout &folder, bool valid)
{
    return writeJsonFile(folder.helperPath(), DraftHelpInfo(valid));
}

/// None when the marker is there but cannot be read.
std::optional<bool> readMarker(const DraftLayout &folder)
{
    if (!QFileInfo(folder.helperPath()).isFile())
        return false;
    const std::optional<QByteArray> text = readBinaryFile(folder.helperPath());
    if (!text)
        return std::nullopt;
    return QJsonDocument::fromJson(*text).object().value(MarkerKey).toBool();
}

bool writePaintRecord(const QString &path, const SaveJob &job)
{
    AtomicFile file(path);
    for (const QByteArray &actions : job.serializedActions)
        file.write(actions);
    std::string rest;
    return job.drawData.SerializeToString(&rest) && file.write(rest.data(), qint64(rest.size())) && file.commit();
}

bool stagePixelFiles(const SaveJob &job)
{
    const DraftLayout staging = job.target.staging();
    if (QFileInfo::exists(staging.rootPath()) && !removePath(staging.rootPath()))
        return false;
    return !job.stageFiles
           || (AppPaths::ensureDir(staging.layersPath()) && job.stageFiles(staging) && syncToDisk(staging.rootPath()));
}

SaveStep writeTemporaries(const SaveJob &job, const std::function<bool()> &beforeCommit)
{
    const RecordFiles files = recordFiles(job.target, job.autoSave);
    if (!job.autoSave && !stagePixelFiles(job))
        return SaveStep::WritePixels;
    if (!writePaintRecord(files.paint.temporary, job))
        return files.paint.writeStep;
    if (!writeMessageFile(files.brush.temporary, job.brushData))
        return files.brush.writeStep;
    if (!writeMessageFile(files.info.temporary, job.info))
        return files.info.writeStep;
    if (!beforeCommit())
        return SaveStep::WritePixels;
    return writeMarker(job.target, true) ? SaveStep::Done : SaveStep::Commit;
}

/// They may be what fills the disk, and the next auto-save needs room.
void removeTemporaries(const SaveJob &job)
{
    const RecordFiles files = recordFiles(job.target, job.autoSave);
    for (const RecordFile &file : {files.info, files.brush, files.paint})
        QFile::remove(file.temporary);
    removePath(job.target.staging().rootPath());
}

enum class Flush { Now, Later };

/// A temporary that is gone was moved before an interruption. Renames left to flush later have to be flushed before
/// the marker is cleared, since a power cut may undo them.
bool replaceFile(const QString &temporary, const QString &final, Flush flush = Flush::Now)
{
    if (!QFileInfo::exists(temporary))
        return true;
    if (QFileInfo(final).isDir())
        removePath(final);
    if (flush == Flush::Now)
        return renameDurably(temporary, final);
    return std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(final).constData()) == 0;
}

/// Layer files that a full save left unflushed, by the folder they are in.
struct PendingFlush
{
    QStringList files;
    /// Folders of files that the save has replaced, removed after the flush.
    QStringList removals;
    /// The folder as it was before the save, which goes only once the files are on the disk.
    QString rollback;
    /// The folder whose note has the save's document rebuild it, once the document is written.
    QString noteFolder;
    std::shared_future<bool> running;
};

std::mutex &flushMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QString, PendingFlush> &pendingFlushes()
{
    static std::map<QString, PendingFlush> pending;
    return pending;
}

QString flushKey(const DraftLayout &folder)
{
    return QDir::cleanPath(QDir(folder.rootPath()).absolutePath());
}

/// Side by side, which lets the disk take them together. Only the content is flushed: the names are on the disk since
/// their folder was. A file that is gone has nothing left to keep.
bool flushFiles(const QStringList &files)
{
    constexpr int MaxThreads = 4;
    std::atomic<int> next{0};
    std::atomic<bool> flushed{true};
    const auto work = [&] {
        for (int i = next++; i < files.size(); i = next++) {
            const int handle = ::open(QFile::encodeName(files[i]).constData(), O_RDONLY | O_CLOEXEC);
            if (handle < 0) {
                flushed = flushed && errno == ENOENT;
                continue;
            }
            // EINVAL is a file system that has nothing to flush.
            if (::fdatasync(handle) != 0 && errno != EINVAL)
                flushed = false;
            ::close(handle);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < std::min(int(files.size()), MaxThreads); ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    return flushed;
}

QString besideFolder(const DraftLayout &folder, const char *ending)
{
    return QDir::cleanPath(QDir(folder.rootPath()).absolutePath()) + ending;
}

/// A full save renames its new layer files into the folder without waiting for their bytes, and a power cut before
/// those reach the disk would leave the folder's new records with pixels that were never written. Until they are on
/// the disk, the folder's files as they were before the save are kept beside it as hard links, which costs neither
/// bytes nor a flush of their content: everything in the folder is on the disk before anything is written into it.
/// A start that finds them puts them back, which brings the draft back as it was before the save, auto-saved strokes
/// and all; the save itself had not ended, or its document holds the same work.
constexpr char RollbackEnding[] = ".beforesave";
/// Made under this name, so that a start never takes a half-made copy for a whole one.
constexpr char RollbackMakingEnding[] = ".beforesave.new";
/// Where a folder or its copy goes to be removed, so that a start never takes a half-removed one for a whole one.
constexpr char DiscardedEnding[] = ".discarded";

bool discardDurably(const QString &path, const QString &discarded)
{
    if (!QFileInfo::exists(path))
        return true;
    if (QFileInfo::exists(discarded) && !removePath(discarded))
        return false;
    if (!renameDurably(path, discarded))
        return false;
    removePath(discarded);
    return true;
}

/// False when the file system cannot link the files, or the disk refuses.
bool keepRollback(const DraftLayout &folder)
{
    const QString root = QDir::cleanPath(QDir(folder.rootPath()).absolutePath());
    const QString making = besideFolder(folder, RollbackMakingEnding);
    const QString discarded = besideFolder(folder, DiscardedEnding);
    if (!discardDurably(making, discarded) || !discardDurably(besideFolder(folder, RollbackEnding), discarded))
        return false;
    const QString staging = QDir::cleanPath(QDir(folder.staging().rootPath()).absolutePath()) + '/';
    QSet<QString> folders{making};
    bool linked = QDir().mkpath(making);
    const QDir rootDir(root);
    for (const QFileInfo &file : listFilesRecursively(root)) {
        const QString path = QDir::cleanPath(file.absoluteFilePath());
        if (!linked)
            break;
        if (path.startsWith(staging))
            continue;
        const QString copy = making + '/' + rootDir.relativeFilePath(path);
        for (QString parent = QFileInfo(copy).absolutePath(); !folders.contains(parent);
             parent = QFileInfo(parent).absolutePath())
            folders << parent;
        linked = QDir().mkpath(QFileInfo(copy).absolutePath())
                 && ::link(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()) == 0;
    }
    // Only the names: the files' bytes are on the disk already.
    for (const QString &path : qAsConst(folders))
        linked = linked && syncToDisk(path);
    linked = linked && renameDurably(making, besideFolder(folder, RollbackEnding));
    if (!linked)
        discardDurably(making, discarded);
    return linked;
}

/// Once the new files are on the disk the copy must go for good: a start that found it later would take back the
/// strokes auto-saved since.
bool dropRollback(const QString &rollback)
{
    const int rootLength = rollback.size() - int(sizeof(RollbackEnding) - 1);
    return rollback.isEmpty() || discardDurably(rollback, rollback.left(rootLength) + DiscardedEnding);
}

bool flushAndRemove(const PendingFlush &pending)
{
    const bool flushed = flushFiles(pending.files);
    for (const QString &path : pending.removals)
        removePath(path);
    return flushed;
}

/// Left to the next write into the folder, which is the first thing that may not find them there: until then they
/// only stand in for files that hold the same. The note goes last: a start that finds it with the copy gone rebuilds
/// the folder as the save left it.
bool dropStandIns(const PendingFlush &pending)
{
    return dropRollback(pending.rollback) && (pending.noteFolder.isEmpty() || DraftFlush::dropNote(pending.noteFolder));
}

/// Adds files to those that the folder waits for.
void flushLater(const DraftLayout &folder, const QStringList &files, const QString &removal)
{
    if (files.isEmpty() && removal.isEmpty())
        return;
    // A flush that is under way covers only its own files; it ends first, so the list is one of files not yet begun.
    DraftTransaction::waitForFlush(folder);
    const std::lock_guard lock(flushMutex());
    PendingFlush &pending = pendingFlushes()[flushKey(folder)];
    pending.files += files;
    if (!removal.isEmpty())
        pending.removals += removal;
}

/// The save's own files are in the folder's waiting list by now, and nothing else can be: every write waits for it.
void keepRollbackUntilFlushed(const DraftLayout &folder)
{
    const std::lock_guard lock(flushMutex());
    pendingFlushes()[flushKey(folder)].rollback = besideFolder(folder, RollbackEnding);
}

/// The layer files' new names reach the disk in one flush of their folder, rather than one each. Their content is left
/// to a flush of its own, after the document.
bool replacePixelFiles(const DraftLayout &folder)
{
    const DraftLayout staging = folder.staging();
    const QDir layers(folder.layersPath());
    const QFileInfoList staged = listFilesRecursively(staging.layersPath());
    if (!staged.isEmpty() && !layers.mkpath("."))
        return false;
    // The old files are moved aside first, into the staging folder, which goes once the new files are flushed. A
    // rename over a file would make the file system free the old file's blocks and start writing out the new one then
    // and there, while the save is still to write the document, which is the copy that is flushed at once.
    const QDir aside(staging.rootPath() + "/replaced");
    const auto move = [](const QString &from, const QString &to) {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    QStringList replaced;
    bool moved = true;
    for (const QFileInfo &file : staged) {
        replaced << layers.filePath(file.fileName());
        const QFileInfo old(replaced.back());
        const QString oldAside = aside.filePath(file.fileName());
        const bool isAside = old.isFile() && !old.isSymLink() && aside.mkpath(".") && move(old.filePath(), oldAside);
        if (!replaceFile(file.filePath(), replaced.back(), Flush::Later)) {
            // Until the transaction is completed, the draft shows the layer as it was.
            if (isAside)
                move(oldAside, replaced.back());
            moved = false;
            break;
        }
    }
    // As renameDurably(): the names have changed whatever the flush says.
    if (!staged.isEmpty())
        syncToDisk(folder.layersPath());
    if (!moved || !replaceFile(staging.coverPath(true), folder.coverPath(true))) {
        flushLater(folder, replaced, {});
        return false;
    }
    if (aside.exists()) {
        flushLater(folder, replaced, staging.rootPath());
    } else {
        flushLater(folder, replaced, {});
        removePath(staging.rootPath());
    }
    return true;
}

/// Can be repeated from any point at which it was interrupted.
SaveStep replaceFinals(const DraftLayout &folder, bool autoSave)
{
    if (!autoSave && !replacePixelFiles(folder))
        return SaveStep::ReplacePixels;
    const RecordFiles files = recordFiles(folder, autoSave);
    for (const RecordFile &file : {files.paint, files.brush, files.info}) {
        if (!replaceFile(file.temporary, file.final))
            return file.replaceStep;
    }
    return writeMarker(folder, false) ? SaveStep::Done : SaveStep::End;
}

} // namespace

QString DraftHelpInfo::toJson() const
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{MarkerKey, tmpValid}}).toJson(QJsonDocument::Compact));
}

bool isCommitted(SaveStep result)
{
    return result == SaveStep::Done || (result > SaveStep::Commit && result != SaveStep::WritePixels);
}

std::recursive_mutex &DraftTransaction::mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

SaveStep DraftTransaction::write(const SaveJob &job)
{
    // What is written here builds on the files that an opened document unpacked.
    if (!DraftFlush::wait(job.target.rootPath()))
        return SaveStep::Begin;
    const std::lock_guard lock(mutex());
    if (!AppPaths::ensureDir(job.target.rootPath()) || !finishInterrupted(job.target) || !waitForFlush(job.target)
        || !writeMarker(job.target, false))
        return SaveStep::Begin;

    bool rollbackKept = false;
    const auto beforeCommit = [&] {
        if (job.autoSave)
            return true;
        rollbackKept = keepRollback(job.target);
        // Where the folder cannot be kept that way, the new files have to be on the disk before the commit.
        if (rollbackKept)
            return true;
        QStringList staged;
        for (const QFileInfo &file : listFilesRecursively(job.target.staging().rootPath()))
            staged << file.absoluteFilePath();
        return flushFiles(staged);
    };
    if (const SaveStep failed = writeTemporaries(job, beforeCommit); failed != SaveStep::Done) {
        removeTemporaries(job);
        if (rollbackKept)
            dropRollback(besideFolder(job.target, RollbackEnding));
        return failed;
    }
    const SaveStep result = replaceFinals(job.target, job.autoSave);
    if (rollbackKept)
        keepRollbackUntilFlushed(job.target);
    return result;
}

bool DraftTransaction::forgetUnfinishedSave(const DraftLayout &folder)
{
    const std::lock_guard lock(mutex());
    if (!waitForFlush(folder))
        return false;
    const QString discarded = besideFolder(folder, DiscardedEnding);
    return discardDurably(besideFolder(folder, RollbackMakingEnding), discarded)
           && discardDurably(besideFolder(folder, RollbackEnding), discarded);
}

bool DraftTransaction::putBackUnfinishedSave(const DraftLayout &folder)
{
    const std::lock_guard lock(mutex());
    // A save of this process is not unfinished: its files are flushed here, and the copy goes.
    if (!waitForFlush(folder))
        return false;
    const QString root = QDir::cleanPath(QDir(folder.rootPath()).absolutePath());
    const QString discarded = besideFolder(folder, DiscardedEnding);
    const QString rollback = besideFolder(folder, RollbackEnding);
    if (!discardDurably(besideFolder(folder, RollbackMakingEnding), discarded))
        return false;
    // The save's document was written: it rebuilds the folder as the save left it.
    if (DraftFlush::hasNote(root))
        return discardDurably(rollback, discarded);
    if (!QFileInfo(rollback).isDir()) {
        removePath(discarded);
        return true;
    }
    qInfo("草稿回到保存前");
    return discardDurably(root, discarded) && renameDurably(rollback, root);
}

bool DraftTransaction::finishInterrupted(const DraftLayout &folder)
{
    const std::lock_guard lock(mutex());
    // The description is renamed last, so without its temporary there is nothing left to do.
    if (!QFileInfo(folder.tmpInfoPath()).isFile())
        return true;
    const std::optional<bool> committed = readMarker(folder);
    if (!committed || !*committed)
        return committed.has_value();

    // It also tells which temporaries are this transaction's; the others may be left from one that never committed.
    ExportDraftInfo info;
    if (!readMessageFile(folder.tmpInfoPath(), info))
        return false;
    const SaveStep result = replaceFinals(folder, info.isautosave());
    return result == SaveStep::Done || result == SaveStep::End;
}

void DraftTransaction::flushInBackground(const DraftLayout &folder)
{
    const std::lock_guard lock(flushMutex());
    const auto pending = pendingFlushes().find(flushKey(folder));
    if (pending != pendingFlushes().end() && !pending->second.running.valid())
        pending->second.running = std::async(std::launch::async, flushAndRemove, pending->second).share();
}

bool DraftTransaction::waitForFlush(const DraftLayout &folder)
{
    PendingFlush pending;
    {
        const std::lock_guard lock(flushMutex());
        const auto found = pendingFlushes().find(flushKey(folder));
        if (found == pendingFlushes().end())
            return true;
        pending = std::move(found->second);
        pendingFlushes().erase(found);
    }
    // A flush that failed on its thread is tried once more: the disk may have had a passing fault.
    if (((pending.running.valid() && pending.running.get()) || flushAndRemove(pending)) && dropStandIns(pending))
        return true;
    const std::lock_guard lock(flushMutex());
    PendingFlush &retry = pendingFlushes()[flushKey(folder)];
    retry.files += pending.files;
    retry.rollback = pending.rollback;
    retry.noteFolder = pending.noteFolder;
    return false;
}

void DraftTransaction::documentWritten(const DraftLayout &folder, const QString &documentPath)
{
    {
        const std::lock_guard lock(flushMutex());
        const auto found = pendingFlushes().find(flushKey(folder));
        if (found == pendingFlushes().end())
            return;
        if (!found->second.running.valid() && DraftFlush::writeNote(folder.rootPath(), documentPath)) {
            found->second.noteFolder = folder.rootPath();
            return;
        }
    }
    // Without the note, a start after a power cut would only have the folder as it was before the save, and the save
    // may hold strokes that no auto-save has.
    waitForFlush(folder);
}

void DraftTransaction::waitForFlushesExcept(const DraftLayout &folder)
{
    std::vector<QString> others;
    {
        const std::lock_guard lock(flushMutex());
        for (const auto &entry : pendingFlushes()) {
            if (entry.first != flushKey(folder))
                others.push_back(entry.first);
        }
    }
    for (const QString &other : others)
        waitForFlush(DraftLayout(other));
}
