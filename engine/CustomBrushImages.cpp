#include "engine/CustomBrushImages.h"

#include "engine/FileUtils.h"
#include "engine/protobuf/BrushModel.pb.h"

namespace {

bool namesUserPicture(const std::string &reference)
{
    const auto startsWith = [&](const char *prefix) { return reference.rfind(prefix, 0) == 0; };
    return !reference.empty() && !startsWith("textures") && !startsWith("ps") && !startsWith("pt");
}

bool isSafeReference(const std::string &reference)
{
    const QLatin1String packageFolder("textures/");
    const QString text = QString::fromUtf8(reference.data(), int(reference.size()));
    return isPlainFileName(text.startsWith(packageFolder) ? text.mid(packageFolder.size()) : text);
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

void clearUnsafeBrushImages(Brush &brush)
{
    if (!isSafeReference(brush.masktexpath()))
        brush.clear_masktexpath();
    if (!isSafeReference(brush.texpath()))
        brush.clear_texpath();
}
