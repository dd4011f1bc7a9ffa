#include "engine/protobuf/BrushRecord.h"

#include "engine/protobuf/BrushModel.pb.h"

#include <cstdint>

namespace {

/// Whether the room has the brush is no part of how it paints.
bool paintsAlike(Brush stored, const Brush &recorded)
{
    stored.clear_mpsend();
    return stored.SerializeAsString() == recorded.SerializeAsString();
}

} // namespace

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

Brush recordedBrush(const Brush &painted)
{
    Brush brush = painted;
    brush.clear_mpsend();
    // Live painting reads a missing rgbToAlpha as false, a replay as true: the record says false outright.
    brush.mutable_rgbtoalpha();
    return brush;
}

std::string keyForBrush(const BrushData &recent, const BrushData &saved, const Brush &painted)
{
    // The key is the hash of the brush as the record keeps it, so that a reader can check one against the other.
    const Brush recorded = recordedBrush(painted);
    // The hash is weak, two colours of one brush may well share it: a key that another brush holds passes on to the
    // next number, wrapping at 32 bits.
    for (uint32_t hash = uint32_t(stringHash31(recorded.SerializeAsString()));; ++hash) {
        const std::string key = std::to_string(int32_t(hash));
        const Brush *stored = brushOfEntry(recent, key);
        if (!stored)
            stored = brushOfEntry(saved, key);
        if (!stored || paintsAlike(*stored, recorded))
            return key;
    }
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
