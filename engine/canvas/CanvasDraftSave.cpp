#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/canvas/LayerFiles.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/render/AnimationFrames.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/DraftTransaction.h"
#include "engine/storage/StorageConstants.h"
#include "engine/util/AtomicFile.h"
#include "services/Toast.h"

#include <QBuffer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QUuid>

#include <google/protobuf/util/message_differencer.h>

#include <future>
#include <set>
#include <sys/stat.h>

namespace {

constexpr float CoverWidth = 500;
/// No history has this mark, so the work counts as modified.
constexpr int NotSavedMark = -1;

WorkSnapshot::Actions actionsOf(const HistoryEntries &entries)
{
    WorkSnapshot::Actions actions;
    actions.reserve(entries.size());
    for (const HistoryEntryPtr &entry : entries)
        actions.push_back(&entry->action());
    return actions;
}

WorkSnapshot snapshotOf(const LayerStack &stack, int ownKey, const AnimationFrames &frames)
{
    WorkSnapshot work;
    for (const auto &[key, layers] : stack.layerLists()) {
        MpLayers &infos = work.layers[key];
        for (const std::unique_ptr<Layer> &layer : layers)
            *infos.add_layers() = layer->info();
    }
    if (const Layer *active = stack.activeLayer(ownKey) ? stack.activeLayer(ownKey) : stack.layerAt(ownKey, 0))
        work.activeLayerId = active->id();
    work.frames = &frames.frames();
    return work;
}

std::vector<Layer *> layersToWrite(const LayerStack &stack, const DraftLayout &draft)
{
    std::vector<Layer *> result;
    for (const auto &member : stack.layerLists()) {
        for (const std::unique_ptr<Layer> &layer : member.second) {
            const bool hasFile = QFile::exists(draft.layerFilePath(layer->id()));
            // An emptied layer is written too, or its old pixels would come back.
            if (hasFile ? layer->isModified() : !layer->dirtyRect().isEmpty())
                result.push_back(layer.get());
        }
    }
    return result;
}

/// What tells one written file from another: a new one has another inode, a rewritten one another time.
std::optional<std::array<qint64, 5>> fileStamp(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return std::array<qint64, 5>{qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size),
                                 qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)};
}

bool writeCover(const QImage &cover, const QString &path)
{
    QBuffer png;
    return png.open(QIODevice::WriteOnly) && cover.save(&png, "PNG") && writeFileAtomically(path, png.data());
}

/// The cover is drawn for every save but mostly comes out as it was, and reading the saved one back costs far less than
/// encoding it again.
bool isSavedCover(const QImage &cover, const QString &path)
{
    QImage saved;
    return QFileInfo(path).isFile() && saved.load(path, "PNG") && saved.convertToFormat(cover.format()) == cover;
}

/// Off the GL thread, while the layer files are written.
std::future<bool> stageCover(const QImage &cover, const DraftLayout &draft, const DraftLayout &staging)
{
    return std::async(std::launch::async, [cover, saved = draft.coverPath(true), staged = staging.coverPath(true)] {
        return isSavedCover(cover, saved) || writeCover(cover, staged);
    });
}

/// The member's action as one of a work painted alone; none for anybody else's. A bare action names no member: in a
/// room it is nobody's to take along, outside one it is the painter's own.
std::optional<Any> asPrivateAction(const Any &action, int memberKey, bool inRoom)
{
    if (!action.Is<PaintMsg>())
        return inRoom ? std::nullopt : std::optional<Any>(action);
    std::optional<PaintMsg> envelope = unpackMessage<PaintMsg>(action);
    if (!envelope || envelope->key() != memberKey)
        return std::nullopt;
    envelope->set_key(0);
    return packMessage(*envelope);
}

