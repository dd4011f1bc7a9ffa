/*
 * Reads a folder tree into a map of relative paths and bytes, and writes such a map back to disk.
 */
#include "tests/support/FolderContent.h"

#include "engine/util/FileUtils.h"

#include <QDir>
#include <QFile>

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

FolderContent readFolder(const QString &folder)
{
    FolderContent content;
    // A file that cannot be read keeps its entry, with empty bytes, so its path still counts in a
    // comparison.
    for (const QFileInfo &file : listFilesRecursively(folder))
        content[QDir(folder).relativeFilePath(file.filePath())] = readBinaryFile(file.filePath()).value_or("");
    return content;
}

void writeFolder(const QString &folder, const FolderContent &content)
{
    // Files already in the folder that the map does not name are left alone.
    for (auto file = content.begin(); file != content.end(); ++file) {
        const QString path = folder + '/' + file.key();
        if (!ensureFile(path, true) || !writeBinaryFile(path, file.value()))
            qFatal("Cannot write %s", qPrintable(path));
    }
}
