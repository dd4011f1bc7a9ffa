#pragma once

#include "engine/storage/QyxJsonObject.h"
#include "engine/storage/SaveJob.h"

#include <mutex>

/// The transaction marker of a data folder.
struct DraftHelpInfo : QyxJsonObject
{
    explicit DraftHelpInfo(bool valid)
        : tmpValid(valid)
    {
    }

    QString toJson() const override;

    /// True from the moment all temporary files are complete until the last of them has replaced its final file.
    bool tmpValid;
};

/// Changes the files of a data folder all together or not at all, whenever the process dies or a write fails.
///
/// Everything is first written under temporary names. Setting the marker commits the transaction; the temporaries are
/// then renamed over the final files, the description last. A folder whose marker is still set was interrupted among
/// those renames, and finishInterrupted() does the rest. That matters most to a full save: its new layer pixels already
/// hold the auto-saved strokes, so pixels and records must never be seen from different sides of it.
namespace DraftTransaction {

/// Held by everything that writes, loads, packs or replaces the files of a data folder, on any thread.
std::recursive_mutex &mutex();

SaveStep write(const SaveJob &job);

/// True when the folder's final files are now those of one transaction.
bool finishInterrupted(const DraftLayout &folder);

/// The layer files that a full save put in place are left to the disk's own pace, since the document that the save
/// writes next is the flushed copy of them. This flushes them on a thread of its own; call it once the document is
/// written, so that the two do not compete for the disk.
void flushInBackground(const DraftLayout &folder);
/// Returns once the layer files of the folder's last full save are on the disk, flushing them here if nobody has
/// started to; false when the disk refuses. Every write into the folder waits for this first, so nothing is ever
/// built on pixels that a power cut could take away.
bool waitForFlush(const DraftLayout &folder);

/// Once a full save's document is on the disk, it stands in for the save's layer files until they are: a start after
/// a power cut rebuilds the folder from it.
void documentWritten(const DraftLayout &folder, const QString &documentPath);
/// Every other folder's layer files are on the disk when this returns: a folder's note may name the document that is
/// about to be replaced.
void waitForFlushesExcept(const DraftLayout &folder);

/// A full save that a power cut or crash caught before its layer files were on the disk is undone: the folder gets its
/// files from before the save back. False when the disk refuses.
bool putBackUnfinishedSave(const DraftLayout &folder);
/// For a folder whose files are all replaced: what a save left to put back would no longer fit them.
bool forgetUnfinishedSave(const DraftLayout &folder);

} // namespace DraftTransaction
