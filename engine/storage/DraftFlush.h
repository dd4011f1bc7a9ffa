#pragma once

#include <QString>

// Opening a document does not wait for its unpacked data folder to reach the disk: the document can rebuild the folder,
// so the folder is flushed in the background. Until it is, a note beside the folder names the document; a start after
// a crash or power cut that finds the note unpacks the document again rather than trust files that may never have
// been written. Whatever would make the document unable to rebuild the folder waits for the flush first: anything
// written into the folder, and anything that replaces or deletes the document.
namespace DraftFlush {

/// The note, beside a data folder, that the document at `documentPath` is to rebuild the folder's files; on the disk
/// when this returns true. It is written before the folder takes the files.
bool writeNote(const QString &dataFolder, const QString &documentPath);
/// For a folder that did not take the document's files after all, or whose files are on the disk.
/// False when the note is still there, or its removal may not be on the disk.
bool dropNote(const QString &dataFolder);
/// Flushes the files of `dataFolder` on a thread of its own, and removes the note once they are on the disk.
void flushLater(const QString &dataFolder);

/// Waits for the background flush of that folder, when there is one. False when the files could not be flushed.
bool wait(const QString &dataFolder);
/// Waits for every background flush.
void waitForAll();

bool hasNote(const QString &dataFolder);
/// The document to rebuild the folder from, when it holds a note whose document is still there.
QString unflushedDocument(const QString &dataFolder);
/// Flushes the folder's files now and removes the note.
bool flushNow(const QString &dataFolder);

} // namespace DraftFlush
