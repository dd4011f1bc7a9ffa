/*
 * Packs paint records into one byte run and stores it as the single entry of a ZIP archive.
 */
#include "RoomPaintFile.h"

#include "engine/util/ByteOrder.h"

#include <QFile>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace webservice {

QByteArray paintRecordBytes(const QList<PaintRecord> &records)
{
    QByteArray bytes;
    for (const PaintRecord &record : records) {
        // Sequence number 258 becomes the bytes 02 01 00 00.
        bytes += u32ToBytesLE(int(record.paintSeq));
        bytes += u32ToBytesLE(int(record.senderId));
        bytes += u32ToBytesLE(record.chunk.size());
        bytes += record.chunk;
    }
    return bytes;
}

bool writePaintFile(const QString &path, const QString &entryName, const QList<PaintRecord> &records)
{
    const QString partial = path + ".part";
    QFile::remove(partial);
    {
        QuaZip zip(partial);
        if (!zip.open(QuaZip::mdCreate))
            return false;
        QuaZipFile entry(&zip);
        const bool written =
            entry.open(QIODevice::WriteOnly, QuaZipNewInfo(entryName)) && entry.write(paintRecordBytes(records)) >= 0;
        entry.close();
        // Closing the entry flushes compressed data, so its error is read after the close. The
        // archive's own close is checked in the same way, and both come before the rename.
        const bool entryOk = written && entry.getZipError() == ZIP_OK;
        zip.close();
        if (!entryOk || zip.getZipError() != ZIP_OK) {
            QFile::remove(partial);
            return false;
        }
    }
    // QFile::rename does not overwrite, so an older archive has to go first.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace webservice
