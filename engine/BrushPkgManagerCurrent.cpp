// What the local painter paints with: the current brush, the current colour and a brush's images.

#include "engine/BrushPkgManager.h"

#include "engine/BrushSlot.h"
#include "engine/EngineBrush.h"
#include "engine/EngineRuntime.h"
#include "engine/ToolMemory.h"
#include "engine/render/BrushImages.h"
#include "engine/render/BrushPackageEntry.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/util/AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace {

/// The side of a stored user image.
constexpr int UserImageSize = 200;

void setLocalBrushColors(int argb)
{
    CurrentBrushes &current = CurrentBrushes::instance();
    const std::lock_guard lock(appEngineRuntime()->mutex());
    for (Brush *brush : {current.penBrush(current.localKey), current.leafPenBrush(current.localKey)}) {
        if (brush)
            brush->set_color(argb);
    }
}

QString imageFilePath(const QString &reference, BrushImageRole role, bool *builtIn)
{
    const BrushImageFile file = resolveBrushImage(reference, role);
    if (builtIn)
        *builtIn = file.source == BrushImageSource::BuiltInShape || file.source == BrushImageSource::BuiltInTexture;
    return file.source == BrushImageSource::Package ? QString() : file.path;
}

/// A built-in image is named by its file name alone and found again as that name plus the extension of its kind, in
/// the built-in folder of its kind. So only a ".png" directly in the "shape" folder or a ".jpg" directly in the
/// "texture" folder has a reference; any other file would be stored as a name that finds nothing, and gets none.
QString builtInImageReference(QString path)
{
    const QFileInfo file(path.replace('\\', '/'));
    const QString folder = file.dir().dirName();
    const QString name = file.completeBaseName();
    if (name.isEmpty())
        return {};
    if (folder == "shape" && file.suffix() == "png")
        return "ps" + name;
    if (folder == "texture" && file.suffix() == "jpg")
        return "pt" + name;
    return {};
}

QImage fittedIntoSquare(const QImage &picture)
{
    const QImage scaled = picture.scaled(UserImageSize, UserImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.width() == scaled.height())
        return scaled;
    QImage square(UserImageSize, UserImageSize, QImage::Format_RGBA8888);
    square.fill(Qt::transparent);
    QPainter(&square).drawImage((UserImageSize - scaled.width()) / 2, (UserImageSize - scaled.height()) / 2, scaled);
    return square;
}

bool storeUserImage(const QString &from, const QString &to)
{
    const QImage picture(from);
    QBuffer png;
    return !picture.isNull() && fittedIntoSquare(picture).save(&png, "PNG") && writeFileAtomically(to, png.data());
}

} // namespace

void BrushPkgManager::initialize(const QString &dataFolder)
{
    setDataFolder(dataFolder);
    loadAll();

    CurrentBrushes &current = CurrentBrushes::instance();
    current.currentColor = ToolMemory::lastColor(ToolMemory::BrushColor);
    BrushPackageEntry *package = findPackage(ToolMemory::lastPackage());
    if (!package || package->brushes.empty())
        package = firstPackageWithBrushes();
    Brush *const pen = findBrushInPackage(package, ToolMemory::lastBrush(), false, false);
    current.setPenBrush(current.localKey, pen);
    setLocalBrushColors(current.currentColor);
    if (pen) {
        current.currentPackage = package->id;
        current.fixedBrush = *pen;
    }
    resetFixedBrush();
}

void BrushPkgManager::selectBrush(EngineBrush *handle)
{
    CurrentBrushes &current = CurrentBrushes::instance();
    Brush *const brush = handle->brush();
    {
        const std::lock_guard lock(appEngineRuntime()->mutex());
        brush->set_color(current.currentColor);
    }
    current.setPenBrush(current.localKey, brush);
    // The choice made in a room still holds after leaving it.
    current.setPenBrush(0, brush);

    const QString packageId = QString::fromStdString(brush->pkgid());
    if (const BrushPackageEntry *package = findPackage(packageId))
        current.currentPackage = package->id;
    ToolMemory::setLastPackage(packageId);
    if (brush->eraser())
        ToolMemory::setLastEraser(handle->id());
    else
        ToolMemory::setLastBrush(handle->id());
}

