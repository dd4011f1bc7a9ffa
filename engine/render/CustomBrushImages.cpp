/*
 * Tells whether a brush's shape or texture reference names a picture of the user's, leaving the
 * sorting of references to brushImageSource().
 */
#include "engine/render/CustomBrushImages.h"

#include "engine/protobuf/BrushModel.pb.h"
#include "engine/render/BrushImages.h"

namespace {

bool namesUserPicture(const std::string &reference)
{
    return brushImageSource(QString::fromStdString(reference)) == BrushImageSource::User;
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
