/*
 * Pulls the single file out of a ZIP archive and writes it to a path the caller chose.
 * extractZipDocument() first walks the entire directory, refusing odd entries and counting files,
 * and writes nothing until that walk has ended with exactly one. extractCurrentFile() then streams
 * that entry in pieces and lets the CRC decide whether the result counts.
 */
#include "engine/storage/ZipDocument.h"

#include "engine/protobuf/Validation.h"

#include <QFile>

#include <quazip.h>
#include <quazipfile.h>

#include <optional>
#include <sys/stat.h>

namespace {

/// The programs that wrote this form counted a container's bytes in 31 bits.
constexpr quint64 MaxDocumentSize = quint64(1) << 31;
constexpr int ChunkSize = 256 * 1024;

bool isAcceptable(const QuaZipFileInfo64 &entry)
{
    // Archives made on Windows record no file type.
    const quint32 type = (entry.externalAttr >> 16) & S_IFMT;
    // Type 0 has to pass, or archives without Unix modes would be refused along with links and
    // devices.
    return (type == 0 || type == S_IFREG) && isSafeRelativePath(entry.name.toStdString())
           && entry.uncompressedSize <= MaxDocumentSize;
}

ZipDocument extractCurrentFile(QuaZip &archive, qint64 size, const QString &targetPath)
{
    QuaZipFile source(&archive);
    if (!source.open(QIODevice::ReadOnly))
        return ZipDocument::Damaged;
    QFile target(targetPath);
    // An existing target is not overwritten but reported as WriteFailed. Unbuffered, so that a
    // full disk shows at the write itself.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return ZipDocument::WriteFailed;

    // The size from the directory sets the end: 600 KiB are read as 256, 256 and 88.
    for (qint64 left = size; left > 0;) {
        const QByteArray chunk = source.read(qMin<qint64>(left, ChunkSize));
        if (chunk.isEmpty())
            return ZipDocument::Damaged;
        if (target.write(chunk) != chunk.size())
            return ZipDocument::WriteFailed;
        left -= chunk.size();
    }
    source.close(); // checks the CRC
    return source.getZipError() == UNZ_OK ? ZipDocument::Extracted : ZipDocument::Damaged;
}

} // namespace

ZipDocument extractZipDocument(const QString &archivePath, const QString &targetPath)
{
    QuaZip archive(archivePath);
    if (!archive.open(QuaZip::mdUnzip))
        return ZipDocument::None;

    std::optional<QuaZipFileInfo64> document;
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        QuaZipFileInfo64 entry;
        if (!archive.getCurrentFileInfo(&entry))
            return ZipDocument::Damaged;
        if (entry.name.endsWith('/'))
            continue;
        if (!isAcceptable(entry))
            return ZipDocument::Damaged;
        // A second file ends the search, but an unacceptable one is met by the check above first
        // and gives Damaged.
        if (document)
            return ZipDocument::Several;
        document = entry;
    }
    if (!document)
        return ZipDocument::None;
    // The walk has moved past the entry, so the archive is set back to it by its exact name.
    if (!archive.setCurrentFile(document->name, QuaZip::csSensitive))
        return ZipDocument::Damaged;
    return extractCurrentFile(archive, qint64(document->uncompressedSize), targetPath);
}
