/*
 * Keeps a process-wide pointer to the library made last, so that rendering code can reach it
 * without depending on its class.
 */
#include "engine/render/BrushImageLibrary.h"

namespace {
BrushImageLibrary *registered = nullptr;
} // namespace

BrushImageLibrary::BrushImageLibrary()
{
    registered = this;
}

BrushImageLibrary::~BrushImageLibrary()
{
    // A library made later may hold the slot by now, and its registration has to stay.
    if (registered == this)
        registered = nullptr;
}

BrushImageLibrary *BrushImageLibrary::current()
{
    return registered;
}

QString BrushImageLibrary::packageFolder(const BrushPackageEntry &package)
{
    return "brushpkgs/" + package.folderName + '/';
}
