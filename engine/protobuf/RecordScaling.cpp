#include "engine/protobuf/RecordScaling.h"

#include "engine/protobuf/BrushModel.pb.h"
#include "engine/protobuf/DrawModel.pb.h"

std::optional<Any> scaleAction(const Any &, float)
{
    return std::nullopt;
}

void scaleDrawData(DrawData &, float) { }

void scaleBrushData(BrushData &, float) { }