/// Everything of the room is left behind: a private draft is a work of its own, painted by nobody else.
void describePrivateCopy(DraftFolder &copy, const DraftFolder &source, QSize coverSize, int layerCount)
{
    const ExportDraftInfo &sourceInfo = *source.info();
    ExportDraftInfo &info = *copy.info();
    info.set_canvaswidth(sourceInfo.canvaswidth());
    info.set_canvasheight(sourceInfo.canvasheight());
    info.set_initcanvaswidth(sourceInfo.initcanvaswidth());
    info.set_initcanvasheight(sourceInfo.initcanvasheight());
    info.set_initratetype(sourceInfo.initratetype());
    info.set_ratetype(sourceInfo.ratetype());
    info.set_coverwidth(coverSize.width());
    info.set_coverheight(coverSize.height());
    info.set_compresslayerdata(true);
    info.set_compresslayertype(kLz4LayerCompression);
    info.set_layercount(layerCount);

    const DrawData &sourceRecord = *source.autoDrawData();
    copyMemoryFigures(info, sourceRecord);
    DrawData &record = *copy.autoDrawData();
    copyDocumentSettings(record, sourceRecord);
    // The room's numbering of its actions means nothing to a work painted alone.
    record.set_transferbeginnumber(0);
    record.set_transfernumber(0);
    record.set_transfermarknumber(0);
    record.clear_activelayer();
}

/// The layers of the picture as the user sees it, to become the layers of one painter: in a room those of every floor
/// that is shown, floor above floor as the room stacks them, each floor bottom layer first. Of the others' floors only
/// layers that hold something come along: every seat has a floor, and an empty seat's blank layer is of no use to the
/// user. The user's own layers all come, as the user left them.
struct PrivateLayers
{
    std::vector<Layer *> layers;
    /// What each is called in the copy: its own id, unless a floor below has a layer of that id already.
    std::vector<std::string> ids;
    MpLayers infos;
    std::string activeId;
};

PrivateLayers privateLayersOf(const CanvasScene &scene, const LayerStack &stack, int ownKey)
{
    PrivateLayers result;
    std::set<std::string> taken;
    for (const auto &[key, member] : scene.memberStrokes) {
        const bool shown =
            scene.teamMode ? member.compositeLayer && member.compositeLayer->isVisible() : key == ownKey;
        if (!shown)
            continue;
        for (const std::unique_ptr<Layer> &layer : stack.layersOf(key)) {
            // A clipping group stays whole, or what it clips would change.
            if (key != ownKey && layer->dirtyRect().isEmpty() && layer->clipMaskType() == LayerInfo::Mask_NONE)
                continue;
            std::string id = layer->id();
            while (!taken.insert(id).second)
                id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            LayerInfo &info = *result.infos.add_layers();
            info = layer->info();
            info.set_id(id);
            info.set_mpkey(0);
            result.layers.push_back(layer.get());
            result.ids.push_back(id);
            if (key == ownKey && layer.get() == stack.activeLayer(ownKey))
                result.activeId = id;
        }
    }
    if (result.activeId.empty() && !result.ids.empty())
        result.activeId = result.ids.front();
    return result;
}

/// The user's own actions, for the record of how the copy was painted; the picture itself is in its layer files.
void copyCommittedWork(DraftFolder &copy, const DraftFolder &source, int memberKey, bool inRoom)
{
    for (const DrawData *record : {source.drawData(), source.autoDrawData()}) {
        for (const Any &action : record->allactions()) {
            if (std::optional<Any> own = asPrivateAction(action, memberKey, inRoom))
                *copy.autoDrawData()->add_allactions() = std::move(*own);
        }
    }
    *copy.autoBrushData() = *source.autoBrushData();
    mergeBrushRecords(*copy.autoBrushData(), *source.brushData());
}

} // namespace

SaveJob CoreFunctionWidget::buildSaveJob(bool autoSave)
{
    WorkSnapshot work = snapshotOf(*m_layerStack, m_ownKey, *m_frames);
    const HistoryEntries entries = autoSave ? m_history->journalEntries() : m_history->entriesInEffect();
    work.history = actionsOf(entries);
    if (const HistoryEntries &outbox = m_history->memberHistory(m_ownKey).outbox; !outbox.empty()) {
        work.transferQueue = actionsOf(outbox);
        work.firstTransferNumber = outbox.front()->sendNumber;
        work.lastTransferNumber = outbox.back()->sendNumber;
    }
    return m_draftFolder->buildSaveJob(work, autoSave);
}

