/*
 * Packs files into a ZIP archive in memory, appends it to a program image and finds it there
 * again. On the building side, collect turns names into entries, buildArchive compresses them and
 * writeInstaller joins the parts. On the reading side, find steps through the image in the same
 * 64-byte grid on which markerOffset places the marker, so the two must change together.
 */
#include "setup/Payload.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <cstring>

namespace payload {

QByteArray marker()
{
    QByteArray bytes;
    // The lengths are explicit because a plain string append would stop before the zero byte; 16
    // times 4 bytes gives MarkerSize.
    for (int i = 0; i < 16; ++i)
        bytes.append("qyx", 3).append('\0');
    return bytes;
}

Span find(const char *image, qint64 size)
{
    const QByteArray wanted = marker();
    qint64 offset = SearchStart;
    qint64 remaining = size - SearchStart;
    // An image shorter than SearchStart makes remaining negative and ends the search at once. With
    // the marker at 1048576 and 500 bytes of archive, remaining starts at 564 and the result is
    // {1048640, 500}; a marker with nothing behind it is not found.
    while (remaining > MarkerSize) {
        const bool equal = std::memcmp(image + offset, wanted.constData(), MarkerSize) == 0;
        offset += MarkerSize;
        remaining -= MarkerSize;
        if (equal)
            return {offset, remaining};
    }
    return {};
}

QList<Entry> collect(const QString &base, const QStringList &names, QStringList *missing)
{
    QList<Entry> entries;
    for (const QString &name : names) {
        const QFileInfo info(QDir(base).filePath(name));
        if (info.isDir()) {
            // An empty source is what tells buildArchive that the entry is a folder; an empty
            // folder still gets this entry.
            entries.append({name + '/', QString()});
            const QDir folder(info.filePath());
            QStringList inner;
            for (const QString &child : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
                inner.append(name + '/' + child);
            // The children keep the prefix relative to base, so the recursion resolves them
            // against the same base and their archive names come out complete.
            entries.append(collect(base, inner, missing));
        } else if (info.isFile()) {
            entries.append({name, info.filePath()});
        } else if (missing) {
            missing->append(name);
        }
    }
    return entries;
}

bool buildArchive(const QList<Entry> &entries, QByteArray *archive, QString *error)
{
    archive->clear();
    QBuffer buffer(archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate)) {
        *error = QString("cannot start the archive (%1)").arg(zip.getZipError());
        return false;
    }
    for (const Entry &entry : entries) {
        QuaZipFile out(&zip);
        if (entry.source.isEmpty()) {
            QuaZipNewInfo info(entry.name);
            info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                | QFileDevice::ExeOther);
            // The last 0 is the method "stored": a folder has no content to deflate.
            if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, 0)) {
                *error = "cannot add " + entry.name;
                return false;
            }
            out.close();
            continue;
        }
        QFile in(entry.source);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = "cannot read " + entry.source;
            return false;
        }
        QuaZipNewInfo info(entry.name, entry.source);
        if (!out.open(QIODevice::WriteOnly, info) || out.write(in.readAll()) != in.size()) {
            *error = "cannot add " + entry.name;
            return false;
        }
        out.close();
        // Closing flushes the rest of the deflated data, so some errors show only after it.
        if (out.getZipError() != 0) {
            *error = "cannot add " + entry.name;
            return false;
        }
    }
    // Closing writes the ZIP's central directory, without which the bytes in archive cannot be
    // opened.
    zip.close();
    if (zip.getZipError() != 0) {
        *error = QString("cannot finish the archive (%1)").arg(zip.getZipError());
        return false;
    }
    return true;
}

qint64 markerOffset(qint64 imageSize)
{
    // Rounds up to a multiple of 64: 1048577 becomes 1048640, while 1048576 stays. An image of
    // 1000 bytes gives 1024, which the minimum lifts to 1048576.
    const qint64 aligned = (imageSize + MarkerSize - 1) / MarkerSize * MarkerSize;
    return qMax(SearchStart, aligned);
}

bool writeInstaller(const QString &programImage, const QByteArray &archive, const QString &output, QString *error)
{
    QFile image(programImage);
    if (!image.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + programImage;
        return false;
    }
    const QByteArray program = image.readAll();
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = "cannot write " + output;
        return false;
    }
    const QByteArray filler(markerOffset(program.size()) - program.size(), '\0');
    // The order of the writes is the file's layout. QSaveFile puts the output in place only in
    // commit, so a failure before it leaves an existing output file untouched.
    if (out.write(program) != program.size() || out.write(filler) != filler.size() || out.write(marker()) != MarkerSize
        || out.write(archive) != archive.size() || !out.commit()) {
        *error = "cannot write " + output;
        return false;
    }
    QFile::setPermissions(output, image.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

} // namespace payload
