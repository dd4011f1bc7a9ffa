/*
 * Turns a brush's image reference into a file path. The prefix of the reference decides the
 * source, the source decides the folder, and fileIn() joins folder and name or gives an empty
 * path. Only package images are checked for existence, because several packages may have to be
 * searched.
 */
#include "engine/render/BrushImages.h"

#include "engine/render/BrushImageLibrary.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/util/FileUtils.h"

#include <QDir>

namespace {

const QLatin1String PackagePrefix("textures");
const QLatin1String ShapePrefix("ps");
const QLatin1String TexturePrefix("pt");

QString fileIn(const QString &folder, const QString &name)
{
    // An empty folder has to be caught here, since QDir would take it for the current directory.
    // QDir::path() drops a trailing separator, so folders may come with or without one.
    return !folder.isEmpty() && isPlainFileName(name) ? QDir(folder).path() + '/' + name : QString();
}

QString fileInPackage(const BrushPackageEntry &package, const QString &reference)
{
    const QString folder = ":/engine/resource/" + BrushImageLibrary::packageFolder(package);
    const QString subFolder = PackagePrefix + '/';
    // The one permitted subfolder is split off first, so that fileIn() judges only the rest:
    // "textures/a.png" is checked as "a.png".
    if (reference.startsWith(subFolder))
        return fileIn(folder + subFolder, reference.mid(subFolder.size()));
    return fileIn(folder, reference);
}

/// The current package comes first, but a recorded stroke has to find its image whichever package is current now.
QString packageFile(const QString &reference)
{
    QString found;
    const BrushImageLibrary *library = BrushImageLibrary::current();
    if (!library)
        return found;
    for (const auto &package : library->packages()) {
        const QString path = fileInPackage(*package, reference);
        // The first package with the file wins until the current one also has it. If A and C have
        // the file, C being current replaces A's path; if B is current and lacks it, A's path
        // stays.
        if ((found.isEmpty() || package->id == CurrentBrushes::instance().currentPackage) && QFile::exists(path))
            found = path;
    }
    return found;
}

} // namespace

BrushImageSource brushImageSource(const QString &reference)
{
    if (reference.isEmpty())
        return BrushImageSource::None;
    // The comparison is case-sensitive and looks at the start only, so "PS1" counts as a user
    // image.
    if (reference.startsWith(PackagePrefix))
        return BrushImageSource::Package;
    if (reference.startsWith(ShapePrefix))
        return BrushImageSource::BuiltInShape;
    if (reference.startsWith(TexturePrefix))
        return BrushImageSource::BuiltInTexture;
    return BrushImageSource::User;
}

BrushImageFile resolveBrushImage(const QString &reference, BrushImageRole role, const QString &imageFolder)
{
    const BrushImageLibrary *library = BrushImageLibrary::current();
    // Has to come before the source is determined: "textures\a.png" matches the package subfolder
    // only with a forward slash.
    const QString name = QString(reference).replace('\\', '/');
    const BrushImageSource source = brushImageSource(name);
    switch (source) {
    case BrushImageSource::None:
        break;
    case BrushImageSource::Package:
        return {source, packageFile(name)};
    // Only the leading prefix goes: a built-in image may itself have "ps" or "pt" in its name ("ptscript" is
    // "script.jpg"), and picking an image makes its reference by adding the prefix once.
    case BrushImageSource::BuiltInShape:
        // "ps12" becomes "12.png". Without a library the folder is empty, so the path is too,
        // while the source is still reported.
        return {source,
                fileIn((library ? library->builtInShapeFolder() : QString()), name.mid(ShapePrefix.size()) + ".png")};
    case BrushImageSource::BuiltInTexture:
        return {source, fileIn((library ? library->builtInTextureFolder() : QString()),
                               name.mid(TexturePrefix.size()) + ".jpg")};
    case BrushImageSource::User:
        // A given folder is final: the role is ignored and the library's folders are not tried,
        // even if the file is missing there.
        if (!imageFolder.isEmpty())
            return {source, fileIn(imageFolder, name)};
        if (!library)
            return {source, {}};
        return {source, fileIn(role == BrushImageRole::Shape ? library->shapeFolder() : library->texFolder(), name)};
    }
    return {};
}
