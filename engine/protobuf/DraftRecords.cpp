/*
 * Creates, copies and updates the two records of a work, the painting record DrawData and the
 * description ExportDraftInfo. seedAutoRecord starts a live record from the saved one without its
 * committed actions, and foldAutoRecord later appends those gathered since. The size and memory
 * figures have the same names in both records, so shared templates fill them and keep the two in
 * step. The functions hold no state of their own; callers pass in the records to change.
 */
#include "engine/protobuf/DraftRecords.h"

#include "engine/protobuf/DrawModel.pb.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {

constexpr int kOpaqueWhite = -1;
constexpr int kDefaultPpi = 300;
/// The canvas-sized surfaces that a work of the present data version needs besides its layers.
constexpr int kWorkingBuffers = 6;

// Four bytes per pixel and buffer. Negative extents or counts are taken as 0, and a product beyond
// 64 bits gives the largest qint64 instead of wrapping.
qint64 bufferMemory(int width, int height, qint64 buffers)
{
    // Widened before multiplying, since two large int extents overflow 32 bits; their product
    // still fits in 64.
    const qint64 pixels = qint64(std::max(width, 0)) * std::max(height, 0);
    qint64 bytes = 0;
    if (__builtin_mul_overflow(pixels, std::max<qint64>(buffers, 0) * 4, &bytes))
        return std::numeric_limits<qint64>::max();
    return bytes;
}

// The layer count and finalmem follow the present state, while the max fields only grow: after 5
// layers and then 3, layercount is 3 and maxlayercount stays 5. maxcanvassize is the longest side
// seen, not an area.
template <typename Record>
void setMemoryFigures(Record &record, int width, int height, int layerCount, qint64 bytes)
{
    record.set_layercount(layerCount);
    record.set_maxlayercount(std::max(record.maxlayercount(), layerCount));
    record.set_finalmem(bytes);
    record.set_maxmem(std::max<qint64>(record.maxmem(), bytes));
    record.set_maxcanvassize(std::max({record.maxcanvassize(), width, height}));
}

// Copies the maxima as they are, so they can go down, unlike in setMemoryFigures. Two type
// parameters let a DrawData fill an ExportDraftInfo.
template <typename Target, typename Source>
void copyFigures(Target &target, const Source &source)
{
    target.set_layercount(source.layercount());
    target.set_maxlayercount(source.maxlayercount());
    target.set_finalmem(source.finalmem());
    target.set_maxmem(source.maxmem());
    target.set_maxcanvassize(source.maxcanvassize());
}

/// What the painting record and the description both say about the work, under the same names.
template <typename Record>
void copySizeAndFigures(Record &target, const Record &source)
{
    target.set_canvaswidth(source.canvaswidth());
    target.set_canvasheight(source.canvasheight());
    target.set_initcanvaswidth(source.initcanvaswidth());
    target.set_initcanvasheight(source.initcanvasheight());
    target.set_initratetype(source.initratetype());
    target.set_piccount(source.piccount());
    target.set_hassetpiccount(source.hassetpiccount());
    copyFigures(target, source);
}

// 0 means not recorded yet. Each side is filled on its own, and a size already present survives
// later calls.
template <typename Record>
void fillInitialSize(Record &record, int width, int height)
{
    if (record.initcanvaswidth() == 0)
        record.set_initcanvaswidth(width);
    if (record.initcanvasheight() == 0)
        record.set_initcanvasheight(height);
}

// Replaces the target's lists instead of appending, so copying the same state again duplicates
// nothing.
void copyRoomState(DrawData &target, const DrawData &source)
{
    *target.mutable_users() = source.users();
    *target.mutable_receivenumbers() = source.receivenumbers();
    *target.mutable_otherreplayactions() = source.otherreplayactions();
}

} // namespace

DrawData newDrawData()
{
    DrawData record;
    record.set_device("pc");
    record.set_bgcolor(kOpaqueWhite);
    record.set_hassetpiccount(true);
    // pixelMemory reads this version and therefore adds the working buffers for new works.
    record.set_createver(kDataVersion);
    return record;
}

ExportDraftInfo newDraftInfo(const std::string &folderName, int userId, int roomId, int roomPaintVersion)
{
    ExportDraftInfo info;
    // Has to come first: the creation time below is the text of the modification time set here, so
    // both are equal in a new draft.
    stampDraftInfo(info, false);
    info.set_foldername(folderName);
    info.set_createtime(std::to_string(info.modifytime()));
    info.set_userid(userId);
    info.set_compresslayerdata(true);
    info.set_compresslayertype(kLz4LayerCompression);
    info.set_isexternal(true);
    info.set_activeid(-1);
    info.set_ratetype(DrawData::SELF_DEFINE);
    info.set_hassetpiccount(true);
    info.set_roomid(roomId);
    info.set_mpver(roomPaintVersion);
    return info;
}

// The target keeps its own folder name, user, creation and modification times and isexternal flag.
// The autosave flag and paintver are overwritten, so a stampDraftInfo meant to last has to follow
// this call.
void copyKeptDraftInfo(ExportDraftInfo &target, const ExportDraftInfo &stored)
{
    copySizeAndFigures(target, stored);
    target.set_title(stored.title());
    target.set_activename(stored.activename());
    target.set_activeid(stored.activeid());
    target.set_isautosave(stored.isautosave());
    target.set_compresslayerdata(stored.compresslayerdata());
    target.set_compresslayertype(stored.compresslayertype());
    target.set_coverwidth(stored.coverwidth());
    target.set_coverheight(stored.coverheight());
    target.set_ratetype(stored.ratetype());
    target.set_paintver(stored.paintver());
    target.set_fullscreen(stored.fullscreen());
    target.set_screenwidth(stored.screenwidth());
    target.set_screenheight(stored.screenheight());
    target.set_roomid(stored.roomid());
    target.set_syncpos(stored.syncpos());
    target.set_lastsavesynpos(stored.lastsavesynpos());
    target.set_mpver(stored.mpver());
    target.set_painttime(stored.painttime());
}

