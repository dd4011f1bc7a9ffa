#pragma once

#include "engine/protobuf/BrushModel.pb.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/ExportDraftInfoModel.pb.h"
#include "engine/storage/DraftLayout.h"

#include <QByteArray>

#include <functional>
#include <vector>

/// A snapshot of a draft, ready to be written. It refers to nothing that the GUI thread changes, so an auto-save can go
/// to another thread and outlive its folder object.
struct SaveJob
{
    bool autoSave = true;
    DraftLayout target;
    ExportDraftInfo info;

    /// Serialised DrawData messages that precede `drawData` in the file, where protobuf reads them all as one message.
    /// An auto-save shares its committed actions this way with the jobs before it instead of copying thousands of
    /// strokes after each new one.
    std::vector<QByteArray> serializedActions;
    DrawData drawData;
    BrushData brushData;

    /// Writes the layer files and the cover of a full save into the given folder; they replace the draft's own together
    /// with the records.
    std::function<bool(const DraftLayout &staging)> stageFiles;
};

/// The step of a save that failed. The user is shown the number.
enum class SaveStep {
    Done = 0,
    Begin = 1,
    WritePaint = 2,
    WriteAutoPaint = 3,
    WriteBrush = 4,
    WriteAutoBrush = 5,
    WriteInfo = 6,
    Commit = 7,
    ReplacePaint = 8,
    ReplaceBrush = 9,
    ReplaceAutoPaint = 10,
    ReplaceAutoBrush = 11,
    ReplaceInfo = 12,
    End = 14,
    WritePixels = 15,
    ReplacePixels = 16,
    WriteDocument = 17,
};

/// Whether a save that ended with this result got past its commit: from there on the draft opens as the job has it,
/// because whoever touches the folder next completes the remaining steps.
bool isCommitted(SaveStep result);
