/*
 * Holds a draft's records in memory, and loads and tidies the data folder they come from. There is
 * a saved pair of painting and brush records and an auto-save pair, beside the info record, whose
 * auto-save flag decides whether loadData reads the second pair or derives it from the first. open
 * settles what an earlier run left unfinished before it reads. Methods that read, save or remove
 * files hold DraftTransaction::mutex, and once m_sealed is set, saveInfo and the removals do
 * nothing.
 */
#include "engine/storage/DraftFolder.h"

#include "engine/protobuf/ActionPacking.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/protobuf/Validation.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFlush.h"
#include "engine/storage/DraftTransaction.h"
#include "engine/storage/FileHelpers.h"
#include "engine/storage/PlacedPictures.h"
#include "engine/util/FileUtils.h"
#include "services/Setting.h"

#include <QSet>
#include <QUuid>

namespace {

// Takes in the layers of each member as well as the record's own. removeUnusedFiles deletes layer
// files whose id is not returned here, so a place for layers that this missed would cost files.
std::vector<std::string> layerIdsOf(const DrawData &record)
{
    std::vector<std::string> ids;
    for (const LayerInfo &layer : record.layers())
        ids.push_back(layer.id());
    for (const auto &member : record.mplayers()) {
        for (const LayerInfo &layer : member.second.layers())
            ids.push_back(layer.id());
    }
    return ids;
}

/// An empty file parses, but no painting record is ever empty.
bool readPaintRecord(const QString &path, DrawData &record)
{
    return QFileInfo(path).size() > 0 && readMessageFile(path, record);
}

/// The reason for a failure; empty on success.
QString readInfoFile(const QString &path, ExportDraftInfo &info)
{
    if (!QFileInfo::exists(path))
        return "草稿数据文件丢失";
    const std::optional<QByteArray> bytes = readBinaryFile(path);
    if (!bytes)
        return "草稿数据文件打开异常";
    if (bytes->isEmpty())
        return "草稿数据文件异常";
    return info.ParseFromArray(bytes->constData(), bytes->size()) ? QString() : DraftFolder::UnreadableText;
}

void removeFilesExcept(const QString &folder, const QSet<QString> &keptNames)
{
    for (const QFileInfo &file : listFilesRecursively(folder)) {
        if (!keptNames.contains(file.fileName()))
            removePath(file.absoluteFilePath());
    }
}

QString ensured(const QString &folder)
{
    AppPaths::ensureDir(folder);
    return folder;
}

/// A folder that a crash or power cut may have caught before its files reached the disk is unpacked from its document
/// again, which leaves it as it was opened: nothing was written into it before the flush. Where the document no longer
/// reads, the folder's files are the best there is.
void rebuildUnflushed(const QString &dataFolder)
{
    DraftFlush::wait(dataFolder);
    if (!DraftFlush::hasNote(dataFolder))
        return;
    const QString document = DraftFlush::unflushedDocument(dataFolder);
    const auto intoThisFolder = [&](const QString &, const QString &) { return dataFolder; };
    QString error;
    // A successful read has put the files in place, with a new note and a new flush, and the
    // folder object it returns is dropped. Otherwise the files here are kept: flushNow removes the
    // note once they are on the disk, so a later start does not unpack the document over newer
    // work.
    if (document.isEmpty() || !DocumentContainer::read(document, AppPaths::exportDraftTempDir(), error, intoThisFolder))
        DraftFlush::flushNow(dataFolder);
}

} // namespace

std::unique_ptr<DraftFolder> DraftFolder::create(const std::optional<DraftRoom> &room, const QString &folderName)
{
    std::unique_ptr<DraftFolder> folder(new DraftFolder);
    const DraftRoom roomOrNone = room.value_or(DraftRoom());
    folder->m_info = newDraftInfo(makeFolderName(room, folderName).toStdString(), currentUserId(), roomOrNone.id,
                                  roomOrNone.paintVersion);
    folder->m_drawData = folder->m_autoDrawData = newDrawData();
    return folder;
}

