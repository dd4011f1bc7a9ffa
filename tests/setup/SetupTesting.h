#pragma once

#include "setup/Payload.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

/// A file with these contents; false when it cannot be written.
inline bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// An archive with one entry of the given name and Unix file mode, for entries that the packer would never make.
inline QByteArray archiveWithEntry(const QString &name, quint32 mode, const QByteArray &contents)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    QuaZipNewInfo info(name);
    info.externalAttr = mode << 16;
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, info))
        return {};
    out.write(contents);
    out.close();
    zip.close();
    return bytes;
}
