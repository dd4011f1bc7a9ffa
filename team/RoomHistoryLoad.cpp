// The room history walk: the inline entries go to the canvas at once, the paint files after their download, in the
// order of the list, and the canvas hears when the list is through.

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/RoomRecords.h"
#include "engine/protobuf/Validation.h"
#include "engine/util/ByteOrder.h"
#include "engine/util/FileUtils.h"
#include "services/Setting.h"
#include "team/TeaPaintHelper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>

namespace {

/// paintSeq, senderId and the chunk's length, each 4 bytes.
constexpr qint64 RecordHeaderSize = 12;

/// Unpacks the archive's files below `folder`, in the archive's order, and gives their paths. Entries whose names
/// could reach outside the folder, links and folders are passed over. Empty when the file is no archive. An archive
/// that unpacks to more than `limit` bytes, in all or in one entry, is refused as soon as that shows (`tooLarge`):
/// a small download can unpack to gigabytes. The paths unpacked until then are given all the same, to be removed.
QStringList unpackArchive(const QString &archivePath, const QString &folder,
                          qint64 limit = setting::RunTime::DefaultRoomPaintFileLimit, bool *tooLarge = nullptr)
{
    QStringList unpacked;
    bool refused = false;
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        return unpacked;
    const QDir target(folder);
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more && !refused; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            continue;
        if (info.name.endsWith('/') || info.isSymbolicLink())
            continue;
        if (!TeaPaintHelper::isSafeEntryName(info.name)) {
            qDebug().noquote() << "茶绘解压文件名不安全" << info.name;
            continue;
        }
        // The size the archive gives may be false: the bytes themselves are counted as well.
        if (info.uncompressedSize > quint64(limit - total)) {
            refused = true;
            break;
        }
        const QString path = target.filePath(info.name);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            continue;
        QuaZipFile entry(&zip);
        QFile out(path);
        if (!entry.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            continue;
        // A damaged entry still lists its path, so that it is removed with the others.
        unpacked.append(path);
        char buffer[65536];
        qint64 read = 0;
        bool written = true;
        while (written && (read = entry.read(buffer, sizeof buffer)) > 0) {
            total += read;
            if (total > limit) {
                refused = true;
                break;
            }
            written = out.write(buffer, read) == read;
        }
        out.close();
        entry.close();
    }
    zip.close();
    if (tooLarge)
        *tooLarge = refused;
    return unpacked;
}

} // namespace

bool TeaPaintHelper::isSafeEntryName(const QString &name)
{
    // A colon would name a drive or a stream on some systems.
    return isSafeRelativePath(name.toStdString()) && !name.contains(':');
}

void TeaPaintHelper::readFileRecords(QIODevice &file, const std::function<bool(FileRecord &&record)> &take)
{
    // One record at a time: a file holds no more than its own bytes, and no chunk is longer than what is left of it.
    const qint64 size = file.size();
    qint64 pos = 0;
    char header[RecordHeaderSize];
    while (size - pos >= RecordHeaderSize) {
        if (file.read(header, RecordHeaderSize) != RecordHeaderSize)
            return;
        const qint64 length = static_cast<quint32>(readU32LE(header, 8));
        // A record whose chunk runs past the end is cut: the rest of the file is not taken.
        if (length > size - pos - RecordHeaderSize)
            return;
        FileRecord record;
        record.paintSeq = readU32LE(header, 0);
        record.senderId = readU32LE(header, 4);
        record.chunk = file.read(length);
        if (record.chunk.size() != length)
            return;
        pos += RecordHeaderSize + length;
        if (!take(std::move(record)))
            return;
    }
}

void TeaPaintHelper::loadHistoryFrom(HistoryPaintData *data, int index)
{
    m_walkData = data;
    m_walkIndex = index;
    m_walkPending = true;
    // A step further up the stack goes on with it.
    if (m_walking)
        return;

    const QPointer<TeaPaintHelper> alive(this);
    m_walking = true;
    while (m_walkPending) {
        m_walkPending = false;
        walkFrom(m_walkData, m_walkIndex);
        if (!alive)
            return;
    }
    m_walking = false;
}

void TeaPaintHelper::walkFrom(HistoryPaintData *data, int index)
{
    if (!canvas || !data)
        return;
    const int count = data->items.size();
    while (index < count && data->items.at(index)->type == 2)
        canvas->applyHistoryItem(data->items.at(index++));
    if (index >= count) {
        canvas->onHistoryLoaded();
        return;
    }
    // The walk goes on when the file is in, in paintFileDownloadSuccess.
    emit notifyDownloadPaintFile(data->items.at(index)->msg, data, index + 1);
}

void TeaPaintHelper::paintFileDownloadSuccess(QString localFileUrl, HistoryPaintData *data, int index)
{
    // A file beyond the bound is a damaged history: the walk ends as after a failed download.
    if (!applyPaintFile(localFileUrl)) {
        paintFileDownloadFailed();
        return;
    }
    loadHistoryFrom(data, index);
}

void TeaPaintHelper::paintFileDownloadFailed()
{
    emit notifySyncPaintDataFailed();
}

bool TeaPaintHelper::applyPaintFile(const QString &localPath)
{
    if (!canvas)
        return true;
    QFile archive(localPath);
    if (!archive.open(QIODevice::ReadOnly)) {
        qDebug("茶绘下载文件读取错误");
        return true;
    }
    archive.close();

    // The entries' names come from the server: they go into a new folder of this program's own, closed to others,
    // where they can replace no other file. The folder goes with everything in it at the end.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath("morvatelle-history-XXXXXX"));
    bool tooLarge = false;
    const QStringList files = folder.isValid() ? unpackArchive(localPath, folder.path(),
                                                               appSetting()->runTime.roomPaintFileLimit, &tooLarge)
                                               : QStringList();
    if (tooLarge) {
        qDebug("茶绘解压文件过大");
        for (const QString &path : files)
            removePath(path);
        return false;
    }
    if (files.isEmpty()) {
        qDebug("茶绘解压文件错误");
        return true;
    }

    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug("茶绘解压文件打开错误");
            break;
        }
        if (file.size() == 0) {
            qDebug("茶绘解压文件读取错误");
            break;
        }
        readFileRecords(file, [this](FileRecord &&record) {
            if (!canvas)
                return false;
            canvas->applyHistoryRecord(
                new HisPData(new QByteArray(std::move(record.chunk)), record.senderId, record.paintSeq));
            return true;
        });
    }
    for (const QString &path : files)
        removePath(path);
    return true;
}