void stampDraftInfo(ExportDraftInfo &info, bool autoSave)
{
    info.set_isautosave(autoSave);
    info.set_modifytime(QDateTime::currentMSecsSinceEpoch());
    info.set_paintver(kDataVersion);
}

// Takes the description back to the last save, including the sync position reached then.
void revertDraftInfo(ExportDraftInfo &info, const DrawData &saved, int layerCount)
{
    copyFigures(info, saved);
    // Must follow copyFigures, which has just set the layer count of the saved record.
    info.set_layercount(layerCount);
    info.set_piccount(saved.piccount());
    info.set_hassetpiccount(saved.hassetpiccount());
    info.set_isautosave(false);
    info.set_syncpos(info.lastsavesynpos());
}

// Covers single values only; actions, layers, members and room lists are left to the callers.
void copyDocumentSettings(DrawData &target, const DrawData &source)
{
    copySizeAndFigures(target, source);
    target.set_bgcolor(source.bgcolor());
    target.set_bgishide(source.bgishide());
    target.set_device(source.device());
    target.set_activelayer(source.activelayer());
    target.set_canvasratetype(source.canvasratetype());
    target.set_transferbeginnumber(source.transferbeginnumber());
    target.set_transfernumber(source.transfernumber());
    target.set_transfermarknumber(source.transfermarknumber());
    target.set_createver(source.createver());
    target.set_ppi(source.ppi());
    target.set_touguangtaion(source.touguangtaion());
    target.set_lossprocess(source.lossprocess());
    target.set_gifmakeopen(source.gifmakeopen());
}

void foldAutoRecord(DrawData &saved, const DrawData &autoRecord)
{
    // MergeFrom appends to a repeated field, so folding the same record twice would store its
    // actions twice.
    saved.mutable_allactions()->MergeFrom(autoRecord.allactions());
    // The old tail goes, and the one in autoRecord is not copied here. Received actions not merged
    // yet do come along, through copyRoomState.
    saved.clear_redoundoactions();
    copyDocumentSettings(saved, autoRecord);
    copyRoomState(saved, autoRecord);
}

// allactions stays empty on purpose of the later fold: actions copied here would be appended to
// the saved record a second time. The undo tail is copied, so its steps remain available to the
// live record.
DrawData seedAutoRecord(const DrawData &saved)
{
    DrawData record;
    copyDocumentSettings(record, saved);
    copyRoomState(record, saved);
    *record.mutable_mplayers() = saved.mplayers();
    *record.mutable_transferactions() = saved.transferactions();
    *record.mutable_redoundoactions() = saved.redoundoactions();
    return record;
}

void migrateLegacyLayers(DrawData &record, int memberKey)
{
    // Layers already filed under the member win over the flat list. The list is cleared either
    // way, so a second call changes nothing.
    if (!record.layers().empty() && !record.mplayers().contains(memberKey))
        *(*record.mutable_mplayers())[memberKey].mutable_layers() = record.layers();
    record.clear_layers();
}

int resolutionPpi(const DrawData &record)
{
    return record.ppi() > 0 ? record.ppi() : kDefaultPpi;
}

// For 1000x800 with 3 layers, a work of the present version counts 3 + 6 buffers, 28,800,000
// bytes; one with an older createver counts 3, 9,600,000 bytes.
qint64 pixelMemory(int width, int height, int layerCount, int createVer)
{
    return bufferMemory(width, height, qint64(layerCount) + (createVer >= kDataVersion ? kWorkingBuffers : 0));
}

void updateMemoryFigures(DrawData &autoRecord, ExportDraftInfo &info, int width, int height, int layerCount)
{
    // Both records get the figure worked out from the auto record's createver, so they agree.
    const qint64 bytes = pixelMemory(width, height, layerCount, autoRecord.createver());
    setMemoryFigures(autoRecord, width, height, layerCount, bytes);
    setMemoryFigures(info, width, height, layerCount, bytes);
}

// Overwrites the maxima in the description too, where updateMemoryFigures would keep the larger
// ones.
void copyMemoryFigures(ExportDraftInfo &info, const DrawData &record)
{
    copyFigures(info, record);
}

void adoptLegacySize(DrawData &autoRecord, ExportDraftInfo &info, int width, int height, int layerCount)
{
    // Counts the layers alone, without the working buffers that pixelMemory may add: 800x600 with
    // 2 layers gives 3,840,000 bytes.
    const qint64 bytes = bufferMemory(width, height, layerCount);

    autoRecord.set_canvaswidth(width);
    autoRecord.set_canvasheight(height);
    setMemoryFigures(autoRecord, width, height, layerCount, bytes);
    fillInitialSize(autoRecord, width, height);
    // The canvas ratio is settled before the initial one, which copies it; in the other order the
    // initial ratio could stay Unknown.
    if (autoRecord.canvasratetype() == DrawData::Unknown)
        autoRecord.set_canvasratetype(DrawData::SELF_DEFINE);
    if (autoRecord.initratetype() == DrawData::Unknown)
        autoRecord.set_initratetype(autoRecord.canvasratetype());

    setMemoryFigures(info, width, height, layerCount, bytes);
    fillInitialSize(info, width, height);
    // The description follows the same order, with values of 0 or less standing for a ratio not
    // set.
    if (info.ratetype() <= 0)
        info.set_ratetype(DrawData::SELF_DEFINE);
    if (info.initratetype() <= 0)
        info.set_initratetype(info.ratetype());
}
