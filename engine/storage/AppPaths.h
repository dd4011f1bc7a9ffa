#pragma once

#include <QString>
#include <QTemporaryDir>

/// The program's temporary folders and files. Safe on any thread.
namespace AppPaths {

/// This process's own folder in the user's temporary folder: made fresh on first use, closed to other users, and
/// removed when the process ends or, after a crash, by the next one.
QString tempDir();

/// A fresh folder inside tempDir() that goes with the returned object; check its isValid().
QTemporaryDir makePrivateTempDir();

/// The root of the undo and redo pixel caches; not created here.
QString paintCacheDir();

/// Where the document reader unpacks archives; created when missing.
QString exportDraftTempDir();

QString publishCoverPath();
QString publishDataPath();
QString publishVideoPath();

/// Creates the folder and its parents unless it exists.
bool ensureDir(const QString &path);

} // namespace AppPaths
