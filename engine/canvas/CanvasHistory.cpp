#include "engine/canvas/CoreFunctionWidget.h"

#include "engine/history/HistoryRecorder.h"
#include "engine/history/PaintDataHelper.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DraftFolder.h"

void CoreFunctionWidget::onActionRecorded(const HistoryEntryPtr &entry, const CommandContext &command)
{
    if (!entry)
        return;
    // The send posts the snapshot once the room has the action.
    if (sendsToRoom(command))
        scheduleRoomSend();
    else
        queueAutoSave();
}

void CoreFunctionWidget::queueAutoSave()
{
    // Halfway through a replay, a snapshot would replace the record with the part of it that has been played.
    if (replayHoldsRecords() || m_saving || !m_draftFolder)
        return;
    m_autoSave->post(buildSaveJob(true));
    emit autoSaveDataChanged();
}

void CoreFunctionWidget::adjustPhotoCount(bool increment)
{
    const int count = liveRecord()->piccount() + (increment ? 1 : -1);
    liveRecord()->set_piccount(count);
    m_draftFolder->info()->set_piccount(count);
    queueAutoSave();
}

void CoreFunctionWidget::cacheLayerPixels(int key, const HistoryEntryPtr &entry, const QString &name, Layer *layer,
                                          std::optional<PixelRect> rect, bool queued)
{
    if (rect && rect->isEmpty())
        return;
    const ContextUseGuard context(this);
    PaintDataHelper::instance()->writeCache(entry, m_history.get(), name, layer->readPixelsInRect(rect), key, queued);
}

void CoreFunctionWidget::cacheLayersAsUndoParts(int key, const HistoryEntryPtr &entry,
                                                const std::vector<Layer *> &layers)
{
    entry->setUndoPartCount(int(layers.size()));
    const QStringList names = entry->undoPartNames();
    for (int part = 0; part < names.size(); ++part) {
        const PixelRect painted = clampToCanvas(layers[part]->dirtyRect());
        entry->addUndoRect(painted);
        cacheLayerPixels(key, entry, names[part], layers[part], painted, false);
    }
}

void CoreFunctionWidget::trimHistory(int key)
{
    // The replay may still come to an undo marker for an entry that would be committed now.
    if (!replayHoldsRecords() && m_draftFolder && m_history->trim(key, draftFolder()))
        queueAutoSave();
}

void CoreFunctionWidget::markDirty(std::optional<PixelRect> rect, int key)
{
    const PixelRect region = rect.value_or(canvasRect());
    for (auto &[memberKey, member] : m_scene->memberStrokes) {
        if (key == AllMembers || key == memberKey)
            member.dirtyRegion = member.dirtyRegion.united(region);
    }
}

void CoreFunctionWidget::markDirtyAndUpdate(std::optional<PixelRect> rect, int key)
{
    // Commands come this way when they change layers. The stroke in progress marks its own changes with markDirty()
    // alone, and those leave the layers merged below it as they are.
    if (m_layerStack)
        m_layerStack->forgetMergedLayers();
    markDirty(rect, key);
    requestUpdate();
}

void CoreFunctionWidget::invalidateAllLayers()
{
    markDirtyAndUpdate(std::nullopt, AllMembers);
}

void CoreFunctionWidget::closeWork()
{
    if (roomMode() || isReplayWork() || !m_draftFolder)
        return;

    // A snapshot written after this point would bring the discarded work back.
    m_autoSave->stop();
    m_autoSave->discard();
    m_history->clearAll(m_draftFolder->photosPath(), true);

    const DrawData &saved = *m_draftFolder->drawData();
    if (saved.allactions().empty()) {
        m_draftFolder->removeFolder();
        return;
    }
    revertDraftInfo(*m_draftFolder->info(), saved, m_layerStack->layerCount());
    if (m_draftFolder->saveInfo())
        m_draftFolder->removeAutoSaveFiles();
    m_draftFolder->seal();
}
