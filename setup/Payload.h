#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// The installer carries the files it installs as a ZIP archive behind its own program image: the program, filler
/// bytes up to an offset of at least 1 MiB on a 64-byte boundary, a 64-byte marker, then the archive, whose internal
/// offsets count from the byte after the marker.
namespace payload {

/// Where the search for the marker starts; the marker never sits below it.
constexpr qint64 SearchStart = 1048576;
constexpr int MarkerSize = 64;

/// Sixteen times "qyx" and a zero byte.
QByteArray marker();

/// The archive behind the marker.
struct Span
{
    qint64 start = -1; ///< The byte after the marker; -1 when there is no payload.
    qint64 length = 0; ///< From there to the end of the file.
    bool found() const { return start >= 0; }
};

/// Looks for the first marker at SearchStart, SearchStart + 64, ... while more than 64 bytes remain.
Span find(const char *image, qint64 size);

/// One file or folder of the archive: its name inside the archive ("/" separators, folders ending in "/") and, for a
/// file, the file it is read from.
struct Entry
{
    QString name;
    QString source;
};

/// The entries for the files and folders named (relative to `base`), with each folder's contents after it, in name
/// order. Names that do not exist are left out and listed in `missing`.
QList<Entry> collect(const QString &base, const QStringList &names, QStringList *missing = nullptr);

/// A ZIP archive of the entries, each file deflated with its permissions.
bool buildArchive(const QList<Entry> &entries, QByteArray *archive, QString *error);

/// Writes the installer: the program image, filler, the marker and the archive. The result keeps the program's
/// permission to be executed.
bool writeInstaller(const QString &programImage, const QByteArray &archive, const QString &output, QString *error);

/// The offset of the marker behind an image of `imageSize` bytes.
qint64 markerOffset(qint64 imageSize);

} // namespace payload
