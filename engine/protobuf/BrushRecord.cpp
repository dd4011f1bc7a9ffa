#include "engine/protobuf/BrushRecord.h"

#include "engine/protobuf/BrushModel.pb.h"

#include <cstdint>

int stringHash31(const std::string &bytes)
{
    uint32_t hash = 0;
    for (const char byte : bytes)
        hash = 31 * hash + uint32_t(int8_t(byte));
    return int32_t(hash);
}

std::string brushKey(const Brush &brush)
{
    return std::to_string(stringHash31(brush.SerializeAsString()));
}

void storeBrush(BrushData &record, const std::string &penId, const Brush &brush)
{
    const bool isNew = !record.brushinfos().contains(penId);
    BrushInfo &entry = (*record.mutable_brushinfos())[penId];
    *entry.mutable_brush() = brush;
    if (isNew)
        entry.set_brushcount(1);
}

const Brush *brushOfEntry(const BrushData &record, const std::string &penId)
{
    const auto entry = record.brushinfos().find(penId);
    return entry == record.brushinfos().end() ? nullptr : &entry->second.brush();
}

void mergeBrushRecords(BrushData &saved, const BrushData &recent)
{
    saved.mutable_brushinfos()->insert(recent.brushinfos().begin(), recent.brushinfos().end());
}