bool CoreFunctionWidget::saveToFile(const QString &path, const QString &key)
{
    const auto fail = [](SaveStep step) {
        showToast(QString("保存失败，错误码：%1").arg(int(step)));
        return false;
    };
    if (!holdsWholeWork())
        return fail(SaveStep::Begin);
    finishStroke();
    const QString document = documentPathFor(path);
    if (isSavedAlready(document, key))
        return true;

    const QScopedValueRollback saving(m_saving, true);
    const ContextUseGuard context(this);
    m_savedDocument.reset();
    // The document is the flushed copy of the save; the draft's new layer files go to the disk after it, before anything
    // is written into the draft again.
    const auto flushDraft = qScopeGuard([&] { DraftTransaction::flushInBackground(*m_draftFolder); });
    bool coverMissing = false;
    if (const SaveStep failed = saveDraft(key, QImage(), &coverMissing); failed != SaveStep::Done) {
        if (coverMissing) {
            showToast("封面获取失败");
            return false;
        }
        return fail(failed);
    }
    if (!DocumentContainer::write(document, *m_draftFolder))
        return fail(SaveStep::WriteDocument);
    DraftTransaction::documentWritten(*m_draftFolder, document);
    m_savedHistoryMark = historyMark();
    if (const std::optional<std::array<qint64, 5>> stamp = fileStamp(document))
        m_savedDocument = SavedDocument{document, key, *stamp};
    return true;
}

bool CoreFunctionWidget::isSavedAlready(const QString &documentPath, const QString &key)
{
    if (!m_savedDocument || m_savedDocument->path != documentPath || m_savedDocument->key != key || isModified()
        || !layersToWrite(*m_layerStack, *m_draftFolder).empty() || fileStamp(documentPath) != m_savedDocument->stamp)
        return false;
    // The records as a save would write them now, against those that the document holds.
    const ExportDraftInfo info = *m_draftFolder->info();
    const SaveJob job = buildSaveJob(false);
    *m_draftFolder->info() = info;
    using google::protobuf::util::MessageDifferencer;
    if (!MessageDifferencer::Equals(job.drawData, *m_draftFolder->drawData())
        || !MessageDifferencer::Equals(job.brushData, *m_draftFolder->brushData()))
        return false;
    // The document of the last save is this save's, and it is on the disk already; the flush says whether the disk
    // is still there.
    return syncToDisk(documentPath);
}

QString CoreFunctionWidget::documentPathFor(const QString &path)
{
    return path.endsWith(DocumentExtension) ? path : path + DocumentExtension;
}

bool CoreFunctionWidget::saveAsNewDraft(const QString &targetPath, const QString &dataFolderPath, const QString &title,
                                        const QString &key)
{
    const std::unique_ptr<DraftFolder> copy = DraftFolder::createNew();
    copy->setRootPath(dataFolderPath);
    copy->info()->set_savekey(key.toStdString());
    copy->info()->set_title(title.toStdString());

    bool saved = false;
    if (holdsWholeWork()) {
        finishStroke();
        // Nothing the room sends may change the layers while their pixels are read.
        const QScopedValueRollback saving(m_saving, true);
        const ContextUseGuard context(this);
        const QImage cover = snapshotImage(CoverWidth / float(m_frameSize.width()), true);
        saved = !cover.isNull() && writePrivateCopy(*copy, cover)
                && DocumentContainer::write(documentPathFor(targetPath), *copy);
        // Its layer files were flushed as they were written; this only lets the folder forget them, and what stood in
        // for them.
        DraftTransaction::waitForFlush(*copy);
    }
    showToast(saved ? "保存草稿成功" : "保存草稿失败");
    return saved;
}

int CoreFunctionWidget::historyMark() const
{
    int mark = 0;
    for (const auto &member : m_history->memberHistories()) {
        if (!member.second.journal.empty())
            mark = std::max(mark, member.second.journal.back()->sequence());
    }
    return mark;
}

bool CoreFunctionWidget::holdsWholeWork() const
{
    return m_documentSetUp && !m_loading && !isReplayWork();
}

