/*
 * Turns the live records and the caller's snapshot into a SaveJob, and moves the folder's own
 * records on once that job is written. An auto-save refreshes the live record in place and copies
 * it, with its allActions carried as cached bytes. A full save instead works on a copy of the last
 * saved record. After a committed full save the job's records become the saved ones and the live
 * actions are cleared.
 */
#include "engine/storage/DraftFolder.h"

#include "engine/protobuf/ActionPacking.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/DraftRecords.h"
#include "engine/storage/DraftTransaction.h"

#include <algorithm>

namespace {

/// Small pieces of serialised actions are joined up to this size, so that a job takes over few of them and the copy
/// made for joining stays cheap.
constexpr int SerializedPieceSize = 64 * 1024;

void appendActions(ActionList &list, const WorkSnapshot::Actions &actions)
{
    for (const Any *action : actions)
        *list.Add() = *action;
}

void storeLayers(DrawData &record, const WorkSnapshot &work)
{
    record.clear_layers();
    record.clear_mplayers();
    for (const auto &[key, layers] : work.layers)
        (*record.mutable_mplayers())[key] = layers;
    if (!work.activeLayerId.empty())
        record.set_activelayer(work.activeLayerId);
}

void storeTransferQueue(DrawData &record, const WorkSnapshot &work)
{
    // The live record outlives an auto-save, so the previous queue must go first. With an empty
    // queue both numbers stay as they were.
    record.clear_transferactions();
    if (work.transferQueue.empty())
        return;
    appendActions(*record.mutable_transferactions(), work.transferQueue);
    // With a stored mark of 12 and a last own number of 9, the mark stays 12.
    record.set_transferbeginnumber(work.firstTransferNumber);
    // Actions received since may have raised the counter above the own ones; going back would number the next own
    // action below what the room has seen.
    record.set_transfermarknumber(std::max(record.transfermarknumber(), work.lastTransferNumber));
}

} // namespace

SaveJob DraftFolder::buildSaveJob(const WorkSnapshot &work, bool autoSave)
{
    SaveJob job;
    job.autoSave = autoSave;
    // A sealed folder leaves the target without a root, so its paths are empty.
    if (!m_sealed)
        job.target = DraftLayout(m_rootPath);
    if (autoSave)
        snapshotAutoRecords(job, work);
    else
        snapshotFullRecords(job, work);
    stampDraftInfo(m_info, autoSave);
    job.info = m_info;
    return job;
}

SaveStep DraftFolder::writeSaveJob(SaveJob job)
{
    const SaveStep result = DraftTransaction::write(job);
    // Failures after the commit count too, since finishInterrupted() can still complete the
    // renames from the temporaries.
    if (!job.autoSave && isCommitted(result)) {
        m_drawData = std::move(job.drawData);
        m_brushData = std::move(job.brushData);
        m_autoDrawData.clear_allactions();
        m_autoDrawData.clear_redoundoactions();
        m_autoBrushData.Clear();
        forgetSerializedActions();
    }
    return result;
}

// Emptying the list is not enough: with 5 actions cached and 5 new ones added,
// serializeNewActions() would see equal sizes and keep the old bytes.
void DraftFolder::forgetSerializedActions()
{
    m_serializedActions.clear();
    m_serializedCount = 0;
}

void DraftFolder::snapshotAutoRecords(SaveJob &job, const WorkSnapshot &work)
{
    DrawData &live = m_autoDrawData;
    if (work.frames && work.frames->framerate() > 0)
        *live.mutable_gifallframedata() = *work.frames;
    storeLayers(live, work);
    live.clear_redoundoactions();
    appendActions(*live.mutable_redoundoactions(), work.history);
    storeTransferQueue(live, work);

    serializeNewActions();
    job.serializedActions = m_serializedActions;
    // The list is swapped out while the record is copied, then put back. Its actions already
    // travel as bytes, and leaving them in would store each one twice.
    ActionList committed;
    committed.Swap(live.mutable_allactions());
    job.drawData = live;
    committed.Swap(live.mutable_allactions());
    job.brushData = m_autoBrushData;
}

void DraftFolder::snapshotFullRecords(SaveJob &job, const WorkSnapshot &work) const
{
    job.drawData = m_drawData;
    foldAutoRecord(job.drawData, m_autoDrawData);
    if (work.frames)
        *job.drawData.mutable_gifallframedata() = *work.frames;
    storeLayers(job.drawData, work);
    appendActions(*job.drawData.mutable_allactions(), work.history);
    storeTransferQueue(job.drawData, work);

    job.brushData = m_brushData;
    mergeBrushRecords(job.brushData, m_autoBrushData);
}

void DraftFolder::serializeNewActions()
{
    const ActionList &actions = m_autoDrawData.allactions();
    if (actions.size() < m_serializedCount)
        forgetSerializedActions();
    for (; m_serializedCount < actions.size(); ++m_serializedCount) {
        DrawData single;
        *single.add_allactions() = actions[m_serializedCount];
        // A piece is closed once it reaches the limit, so it may exceed it: one of 60 KB takes a
        // 10 KB action, and the next action starts a new piece.
        if (m_serializedActions.empty() || m_serializedActions.back().size() >= SerializedPieceSize)
            m_serializedActions.emplace_back();
        // Each action is wrapped in a DrawData of its own because concatenated protobuf messages
        // parse as one, with their repeated fields joined in order.
        m_serializedActions.back() += QByteArray::fromStdString(single.SerializeAsString());
    }
}
