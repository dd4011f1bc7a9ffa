#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/history/HistoryEntry.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/protobuf/Validation.h"
#include "engine/render/AnimationFrames.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/DraftTransaction.h"
#include "engine/storage/FileHelpers.h"
#include "engine/storage/PlacedPictures.h"

#include <JlCompress.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSet>
#include <QTemporaryDir>

namespace {

/// The cover of a picture publication takes at most this many bytes of RGBA.
constexpr qint64 CoverByteBudget = 25000000;
/// The width of the draft's own cover, as a full save draws it.
constexpr float DraftCoverWidth = 500;
/// Every new document carries this version.
constexpr int PaintDataVersion = 26;
constexpr int WorkTargetType = 2;

/// A photo file that belongs in the package: a bare name inside the photo folder, naming a plain file there. Anything
/// else in a record (a path with separators, "..", an absolute path) or a link planted in the folder is left out.
bool isPackablePhoto(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && !file.isSymLink();
}

void appendPlaced(const ActionList &actions, const QString &photos, QStringList &pictures, QStringList &textImages)
{
    for (const PlacedPicture &picture : placedPictures(actions)) {
        if (!isSafeFileName(picture.fileName.toStdString()))
            continue;
        const QString path = photos + QDir::separator() + picture.fileName;
        if (picture.type == PlacementSource::Picture)
            pictures.push_back(path);
        else if (picture.type == PlacementSource::TextPicture)
            textImages.push_back(path);
    }
}

void appendTextures(const QString &folder, QStringList &files)
{
    if (!QFileInfo(folder).isDir())
        return;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.push_back(QFileInfo(it.next()).absoluteFilePath());
}

/// A window of at most 2 : 1 from the top left corner for a cover that is longer than that; none otherwise.
void fillCrop(PublishParams &params, int width, int height)
{
    params.cropParams.clear();
    params.cropWidth = width;
    params.cropHeight = height;
    if (width <= 0 || height <= 0)
        return;
    if (width > qint64(height) * 2) {
        params.cropWidth = int(height * 2.0);
        params.cropHeight = height;
    } else if (height > qint64(width) * 2) {
        params.cropWidth = width;
        params.cropHeight = int(width * 2.0);
    } else {
        return;
    }
    params.cropParams = {{"cutX", 0}, {"cutY", 0}, {"cutWidth", params.cropWidth}, {"cutHeight", params.cropHeight}};
}

} // namespace

void CoreFunctionWidget::collectPhotoFiles(QStringList &pictures, QStringList &textImages) const
{
    if (!m_draftFolder)
        return;
    const QString photos = m_draftFolder->photosPath();
    appendPlaced(m_draftFolder->autoDrawData()->allactions(), photos, pictures, textImages);
    appendPlaced(m_draftFolder->drawData()->allactions(), photos, pictures, textImages);
    ActionList undone;
    for (const HistoryEntryPtr &entry : m_history->memberHistory(m_ownKey).undoList)
        *undone.Add() = entry->action();
    appendPlaced(undone, photos, pictures, textImages);
}

bool CoreFunctionWidget::preparePublishData(PublishParams &params, const QString &videoPath, int frameCount,
                                            int coverWidth, int coverHeight)
{
    if (!m_draftFolder)
        return false;
    QStringList pictures;
    QStringList textImages;
    collectPhotoFiles(pictures, textImages);

    // The records are written afresh for the package, but into a folder of its own: the draft's files stay exactly as
    // its last save left them.
    QTemporaryDir staging(AppPaths::tempDir() + "/publish-XXXXXX");
    if (!staging.isValid())
        return false;
    const DraftLayout copy(staging.path());
    if (!writeMessageFile(copy.paintPath(), *m_draftFolder->drawData())
        || !writeMessageFile(copy.brushPath(), *m_draftFolder->brushData()))
        return false;

    QStringList files = {copy.paintPath(), copy.brushPath()};
    for (const QStringList *photos : {&pictures, &textImages}) {
        for (const QString &photo : *photos) {
            if (isPackablePhoto(photo))
                files.push_back(photo);
        }
    }
    appendTextures(m_draftFolder->texturesPath(), files);
    // The package holds plain names: a second file of a name already taken (a photo called "paint.dat", a texture
    // beside another of the same name) would stand in for the first when it is unpacked, so only the first goes in.
    QStringList packed;
    QSet<QString> names;
    for (const QString &file : qAsConst(files)) {
        const QString name = QFileInfo(file).fileName();
        if (!names.contains(name)) {
            names.insert(name);
            packed.push_back(file);
        }
    }

    const QString package = staging.filePath("publish_data.zip");
    if (!JlCompress::compressFiles(package, packed))
        return false;
    const QString dataPath = AppPaths::publishDataPath();
    QFile::remove(dataPath);
    if (!QFile::rename(package, dataPath) && !QFile::copy(package, dataPath))
        return false;

    params = PublishParams();
    params.coverPath = AppPaths::publishCoverPath();
    params.dataPath = dataPath;
    params.dataSize = QFileInfo(dataPath).size();
    params.videoPath = videoPath;
    params.totalLineCount = m_draftFolder->countStrokes();
    params.coverWidth = coverWidth;
    params.coverHeight = coverHeight;
    params.animFrameCount = frameCount;
    fillCrop(params, coverWidth, coverHeight);
    params.hasPic = false;
    params.activeId = -1;
    params.width = canvasWidth();
    params.height = canvasHeight();
    params.device = QString("PC %1x%2").arg(canvasWidth()).arg(canvasHeight());
    params.targetType = WorkTargetType;
    params.paintVer = PaintDataVersion;
    return true;
}

void CoreFunctionWidget::preparePublish(const QString &path, const QString &key, int kind)
{
    if (!m_documentSetUp || m_loading || !m_draftFolder)
        return;
    if (kind == 2) {
        // The cover frame and the package follow when the video is complete (onExportFinished).
        exportVideo(&m_publishParams, AppPaths::publishVideoPath(), true);
        return;
    }

    finishStroke();
    // The site shows the picture as the ratio frame shows it, and a JPEG has no transparency: the paper is under
    // it even when it is hidden on the canvas.
    const QImage cover = snapshotWithinBudget(CoverByteBudget, false, true);
    const QString coverPath = AppPaths::publishCoverPath();
    QFile::remove(coverPath);
    if (cover.isNull() || !cover.convertToFormat(QImage::Format_RGB32).save(coverPath))
        return;

    if (isModified()) {
        if (!path.isEmpty()) {
            if (!saveToFile(path, key))
                return;
        } else {
            // No document to write: the package is made from the draft's saved records, so those are brought up to
            // date; the work still counts as unsaved.
            const QScopedValueRollback saving(m_saving, true);
            const ContextUseGuard context(this);
            const QImage draftCover = snapshotImage(DraftCoverWidth / float(m_frameSize.width()), true);
            // No document stands in for the new layer files, so they are flushed before the work goes on.
            if (draftCover.isNull() || saveDraft(key, draftCover) != SaveStep::Done
                || !DraftTransaction::waitForFlush(*m_draftFolder))
                return;
        }
    }
    if (!preparePublishData(m_publishParams, QString(), 0, cover.width(), cover.height()))
        return;
    emit notifyPublishWork(&m_publishParams);
}

void CoreFunctionWidget::finishPublishVideo(bool ok, const QString &videoPath, int frameCount)
{
    const QSize size = exportFrameSize(false);
    if (!ok || !preparePublishData(m_publishParams, videoPath, frameCount, size.width(), size.height()))
        return;
    emit notifyPublishWork(&m_publishParams);
}