SaveStep CoreFunctionWidget::saveDraft(const QString &key, const QImage &givenCover, bool *coverMissing)
{
    // Until the commit, the auto-save is what a crash falls back on; after it, a late one would bring the strokes in a
    // second time.
    m_autoSave->flush();
    m_history->waitForQueuedTasks();

    const float coverScale = CoverWidth / float(m_frameSize.width());
    describeFullSave(key, givenCover.isNull() ? snapshotSize(coverScale) : givenCover.size());
    const std::vector<Layer *> layers = layersToWrite(*m_layerStack, *m_draftFolder);
    SaveJob job = buildSaveJob(false);
    job.stageFiles = [&](const DraftLayout &staging) {
        QImage cover = givenCover;
        std::future<bool> coverStaged;
        const auto stage = [&] {
            // Drawn on this thread while the workers pack the last layers, rather than before the layers are read.
            if (cover.isNull())
                cover = snapshotImage(coverScale, true);
            if (coverMissing)
                *coverMissing = cover.isNull();
            if (!cover.isNull())
                coverStaged = stageCover(cover, *m_draftFolder, staging);
        };
        if (!givenCover.isNull())
            stage();
        const bool layersStaged =
            writeLayerFiles(layers, staging, LayerFileFlush::ByCaller,
                            givenCover.isNull() ? std::function<void()>(stage) : std::function<void()>());
        const bool coverStagedWell = coverStaged.valid() && coverStaged.get();
        return layersStaged && coverStagedWell;
    };
    const SaveStep result = m_draftFolder->writeSaveJob(std::move(job));
    if (!isCommitted(result))
        return result;

    // Even if a later step failed, the draft now opens with these pixels, and the history must not be saved on top.
    for (Layer *layer : layers)
        layer->setModified(false);
    if (m_replay)
        m_replay->setPosition(0);
    m_history->clearAll(m_draftFolder->photosPath(), false);
    m_savedHistoryMark = NotSavedMark;
    if (result == SaveStep::Done) {
        m_draftFolder->removeAutoSaveFiles();
        m_draftFolder->removeUnusedFiles();
    }
    return result;
}

void CoreFunctionWidget::describeFullSave(const QString &key, QSize coverSize)
{
    ExportDraftInfo &info = *m_draftFolder->info();
    info.set_savekey(key.toStdString());
    info.set_compresslayerdata(true);
    info.set_compresslayertype(kLz4LayerCompression);
    info.set_canvaswidth(canvasWidth());
    info.set_canvasheight(canvasHeight());
    info.set_coverwidth(coverSize.width());
    info.set_coverheight(coverSize.height());
    copyMemoryFigures(info, *m_draftFolder->autoDrawData());
    info.set_layercount(m_layerStack->layerCount());
    info.set_lastsavesynpos(info.syncpos());
}

bool CoreFunctionWidget::writePrivateCopy(DraftFolder &copy, const QImage &cover)
{
    const PrivateLayers layers = privateLayersOf(*m_scene, *m_layerStack, m_ownKey);
    describePrivateCopy(copy, *m_draftFolder, cover.size(), int(layers.layers.size()));
    copyCommittedWork(copy, *m_draftFolder, m_ownKey, roomMode());

    ActionList history;
    for (const HistoryEntryPtr &entry : m_history->entriesInEffect()) {
        if (std::optional<Any> own = asPrivateAction(entry->action(), m_ownKey, roomMode()))
            *history.Add() = std::move(*own);
    }
    WorkSnapshot work;
    work.layers[0] = layers.infos;
    work.activeLayerId = layers.activeId;
    work.history.assign(history.pointer_begin(), history.pointer_end());
    work.frames = &m_frames->frames();

    // Saved in full, so that it opens from its layer files as any saved work does.
    SaveJob job = copy.buildSaveJob(work, false);
    job.stageFiles = [&](const DraftLayout &staging) {
        return writeCover(cover, staging.coverPath(true)) && writeLayerFiles(layers.layers, layers.ids, staging);
    };
    return copy.writeSaveJob(std::move(job)) == SaveStep::Done;
}