void BrushPkgManager::stopPaintingWith(const BrushSuper &slot)
{
    CurrentBrushes &current = CurrentBrushes::instance();
    BrushPackageEntry *const package = firstPackageWithBrushes();
    const std::lock_guard lock(appEngineRuntime()->mutex());
    for (const bool eraser : {false, true}) {
        const Brush *const gone = eraser ? &slot.brusheraser() : &slot.brush();
        Brush *const next =
            findBrushInPackage(package, eraser ? DefaultEraserBrushId : DefaultPenBrushId, eraser, false);
        if (next && gone == currentPenBrush()) {
            next->set_color(current.currentColor);
            current.currentPackage = package->id;
        }
        current.forgetPenBrush(gone, next);
    }
}

void BrushPkgManager::setColor(int argb)
{
    CurrentBrushes &current = CurrentBrushes::instance();
    if (argb == current.currentColor)
        return;
    current.currentColor = argb;
    current.selectionBrush.set_color(argb);
    setLocalBrushColors(argb);
    ToolMemory::setLastColor(argb, ToolMemory::BrushColor);
    emit brushColorChanged();
}

QString BrushPkgManager::lastBrushId()
{
    return ToolMemory::lastBrush();
}

QString BrushPkgManager::lastEraserId()
{
    return ToolMemory::lastEraser();
}

Brush *BrushPkgManager::currentPenBrush()
{
    const CurrentBrushes &current = CurrentBrushes::instance();
    return current.penBrush(current.localKey);
}

void BrushPkgManager::resetFixedBrush()
{
    Brush &brush = CurrentBrushes::instance().fixedBrush;
    brush.set_id(DefaultPenBrushId);
    brush.set_width(3);
    brush.set_smallwidth(3);
    brush.set_spacing(0.08f);
    brush.set_contrast(0);
    brush.set_depth(100);
    brush.set_rotflowfinger(true);
    for (const auto set : {&Brush::set_alpha, &Brush::set_smallalpha, &Brush::set_brushflow, &Brush::set_smallbrushflow,
                           &Brush::set_roundness})
        (brush.*set)(1);
    for (const auto set :
         {&Brush::set_hardness, &Brush::set_rotation, &Brush::set_hollowval, &Brush::set_dynamicwidth,
          &Brush::set_dynamicalpha, &Brush::set_dynamicbrushflow, &Brush::set_dynamicrot, &Brush::set_dynamicspa})
        (brush.*set)(0);
    for (const auto set : {&Brush::set_usetex, &Brush::set_reversetex, &Brush::set_useshape, &Brush::set_reverseshape,
                           &Brush::set_pixelpen, &Brush::set_eraser, &Brush::set_supportpressure, &Brush::set_transmit})
        (brush.*set)(false);
    // The outline is not recorded with a stroke, so its look must not depend on the brush that the run started with.
    brush.set_square(false);
    brush.set_pressusepercent(false);
}

QString BrushPkgManager::shapeFilePath(const QString &reference, bool *builtIn) const
{
    return imageFilePath(reference, BrushImageRole::Shape, builtIn);
}

QString BrushPkgManager::textureFilePath(const QString &reference, bool *builtIn) const
{
    return imageFilePath(reference, BrushImageRole::Texture, builtIn);
}

bool BrushPkgManager::setBrushImage(Brush *brush, const QString &path, bool isTexture, bool builtIn)
{
    if (!brush)
        return false;
    const QString reference = builtIn ? builtInImageReference(path) : QString::number(uniqueTime());
    if (reference.isEmpty())
        return false;
    if (!builtIn && !storeUserImage(path, QDir(isTexture ? m_texFolder : m_shapeFolder).filePath(reference)))
        return false;

    const std::lock_guard lock(appEngineRuntime()->mutex());
    *(isTexture ? brush->mutable_texpath() : brush->mutable_masktexpath()) = reference.toStdString();
    return true;
}

QString BrushPkgManager::previewImagePath(const Brush *brush)
{
    const BrushPackageEntry *const package = brush ? findPackage(QString::fromStdString(brush->pkgid())) : nullptr;
    if (!package)
        return {};
    if (brush->buildin())
        return ":/engine/resource/" + packageFolder(*package) + "preview/" + QString::fromStdString(brush->previewimg())
               + ".png";

    const QString name = QDir::separator() + QString::fromStdString(brush->iconpath());
    if (QFileInfo::exists(m_previewFolder + name))
        return m_previewFolder + name;
    emit notifyGenPreview(QString::fromStdString(brush->id()), m_previewFolder + name);
    return m_iconFolder + name;
}
