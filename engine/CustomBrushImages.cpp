#include "engine/CustomBrushImages.h"

#include "engine/FileUtils.h"
#include "engine/protobuf/BrushModel.pb.h"
#include "engine/render/BrushImages.h"

namespace {

bool namesUserPicture(const std::string &reference)
{
    return brushImageSource(QString::fromStdString(reference)) == BrushImageSource::User;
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
