#include "setup/Extraction.h"

#include "setup/InstallList.h"
#include "setup/Payload.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <cerrno>

namespace {

constexpr quint32 FileTypeMask = 0170000;
constexpr quint32 LinkType = 0120000;
constexpr quint32 FolderType = 0040000;
constexpr quint32 FileType = 0100000;
/// How much of an entry is held in memory at a time while it is unpacked.
constexpr qint64 PieceBytes = 1024 * 1024;

int lastErrno(int fallback)
{
    return errno != 0 ? errno : fallback;
}

/// The unpacked file's permissions: the archive's read, write and execute bits for owner, group and others, or plain
/// read and write for an archive made without them.
QFileDevice::Permissions permissionsOf(const QuaZipFileInfo64 &info)
{
    const QFileDevice::Permissions stored = info.getPermissions();
    const QFileDevice::Permissions usual = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                           | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!(stored & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)))
        return usual;
    QFileDevice::Permissions result = stored | QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (stored & QFileDevice::ExeOwner)
        result |= QFileDevice::ExeUser;
    return result | QFileDevice::ReadUser | QFileDevice::WriteUser;
}

bool insideFolder(const QString &root, const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return !canonical.isEmpty() && (canonical == root || canonical.startsWith(root + '/'));
}

/// Makes the folders of `relative` under `root` one part at a time. A part that is a link, or something other than a
/// folder, stops it before anything is made behind it, so a link already in the folder never carries the payload out.
bool makeFoldersInside(const QString &root, const QString &relative)
{
    QString path = root;
    for (const QString &part : relative.split('/', Qt::SkipEmptyParts)) {
        path += '/' + part;
        const QFileInfo info(path);
        if (info.isSymLink()) {
            errno = EACCES;
            return false;
        }
        if (info.exists()) {
            if (!info.isDir()) {
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        if (!QDir(root).mkdir(path.mid(root.size() + 1)) && !QFileInfo(path).isDir())
            return false;
    }
    return insideFolder(root, path);
}

/// Unpacks the current entry of `zip` to `target` a piece at a time, so that an entry of any size costs the memory of
/// one piece; 0 or the error code. The file takes the place of an existing one only when the whole entry unpacked to
/// the size and checksum the archive gives; a damaged entry leaves nothing behind.
int copyEntry(QuaZip &zip, const QuaZipFileInfo64 &info, const QString &target)
{
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        return PayloadExtraction::DamagedEntry;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return lastErrno(EIO);
    QByteArray piece(int(PieceBytes), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 read = in.read(piece.data(), piece.size());
        if (read < 0) {
            out.cancelWriting();
            return PayloadExtraction::DamagedEntry;
        }
        if (read == 0)
            break;
        total += read;
        // More than the archive announced is damage too, and must not fill the disk.
        if (total > qint64(info.uncompressedSize)) {
            out.cancelWriting();
            return PayloadExtraction::DamagedEntry;
        }
        if (out.write(piece.constData(), read) != read) {
            const int code = lastErrno(EIO);
            out.cancelWriting();
            return code;
        }
    }
    // Closing the entry checks its checksum.
    in.close();
    if (in.getZipError() != 0 || total != qint64(info.uncompressedSize)) {
        out.cancelWriting();
        return PayloadExtraction::DamagedEntry;
    }
    if (!out.commit())
        return lastErrno(EIO);
    return 0;
}

} // namespace

PayloadExtraction::PayloadExtraction(const QString &installer, const QString &folder, QObject *parent)
    : QThread(parent)
    , m_installer(installer)
    , m_folder(folder)
{
}

PayloadExtraction::~PayloadExtraction()
{
    requestInterruption();
    wait();
}

bool PayloadExtraction::safeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\') || (name.size() >= 2 && name[1] == ':'))
        return false;
    // Control characters, line breaks among them, would not survive the list of installed files.
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    QStringList parts = name.split('/');
    if (name.endsWith('/'))
        parts.removeLast();
    for (const QString &part : parts) {
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    }
    return true;
}

void PayloadExtraction::run()
{
    const int code = extract();
    if (isInterruptionRequested())
        return;
    if (code == 0)
        emit succeeded();
    else
        emit failed(code);
}

int PayloadExtraction::extract()
{
    errno = 0;
    QFile own(m_installer);
    if (!own.open(QIODevice::ReadOnly))
        return lastErrno(ENOENT);
    const qint64 size = own.size();
    const uchar *image = size > 0 ? own.map(0, size) : nullptr;
    if (!image)
        return lastErrno(EIO);

    const payload::Span span = payload::find(reinterpret_cast<const char *>(image), size);
    if (!span.found())
        return NoPayload;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(image) + span.start, int(span.length));
    QBuffer device(&bytes);
    QuaZip zip(&device);
    if (!zip.open(QuaZip::mdUnzip))
        return NoPayload;
    const int count = zip.getEntriesCount();
    if (count <= 0)
        return NoPayload;

    // Every entry is looked at before anything is written, so a payload with one bad entry leaves the folder as it was.
    QList<QuaZipFileInfo64> infos;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return DamagedEntry;
        const quint32 type = (info.externalAttr >> 16) & FileTypeMask;
        const bool folder = info.name.endsWith('/');
        if (!safeEntryName(info.name) || type == LinkType || (type != 0 && type != FolderType && type != FileType)
            || (folder && type == FileType))
            return UnsafeEntry;
        infos.append(info);
    }
    if (infos.size() != count || zip.getZipError() != 0)
        return DamagedEntry;

    const QString root = QFileInfo(m_folder).canonicalFilePath();
    if (root.isEmpty())
        return ENOENT;
    // A list left by an earlier installation into this folder stays part of the new one, so that the files of the
    // earlier version that this one no longer carries are still removed with it; a damaged one is not trusted.
    QStringList installed;
    installlist::read(root, &installed);
    const int earlier = installed.size();
    emit rangeKnown(0, count);
    const int code = extractEntries(zip, infos, root, &installed);
    // What was laid down before a failure or a stop is listed too: it is the installer's and nobody else's.
    if (installed.size() > earlier) {
        installed.removeDuplicates();
        if (!installlist::write(root, installed) && code == 0)
            return lastErrno(EIO);
    }
    if (code == 0 && !isInterruptionRequested())
        emit progressed(count);
    return code;
}

int PayloadExtraction::extractEntries(QuaZip &zip, const QList<QuaZipFileInfo64> &infos, const QString &root,
                                      QStringList *installed)
{
    int index = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++index) {
        if (isInterruptionRequested())
            return 0;
        emit progressed(index);
        const QuaZipFileInfo64 &info = infos[index];
        const QString target = root + '/' + info.name;
        errno = 0;
        if (info.name.endsWith('/')) {
            if (!makeFoldersInside(root, info.name))
                return lastErrno(EACCES);
            installed->append(info.name);
            continue;
        }
        const int slash = info.name.lastIndexOf('/');
        if (slash > 0 && !makeFoldersInside(root, info.name.left(slash)))
            return lastErrno(EACCES);
        const QFileInfo existing(target);
        if (existing.isSymLink() && !QFile::remove(target))
            return lastErrno(EACCES);
        if (existing.isDir() && !existing.isSymLink())
            return EISDIR;

        if (const int code = copyEntry(zip, info, target))
            return code;
        installed->append(info.name);
        QFile::setPermissions(target, permissionsOf(info));
    }
    return 0;
}
