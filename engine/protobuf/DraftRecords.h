#pragma once

#include <QtGlobal>

#include <string>

class DrawData;
class ExportDraftInfo;

// Which fields travel between a draft's saved record, its auto record and its description, and when.

/// DrawData.createVer of new works and ExportDraftInfo.paintVer of everything written.
constexpr int kDataVersion = 26;
/// ExportDraftInfo.compressLayerType of LZ4 block files.
constexpr int kLz4LayerCompression = 2;

/// Both painting records of a new draft start like this.
DrawData newDrawData();

/// The description of a new draft, created now.
ExportDraftInfo newDraftInfo(const std::string &folderName, int userId, int roomId = 0, int roomPaintVersion = 0);

/// Copies the fields that survive when a description is rebuilt from a stored one.
void copyKeptDraftInfo(ExportDraftInfo &target, const ExportDraftInfo &stored);

/// Marks the description as written now, by an auto-save or a full save.
void stampDraftInfo(ExportDraftInfo &info, bool autoSave);

/// Takes the description back to the last full save, for a work that is closed without saving.
void revertDraftInfo(ExportDraftInfo &info, const DrawData &saved, int layerCount);

/// Copies the scalar fields that describe the document rather than its actions.
void copyDocumentSettings(DrawData &target, const DrawData &source);

/// The records' share of a full save: appends the committed actions, takes over the settings and the room
/// bookkeeping, and empties the undo tail. The caller adds layers, frames and history, and empties the auto record's
/// allActions once the result is safely written.
void foldAutoRecord(DrawData &saved, const DrawData &autoRecord);

/// The auto record with which work goes on after a full save was loaded.
DrawData seedAutoRecord(const DrawData &saved);

/// Moves the flat layer list of older records under the member's key, unless that member already has layers.
void migrateLegacyLayers(DrawData &record, int memberKey);

int resolutionPpi(const DrawData &record);

/// The estimated pixel memory of a work in bytes.
qint64 pixelMemory(int width, int height, int layerCount, int createVer);

/// Counts the layers and memory anew in both records; the maxima only grow.
void updateMemoryFigures(DrawData &autoRecord, ExportDraftInfo &info, int width, int height, int layerCount);

/// Copies layerCount and the memory figures into the description.
void copyMemoryFigures(ExportDraftInfo &info, const DrawData &record);

/// Fills in the sizes, ratios and memory figures of an older draft whose auto record has no initial size.
void adoptLegacySize(DrawData &autoRecord, ExportDraftInfo &info, int width, int height, int layerCount);
