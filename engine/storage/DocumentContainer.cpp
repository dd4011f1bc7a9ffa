/*
 * Packs a draft's data folder into one document file and unpacks such a file again. write lays
 * down the header, the files and then the table, which is the draft's info record with a list of
 * the files added. read checks the header and the table before it unpacks anything, loads the
 * draft in a staging folder, and then swaps the result into the folder that bindDraft names. The
 * swap and write hold DraftTransaction::mutex, and write waits for pending flushes before it takes
 * the mutex.
 */
#include "engine/storage/DocumentContainer.h"

#include "engine/protobuf/Validation.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/DraftFlush.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/DraftTransaction.h"
#include "engine/storage/FileHelpers.h"
#include "engine/storage/StorageConstants.h"
#include "engine/storage/ZipDocument.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/ByteOrder.h"
#include "engine/util/FileUtils.h"

#include <QDir>
#include <QScopeGuard>
#include <QSet>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int MagicSize = sizeof DocumentMagic - 1;
// The version takes 4 bytes and the three numbers after it 8 each, so the fields end at byte 36.
// headerBytes must write them in this order, and it fills the rest of the header with zeros.
constexpr int VersionOffset = 8;
constexpr int TotalSizeOffset = 12;
constexpr int TableOffsetOffset = 20;
constexpr int TableLengthOffset = 28;

/// Room for a few hundred thousand files.
constexpr qint64 MaxTableLength = 64 << 20;
/// Files are unpacked and flushed this many at a time.
constexpr int MaxUnpackThreads = 8;

constexpr char SeveralDraftsText[] = "暂不支持包含多个草稿的文件";
constexpr char TooShortText[] = "错误的文件格式1";
constexpr char WrongMagicText[] = "错误的文件格式2";
constexpr char NewerVersionText[] = "版本错误，请升级Morvatelle版本后再试";
constexpr char WrongSizeText[] = "损坏的文件1";
constexpr char BadContentText[] = "损坏的文件2";
constexpr char BadRangeText[] = "损坏的文件3";
constexpr char UnpackFailedText[] = "草稿文件写入失败，请检查磁盘空间";

// Writing

std::string tablePathOf(const QFileInfo &file, const DraftLayout &folder)
{
    // The leading slash lets openTarget append the path straight to a folder: with the root /w/d1,
    // the file /w/d1/a/b becomes /a/b.
    return '/' + QDir(folder.rootPath()).relativeFilePath(file.absoluteFilePath()).toStdString();
}

// Entries that do not exist are skipped. The info file is not in the list: its record travels as
// the table, and unpackAndLoad writes it out again.
QFileInfoList filesToPack(const DraftLayout &folder)
{
    QFileInfoList files;
    for (const QString &path :
         {folder.brushPath(), folder.brushTmpPath(), folder.paintPath(), folder.paintTmpPath(), folder.brushAsPath(),
          folder.brushTmpAsPath(), folder.paintAsPath(), folder.paintTmpAsPath(), folder.helperPath(),
          folder.coverPath(false), folder.photosPath(), folder.layersPath(), folder.texturesPath()}) {
        const QFileInfo entry(path);
        if (entry.isDir())
            files += listFilesRecursively(path);
        else if (entry.isFile())
            files += entry;
    }
    // Such a file is none of the program's, and the reader would refuse the whole document for it.
    const auto hasUnsafeName = [&](const QFileInfo &file) { return !isSafeContainerPath(tablePathOf(file, folder)); };
    files.erase(std::remove_if(files.begin(), files.end(), hasUnsafeName), files.end());
    return files;
}

// The table comes last, so its end is the size of the whole document: a table of 50 bytes at 1200
// gives 1250, which readTable compares with the real size.
QByteArray headerBytes(qint64 tableOffset, qint64 tableLength)
{
    const QByteArray fields = DocumentMagic + u32ToBytesBE(DocumentVersion) + u64ToBytesBE(tableOffset + tableLength)
                              + u64ToBytesBE(tableOffset) + u64ToBytesBE(tableLength);
    return fields.leftJustified(DocumentHeaderSize, '\0');
}

// The offsets in the table are worked out before the copying starts. A file whose size has changed
// since then would shift those that follow it, so it fails the write.
bool appendFile(AtomicFile &document, const QString &path, qint64 length)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && file.size() == length
           && document.copyFrom(file, length);
}

// Reading. Each step returns the text of its failure, or null.

using Failure = const char *;

