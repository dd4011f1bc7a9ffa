#pragma once

#include <QMap>

/// The bytes of every file below a folder, by relative path.
using FolderContent = QMap<QString, QByteArray>;

FolderContent readFolder(const QString &folder);

/// The bytes of one file; empty when it cannot be read.
QByteArray fileBytes(const QString &path);

/// Adds the files to the folder, creating what is missing.
void writeFolder(const QString &folder, const FolderContent &content);
