#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace webservice {

/// One numbered paint chunk as a paint file keeps it.
struct PaintRecord
{
    quint32 paintSeq = 0;
    quint32 senderId = 0;
    /// The raw chunk, mark byte first.
    QByteArray chunk;
};

/// The bytes of a paint file's entry: per record its sequence number, its sender and the chunk's length, each 4
/// bytes with the least significant first, then the chunk; the next record follows at once, and nothing after the
/// last.
QByteArray paintRecordBytes(const QList<PaintRecord> &records);

/// Writes a ZIP archive at `path` holding the records as the one entry `entryName`. The archive appears whole or
/// not at all: it is written beside and renamed into place.
bool writePaintFile(const QString &path, const QString &entryName, const QList<PaintRecord> &records);

} // namespace webservice