bool isContainer(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() >= DocumentHeaderSize && file.read(MagicSize) == DocumentMagic;
}

// Looks at names and ranges alone, before any file is made. A file and a folder of one name are
// caught in either order: folders.contains finds a folder seen earlier, and the inner loop finds a
// file seen earlier.
Failure checkEntries(const ExportDraftInfo &table, qint64 fileSize)
{
    QSet<QString> paths;
    QSet<QString> folders;
    qint64 unclaimed = fileSize;
    for (const DraftFileInfo &entry : table.draftfileinfo()) {
        const QString path = QString::fromStdString(entry.filepath());
        if (!isSafeContainerPath(entry.filepath()) || paths.contains(path) || folders.contains(path))
            return BadContentText;
        // One name cannot be unpacked both as a file and as a folder.
        for (int slash = path.lastIndexOf('/'); slash > 0; slash = path.lastIndexOf('/', slash - 1)) {
            const QString folder = path.left(slash);
            if (paths.contains(folder))
                return BadContentText;
            folders.insert(folder);
        }
        paths.insert(path);
        // Entries that share their bytes could fill the disk from a small file.
        if (!isRangeInside(entry.beginbyteindex(), entry.bytelength(), fileSize) || entry.bytelength() > unclaimed)
            return BadRangeText;
        // The lengths together may not exceed the document's size: of two entries of 600 bytes in
        // a document of 1000, the second is refused because 400 are left.
        unclaimed -= entry.bytelength();
    }
    return nullptr;
}

Failure readTable(QFile &document, ExportDraftInfo &table)
{
    const QByteArray header = document.read(DocumentHeaderSize);
    if (header.size() < DocumentHeaderSize)
        return TooShortText;
    if (!header.startsWith(DocumentMagic))
        return WrongMagicText;
    // Comes before the size and table checks, so that a newer document gets the advice to upgrade
    // instead of being called damaged.
    if (readU32BE(header.constData(), VersionOffset) > DocumentVersion)
        return NewerVersionText;
    if (readU64BE(header.constData(), TotalSizeOffset) != document.size())
        return WrongSizeText;

    // A stored number with its top bit set turns negative here, and the tests below refuse it. The
    // length is limited before the read, which allocates that many bytes.
    const qint64 offset = readU64BE(header.constData(), TableOffsetOffset);
    const qint64 length = readU64BE(header.constData(), TableLengthOffset);
    if (length <= 0 || length > MaxTableLength || offset < DocumentHeaderSize
        || !isRangeInside(offset, length, document.size()) || !document.seek(offset))
        return BadRangeText;
    const QByteArray bytes = document.read(length);
    if (bytes.size() != length || !table.ParseFromArray(bytes.constData(), bytes.size()) || table.foldername().empty())
        return BadContentText;
    return checkEntries(table, document.size());
}

/// A file being unpacked.
struct UnpackTarget
{
    const DraftFileInfo *entry;
    std::unique_ptr<QFile> file;
};