// A room outranks the given name, and without either the name is random. User 7 in room 42 gets
// 7_42.
QString DraftFolder::makeFolderName(const std::optional<DraftRoom> &room, const QString &folderName)
{
    if (room)
        return roomFolderName(*room);
    return folderName.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : folderName;
}

QString DraftFolder::roomFolderName(const DraftRoom &room)
{
    return QString("%1_%2").arg(currentUserId()).arg(room.id);
}

std::unique_ptr<DraftFolder> DraftFolder::open(const QString &dataFolder, QString &errorText)
{
    qDebug("读取临时文件");
    const bool putBack = DraftTransaction::putBackUnfinishedSave(DraftLayout(dataFolder));
    // Runs before the mutex is taken, so the wait for a flush and the unpacking do not hold it for
    // their whole length.
    rebuildUnflushed(dataFolder);
    const std::lock_guard lock(DraftTransaction::mutex());
    if (!putBack || !DraftTransaction::finishInterrupted(DraftLayout(dataFolder))) {
        errorText = "草稿数据文件打开异常";
        return nullptr;
    }
    ExportDraftInfo stored;
    if (const QString error = readInfoFile(infoPathOf(dataFolder), stored); !error.isEmpty()) {
        errorText = error;
        return nullptr;
    }

    std::unique_ptr<DraftFolder> folder = create(std::nullopt, QString::fromStdString(stored.foldername()));
    folder->copyInfo(stored);
    folder->setRootPath(dataFolder);
    if (!folder->loadData()) {
        errorText = UnreadableText;
        return nullptr;
    }
    return folder;
}

void DraftFolder::setRootPath(const QString &path)
{
    m_rootPath = path;
    // The new root may have no textures folder yet, so texturesDir has to make it again.
    m_texturesDirMade = false;
}

QString DraftFolder::folderName() const
{
    return QString::fromStdString(m_info.foldername());
}

void DraftFolder::copyInfo(const ExportDraftInfo &source)
{
    copyKeptDraftInfo(m_info, source);
}

// Changes the auto-save record and the info; m_drawData keeps its size. The starting size is set
// when initial is true and left alone by later resizes.
void DraftFolder::setCanvasSize(int width, int height, int coverWidth, int coverHeight, int rateType, bool initial)
{
    const auto ratio = DrawData::CanvasRateType(rateType);
    m_autoDrawData.set_canvaswidth(width);
    m_autoDrawData.set_canvasheight(height);
    m_autoDrawData.set_canvasratetype(ratio);
    m_info.set_coverwidth(coverWidth);
    m_info.set_coverheight(coverHeight);
    m_info.set_canvaswidth(width);
    m_info.set_canvasheight(height);
    m_info.set_ratetype(rateType);
    if (!initial)
        return;
    m_autoDrawData.set_initcanvaswidth(width);
    m_autoDrawData.set_initcanvasheight(height);
    m_autoDrawData.set_initratetype(ratio);
    m_info.set_initcanvaswidth(width);
    m_info.set_initcanvasheight(height);
    m_info.set_initratetype(rateType);
}

void DraftFolder::storeBrush(const std::string &penId, const Brush &brush)
{
    ::storeBrush(m_autoBrushData, penId, brush);
}

bool DraftFolder::hasNoActions() const
{
    return m_drawData.allactions().empty() && m_autoDrawData.allactions().empty();
}

// Counts the saved record alone, and adds to memberCounts without clearing it first. A stroke
// without an author counts in the total but for no member: 5 strokes, 3 by user 7 and 2 without an
// author, give 5 and one entry of 3.
int DraftFolder::countStrokes(std::map<int, int> *memberCounts) const
{
    int count = 0;
    for (const Any &action : m_drawData.allactions())
        count += isStrokeAction(action, memberCounts);
    return count;
}

QString DraftFolder::ensurePhotosDir() const
{
    return ensured(photosPath());
}

QString DraftFolder::layersDir() const
{
    return ensured(layersPath());
}

