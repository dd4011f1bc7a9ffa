#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <optional>

// Stateless file helpers, safe on any thread. For a file that has to survive a crash use engine/AtomicFile.h.

/// Removes a file, or a folder with everything in it. A symbolic link is removed itself and never followed.
/// False when nothing was there or something is left.
bool removePath(const QString &path);

/// Makes sure that a file exists at `path`, creating missing folders; `replace` empties it first.
bool ensureFile(const QString &path, bool replace);

/// The folder's own files, hidden ones included, then those of each visible sub-folder. Symbolic links are left out.
QFileInfoList listFilesRecursively(const QString &folder);

/// The bytes in the visible files of the folder and its sub-folders.
qint64 folderSize(const QString &folder);

/// False when `to` exists already. The copy appears whole or not at all.
bool copyFile(const QString &from, const QString &to);

/// Replaces the file with the text as UTF-8, up to its first NUL. The folder has to exist.
bool writeTextFile(const QString &path, const QString &text);

/// Replaces the file with `data` without waiting for the disk; a failed write leaves no file. The folder has to exist.
bool writeBinaryFile(const QString &path, const QByteArray &data);

/// None when the file cannot be read to its end.
std::optional<QByteArray> readBinaryFile(const QString &path);

enum class RangeCopy {
    Copied,
    SourceEnded, ///< the source had fewer bytes than asked for, or could not be read
    Failed, ///< the target could not be written
};

/// Copies `length` bytes of the file `input` from offset `from` to the file `output` at offset `to`, and moves both
/// offsets past them. The kernel copies where the file systems let it, and a buffer takes over where they do not.
/// `startWriteback` has the disk begin on each piece at once, which shortens a flush that follows.
RangeCopy copyFileRange(int input, qint64 &from, int output, qint64 &to, qint64 length, bool startWriteback);

/// Whether `name`, which may come from outside, names an entry directly inside a folder: not empty, not "." or "..",
/// and without slash, backslash or NUL.
bool isPlainFileName(const QString &name);
