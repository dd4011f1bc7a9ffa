/*
 * Removes, lists, measures, reads, writes and copies files without keeping any state. The folder
 * walks share subFolders(), which keeps them inside the tree they were given. Writing starts with
 * removePath(), so a new file is made instead of an old one being changed. copyFileRange() works
 * on open handles and falls back from the kernel's copy to a buffer.
 */
#include "engine/util/FileUtils.h"

#include "engine/protobuf/Validation.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <vector>

namespace {

// Leaves out links, so a recursion can neither run in circles nor leave the folder. Hidden folders
// are not listed either.
QFileInfoList subFolders(const QDir &folder)
{
    return folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
}

} // namespace

bool removePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    // With a trailing slash the system would look through a link.
    const QFileInfo entry(QDir::cleanPath(path));
    // The link test comes first because isFile() and isDir() answer for the link's target. A link
    // to a folder would otherwise reach removeRecursively().
    if (entry.isSymLink() || entry.isFile())
        return QFile::remove(entry.filePath());
    return entry.isDir() && QDir(entry.filePath()).removeRecursively();
}

bool ensureFile(const QString &path, bool replace)
{
    if (replace)
        removePath(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An existing file is enough and keeps its content. NewOnly never truncates, and a folder of
    // that name makes the result false.
    return QFileInfo(path).isFile() || QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

QFileInfoList listFilesRecursively(const QString &folder)
{
    // QDir would take an empty path for the current folder.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo &subFolder : subFolders(dir))
        files += listFilesRecursively(subFolder.absoluteFilePath());
    return files;
}

qint64 folderSize(const QString &folder)
{
    // Without this an empty path would measure the current folder.
    if (folder.isEmpty())
        return 0;
    const QDir dir(folder);
    qint64 size = 0;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::NoSort))
        size += file.size();
    for (const QFileInfo &subFolder : subFolders(dir))
        size += folderSize(subFolder.filePath());
    return size;
}

bool copyFile(const QString &from, const QString &to)
{
    return QFile::copy(from, to);
}

bool writeTextFile(const QString &path, const QString &text)
{
    // Passing constData() without a length is what cuts the text at its first NUL.
    return writeBinaryFile(path, QByteArray(text.toUtf8().constData()));
}

bool writeBinaryFile(const QString &path, const QByteArray &data)
{
    // Removing first replaces a link at this path instead of writing through it to its target.
    removePath(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qDebug("创建文件夹失败");
        return false;
    }
    // The flush hands over what QFile still buffers, so that a late failure is seen here and not
    // lost in the destructor.
    if (file.write(data) == data.size() && file.flush())
        return true;
    file.close();
    QFile::remove(path);
    return false;
}

std::optional<QByteArray> readBinaryFile(const QString &path)
{
    // A QByteArray needs a little of its 2 GiB for itself.
    constexpr qint64 MaxSize = std::numeric_limits<int>::max() - 1024;

    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= MaxSize) {
        QByteArray data(int(file.size()), Qt::Uninitialized);
        // The buffer starts uninitialised, so a short read must not be returned as data.
        if (file.read(data.data(), data.size()) == data.size())
            return data;
    }
    qDebug("读取文件夹失败");
    return std::nullopt;
}

bool isPlainFileName(const QString &name)
{
    return isSafeFileName(name.toStdString());
}

RangeCopy copyFileRange(int input, qint64 &from, int output, qint64 &to, qint64 length, bool startWriteback)
{
    // Large enough that a layer file goes in one or two calls.
    constexpr qint64 KernelChunk = qint64(64) << 20;
    constexpr qint64 BufferChunk = qint64(4) << 20;
    // Remembers the first target offset: the switch to the buffer is allowed while nothing has
    // been copied, and a later kernel error counts as Failed.
    const qint64 start = to;
    bool inKernel = true;
    std::vector<char> buffer;
    while (length > 0) {
        ssize_t count = -1;
        if (inKernel) {
            // The kernel advances the offsets it is given. It gets copies, so that both ways share
            // the one step at the end of the loop.
            loff_t source = from, target = to;
            count = ::copy_file_range(input, &source, output, &target, size_t(std::min(length, KernelChunk)), 0);
            // Not between these two files, or not on this system: the same through memory.
            if (count < 0 && to == start
                && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)) {
                inKernel = false;
                continue;
            }
            // Bytes are still wanted here, so zero means that the source has ended.
            if (count == 0)
                return RangeCopy::SourceEnded;
        } else {
            buffer.resize(size_t(std::min(length, BufferChunk)));
            count = ::pread(input, buffer.data(), buffer.size(), from);
            if (count <= 0 && errno != EINTR)
                return RangeCopy::SourceEnded;
            if (count > 0 && ::pwrite(output, buffer.data(), size_t(count), to) != count)
                count = -1;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return RangeCopy::Failed;
        // This starts the writing without waiting for it. It is no flush, and its result does not
        // matter to the copy.
        if (startWriteback)
            ::sync_file_range(output, to, count, SYNC_FILE_RANGE_WRITE);
        // The kernel may copy less than asked, so the loop goes on from what was done: 100 MiB
        // take at least two rounds, 64 and 36.
        from += count;
        to += count;
        length -= count;
    }
    return RangeCopy::Copied;
}