QString DraftFolder::texturesDir() const
{
    // Touches the disk on the first call for a root and returns the bare path after that.
    return std::exchange(m_texturesDirMade, true) ? texturesPath() : ensured(texturesPath());
}

bool DraftFolder::loadData()
{
    // The first result is final: a failed load is not tried again, and later calls return the same
    // answer.
    if (!m_loaded) {
        m_loaded = readRecords();
        if (!*m_loaded)
            seal();
    }
    return *m_loaded;
}

bool DraftFolder::readRecords()
{
    // open already holds this mutex when it gets here through loadData, so it has to be one that a
    // thread can lock twice.
    const std::lock_guard lock(DraftTransaction::mutex());
    forgetSerializedActions();
    m_drawData.Clear();
    m_brushData.Clear();

    // Half of a pair is a damaged save, not a draft that was never saved.
    const bool wasSaved = QFileInfo::exists(paintPath()) || QFileInfo::exists(brushPath());
    if (wasSaved && !(readPaintRecord(paintPath(), m_drawData) && readMessageFile(brushPath(), m_brushData)))
        return false;
    const std::vector<std::string> layerIds = layerIdsOf(m_drawData);
    // Layer ids serve as file names in the layers folder.
    if (!std::all_of(layerIds.begin(), layerIds.end(), isValidLayerId))
        return false;

    if (m_info.isautosave())
        return readPaintRecord(paintAsPath(), m_autoDrawData) && readMessageFile(brushAsPath(), m_autoBrushData);
    // Without an auto-save, the second pair starts from the saved painting with no brushes of its
    // own. When nothing was saved either, there is nothing to load and the result is false.
    if (wasSaved) {
        m_autoDrawData = seedAutoRecord(m_drawData);
        m_autoBrushData.Clear();
    }
    return wasSaved;
}

bool DraftFolder::saveInfo()
{
    const std::lock_guard lock(DraftTransaction::mutex());
    return !m_sealed && !m_rootPath.isEmpty() && DraftTransaction::finishInterrupted(*this)
           && writeMessageFile(infoPath(), m_info);
}

void DraftFolder::removeAutoSaveFiles()
{
    const std::lock_guard lock(DraftTransaction::mutex());
    ExportDraftInfo onDisk;
    // The info on the disk is asked, not m_info: while it still carries the auto-save flag, the
    // next load needs these two files, and readRecords fails without them.
    if (m_sealed || !DraftTransaction::finishInterrupted(*this) || !readMessageFile(infoPath(), onDisk)
        || onDisk.isautosave())
        return;
    removePath(brushAsPath());
    removePath(paintAsPath());
}

void DraftFolder::removeUnusedFiles()
{
    if (m_sealed)
        return;
    const std::lock_guard lock(DraftTransaction::mutex());
    QSet<QString> layerFiles;
    for (const std::string &id : layerIdsOf(m_drawData))
        layerFiles.insert(QString::fromStdString(id));
    removeFilesExcept(layersPath(), layerFiles);

    // Unpacking every action is worth avoiding, and most works have no photos.
    if (listFilesRecursively(photosPath()).isEmpty())
        return;
    QSet<QString> photoFiles;
    for (const PlacedPicture &picture : placedPictures(m_drawData.allactions()))
        photoFiles.insert(picture.fileName);
    removeFilesExcept(photosPath(), photoFiles);
}

void DraftFolder::removeFolder()
{
    const std::lock_guard lock(DraftTransaction::mutex());
    // The flag outlives the files, so that a late saveInfo cannot write into the removed folder; a
    // second call does nothing.
    if (!std::exchange(m_sealed, true))
        removePath(m_rootPath);
}

bool isStrokeAction(const Any &action, std::map<int, int> *memberCounts)
{
    const UnwrappedAction unwrapped = unwrapAction(action);
    if (!unwrapped.action.Is<DrawLine>())
        return false;
    if (memberCounts && unwrapped.author)
        ++(*memberCounts)[unwrapped.author->userId];
    return true;
}