// NewOnly makes an existing file a failure. The staging folder starts empty, so such a file came
// from another entry, for example one whose name differs only in case on a file system that
// ignores case.
Failure openTarget(const DraftFileInfo &entry, const QString &folder, UnpackTarget &target)
{
    target.entry = &entry;
    target.file = std::make_unique<QFile>(folder + QString::fromStdString(entry.filepath()));
    if (!AppPaths::ensureDir(QFileInfo(*target.file).absolutePath())
        || !target.file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return UnpackFailedText;
    return nullptr;
}

/// Safe to run for several entries at once: the document is read at explicit offsets.
Failure unpackEntry(int document, UnpackTarget &target)
{
    qint64 from = target.entry->beginbyteindex();
    qint64 to = 0;
    const RangeCopy copied =
        copyFileRange(document, from, target.file->handle(), to, target.entry->bytelength(), false);
    target.file.reset();
    return copied == RangeCopy::Copied ? nullptr : copied == RangeCopy::SourceEnded ? BadRangeText : UnpackFailedText;
}

// Threads claim entries by counting next up, and each result has a slot of its own, so no lock is
// needed. After a failure no new entry is begun, though those in progress run to their end. The
// failure returned is the first in table order, which need not be the first that happened.
Failure unpackEntries(QFile &document, const ExportDraftInfo &table, const QString &folder)
{
    const size_t count = size_t(table.draftfileinfo_size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<Failure> failures(count, nullptr);
    // Each file is open only while it is written, so a document of many files does not run out of handles.
    const auto work = [&] {
        for (size_t i = next++; i < count && !failed; i = next++) {
            UnpackTarget target;
            failures[i] = openTarget(table.draftfileinfo(int(i)), folder, target);
            if (!failures[i])
                failures[i] = unpackEntry(document.handle(), target);
            if (failures[i])
                failed = true;
        }
    };
    // The calling thread works too, so 3 entries on 4 cores take 2 extra threads.
    // hardware_concurrency may return 0 when it cannot tell, hence the lower bound of 1.
    const size_t threadCount =
        std::min({count, size_t(std::max(1u, std::thread::hardware_concurrency())), size_t(MaxUnpackThreads)});
    std::vector<std::thread> threads;
    for (size_t i = 1; i < threadCount; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    for (const Failure failure : failures) {
        if (failure)
            return failure;
    }
    return nullptr;
}

// The folder must already hold the table's info, since the auto-save flag in it decides which
// records loadData demands. The info is saved last, as the document has no file for it.
Failure unpackAndLoad(QFile &document, const ExportDraftInfo &table, DraftFolder &folder)
{
    if (const Failure failure = unpackEntries(document, table, folder.rootPath()))
        return failure;
    // With this one, temporaries that came in the document would pass for an interrupted save.
    removePath(folder.tmpInfoPath());
    if (!folder.loadData())
        return DraftFolder::UnreadableText;
    return folder.saveInfo() ? nullptr : UnpackFailedText;
}

bool copyFolder(const QString &source, const QString &target)
{
    for (const QFileInfo &file : listFilesRecursively(source)) {
        const QString copy = target + '/' + QDir(source).relativeFilePath(file.absoluteFilePath());
        if (!AppPaths::ensureDir(QFileInfo(copy).absolutePath()) || !copyFile(file.filePath(), copy))
            return false;
    }
    return true;
}

/// The old content goes only when the new is complete beside it. The new files need not be on the disk yet: until
/// they are, the folder's note has the document rebuild them.
bool replaceFolder(const QString &source, const QString &target, const QString &documentPath)
{
    const std::lock_guard lock(DraftTransaction::mutex());
    const QString incoming = target + ".new";
    const QString outgoing = target + ".old";
    const auto cleanUp = [&] {
        removePath(incoming);
        removePath(outgoing);
    };
    cleanUp();

    // The rename fails when the temporary folder is on another file system.
    bool replaced = AppPaths::ensureDir(target) && (renameDurably(source, incoming) || copyFolder(source, incoming));
    // The note has to be there before the swap: should the process end between the two renames, it
    // still names the document to rebuild the target from.
    replaced = replaced && DraftFlush::writeNote(target, documentPath);
    replaced = replaced && DraftTransaction::forgetUnfinishedSave(DraftLayout(target));
    replaced = replaced && renameDurably(target, outgoing);
    if (replaced && !renameDurably(incoming, target)) {
        replaced = false;
        // Leaving here skips cleanUp: neither folder could be put in place, so both stay beside
        // the target under their temporary names.
        if (!renameDurably(outgoing, target))
            return false;
    }
    cleanUp();
    // After a failure the old files are back in the target, and a note that stayed would have them
    // replaced by the document's.
    if (replaced)
        DraftFlush::flushLater(target);
    else
        DraftFlush::dropNote(target);
    return replaced;
}

Failure extractFromArchive(const QString &archivePath, const QString &targetPath)
{
    switch (extractZipDocument(archivePath, targetPath)) {
    case ZipDocument::Extracted:
        return nullptr;
    // Not null, which read would take for success.
    case ZipDocument::None:
        return "";
    case ZipDocument::Several:
        return SeveralDraftsText;
    case ZipDocument::WriteFailed:
        return UnpackFailedText;
    case ZipDocument::Damaged:
        break;
    }
    return BadContentText;
}

/// The file that a write to the path replaces: saving through a link updates the document behind it, as writing in
/// place would.
QString writtenPathOf(const QString &targetPath)
{
    const QFileInfo target(targetPath);
    return target.exists() ? target.canonicalFilePath() : targetPath;
}

} // namespace

void DocumentContainer::removeInterruptedWrite(const QString &targetPath)
{
    const QString temporary = AtomicFile::temporaryPathOf(writtenPathOf(targetPath));
    const QFileInfo leftover(temporary);
    if (!leftover.isFile() || leftover.isSymLink())
        return;
    QFile file(temporary);
    // The test asks whether the magic begins with what was read, not the reverse, so a file cut
    // off after 0 or 3 bytes still matches.
    if (file.open(QIODevice::ReadOnly) && QByteArray(DocumentMagic).startsWith(file.read(MagicSize)))
        file.remove();
}

bool DocumentContainer::write(const QString &targetPath, const DraftFolder &folder)
{
    // A draft opened from the document may still count on it to be rebuilt.
    DraftFlush::waitForAll();
    DraftTransaction::waitForFlushesExcept(folder);
    const std::lock_guard lock(DraftTransaction::mutex());
    if (!DraftTransaction::finishInterrupted(folder))
        return false;
    const QFileInfoList files = filesToPack(folder);
    if (files.isEmpty())
        return false;

    ExportDraftInfo table = *folder.info();
    table.clear_draftfileinfo();
    // With a header of 200 bytes, files of 30 and 50 bytes begin at 200 and 230, and the offset
    // ends at 280, where the table goes.
    qint64 offset = DocumentHeaderSize;
    for (const QFileInfo &file : files) {
        DraftFileInfo &entry = *table.add_draftfileinfo();
        entry.set_filepath(tablePathOf(file, folder));
        entry.set_beginbyteindex(offset);
        entry.set_bytelength(file.size());
        offset += file.size();
    }
    const QByteArray tableBytes = QByteArray::fromStdString(table.SerializeAsString());

    const QString writtenPath = writtenPathOf(targetPath);
    AtomicFile document(writtenPath);
    document.write(headerBytes(offset, tableBytes.size()));
    for (const QFileInfo &file : files) {
        if (!appendFile(document, file.filePath(), file.size()))
            return false;
    }
    if (!document.write(tableBytes))
        return false;
    // Held open across the rename, the old document's blocks are freed when it is closed rather than inside the
    // rename, which the save would otherwise wait for. Closed on a thread of its own.
    const int oldDocument = ::open(QFile::encodeName(writtenPath).constData(), O_RDONLY | O_CLOEXEC);
    const bool written = document.commit();
    if (oldDocument >= 0)
        std::thread([oldDocument] { ::close(oldDocument); }).detach();
    return written;
}

std::unique_ptr<DraftFolder> DocumentContainer::read(const QString &path, const QString &scratchFolder,
                                                     QString &errorText, const BindDraft &bindDraft,
                                                     const QString &parentFolderId)
{
    // Runs on every return, and after staging has been removed, because it is declared first. On
    // success the files have been moved or copied out by then.
    const auto removeScratch = qScopeGuard([&] { removePath(scratchFolder); });
    const auto refuse = [&](Failure failure) {
        errorText = failure;
        return nullptr;
    };
    if (!AppPaths::ensureDir(scratchFolder))
        return refuse(UnpackFailedText);
    const QTemporaryDir staging(scratchFolder + "/XXXXXX");
    if (!staging.isValid())
        return refuse(UnpackFailedText);

    const bool zipped = !isContainer(path);
    QFile document(zipped ? staging.filePath("document") : path);
    if (const Failure failure = zipped ? extractFromArchive(path, document.fileName()) : nullptr)
        return refuse(failure);
    if (!document.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return refuse("");
    ExportDraftInfo table;
    if (const Failure failure = readTable(document, table))
        return refuse(failure);

    std::unique_ptr<DraftFolder> folder = DraftFolder::create(std::nullopt, QString::fromStdString(table.foldername()));
    folder->copyInfo(table);
    // Set after copyInfo, so that an id from the document cannot win, and before unpackAndLoad,
    // which saves the info.
    folder->info()->set_parentfolderid(parentFolderId.toStdString());
    folder->setRootPath(staging.filePath("data"));
    if (const Failure failure = unpackAndLoad(document, table, *folder))
        return refuse(failure);

    const QString dataFolder = bindDraft(QString::fromStdString(table.savekey()), path);
    // The path is cleaned because replaceFolder appends endings to it: /w/d1/ would give
    // /w/d1/.new, a folder inside the target, where one beside it is needed.
    if (dataFolder.isEmpty() || !replaceFolder(folder->rootPath(), QDir::cleanPath(dataFolder), path))
        return refuse(UnpackFailedText);
    // The records are already in memory, so moving the draft to its final folder takes no second
    // load.
    folder->setRootPath(dataFolder);
    errorText.clear();
    return folder;
}
