#include "engine/util/FileUtils.h"

#include "engine/protobuf/Validation.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <limits>

namespace {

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
    if (entry.isSymLink() || entry.isFile())
        return QFile::remove(entry.filePath());
    return entry.isDir() && QDir(entry.filePath()).removeRecursively();
}

bool ensureFile(const QString &path, bool replace)
{
    if (replace)
        removePath(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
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
    return writeBinaryFile(path, QByteArray(text.toUtf8().constData()));
}

bool writeBinaryFile(const QString &path, const QByteArray &data)
{
    removePath(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qDebug("创建文件夹失败");
        return false;
    }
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
