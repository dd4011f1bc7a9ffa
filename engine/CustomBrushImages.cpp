#include "engine/CustomBrushImages.h"

#include "engine/protobuf/BrushModel.pb.h"

namespace {

bool namesUserPicture(const std::string &reference)
{
    const auto startsWith = [&](const char *prefix) { return reference.rfind(prefix, 0) == 0; };
    return !reference.empty() && !startsWith("textures") && !startsWith("ps") && !startsWith("pt");
}

} // namespace

bool brushHasCustomShape(const Brush &brush)
{
    return namesUserPicture(brush.masktexpath());
}

bool brushHasCustomTexture(const Brush &brush)
{
    return namesUserPicture(brush.texpath());
}
