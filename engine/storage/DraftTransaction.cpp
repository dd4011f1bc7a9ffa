#include "engine/storage/DraftTransaction.h"

#include "engine/storage/AppPaths.h"
#include "engine/storage/DraftFlush.h"
#include "engine/storage/FileHelpers.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/FileUtils.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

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

SaveStep writeTemporaries(const SaveJob &job)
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

/// The layer files' new names reach the disk in one flush of their folder, rather than one each.
bool replacePixelFiles(const DraftLayout &folder)
{
    const DraftLayout staging = folder.staging();
    const QDir layers(folder.layersPath());
    const QFileInfoList staged = listFilesRecursively(staging.layersPath());
    if (!staged.isEmpty() && !layers.mkpath("."))
        return false;
    for (const QFileInfo &file : staged) {
        if (!replaceFile(file.filePath(), layers.filePath(file.fileName()), Flush::Later))
            return false;
    }
    // As renameDurably(): the names have changed whatever the flush says.
    if (!staged.isEmpty())
        syncToDisk(folder.layersPath());
    if (!replaceFile(staging.coverPath(true), folder.coverPath(true)))
        return false;
    removePath(staging.rootPath());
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
    if (!AppPaths::ensureDir(job.target.rootPath()) || !finishInterrupted(job.target)
        || !writeMarker(job.target, false))
        return SaveStep::Begin;

    if (const SaveStep failed = writeTemporaries(job); failed != SaveStep::Done) {
        removeTemporaries(job);
        return failed;
    }
    return replaceFinals(job.target, job.autoSave);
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
