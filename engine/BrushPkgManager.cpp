/*
 * Keeps the brush library in memory and carries out the edits to its packages and slots. Lookups
 * go by id through the package list, and edits take the engine runtime's mutex around the change
 * itself. Removed packages and slots move to retired lists instead of being freed, so pointers
 * handed out earlier stay valid until the library is destroyed. addBrush() stamps each new brush
 * with its package's id, and defaultCopyOf() relies on that stamp to get from a brush back to its
 * slot when defaults are saved, restored or renamed.
 */
#include "engine/BrushPkgManager.h"

#include "engine/BrushSlot.h"
#include "engine/EngineRuntime.h"
#include "engine/render/BrushPackageEntry.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/storage/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {

constexpr int CurrentBrushVersion = 8;
constexpr float UserBrushMinWidth = 1;
constexpr float UserBrushMaxWidth = 5000;
/// The texture settings that brushes of earlier versions are given.
constexpr int UpgradedContrast = 100;
constexpr int UpgradedDepth = 15;

BrushPkgManager *theInstance = nullptr;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

auto findSlot(BrushPackageEntry &package, const std::string &id)
{
    return std::find_if(package.brushes.begin(), package.brushes.end(),
                        [&](const auto &slot) { return slot->id() == id; });
}

} // namespace

BrushPkgManager::BrushPkgManager() = default;

BrushPkgManager::~BrushPkgManager()
{
    // The exchange empties m_packages before the loop starts, while the temporary keeps the slots
    // alive until it ends. Lookups made during stopPaintingWith() thus cannot return a slot that
    // is about to be freed.
    for (const auto &package : std::exchange(m_packages, {})) {
        for (const auto &slot : package->brushes)
            stopPaintingWith(*slot);
    }
}

BrushPkgManager *BrushPkgManager::instance()
{
    if (!theInstance)
        theInstance = new BrushPkgManager;
    return theInstance;
}

void BrushPkgManager::release()
{
    // The pointer is null before the destructor runs. A second release() deletes null, which does
    // nothing, and a later instance() builds a new library.
    delete std::exchange(theInstance, nullptr);
}

void BrushPkgManager::setDataFolder(const QString &root)
{
    const auto folder = [&](const char *name) {
        const QString path = root + QDir::separator() + name;
        AppPaths::ensureDir(path);
        return path;
    };
    const std::lock_guard lock(appEngineRuntime()->mutex());
    m_dataFolder = root;
    m_brushesFile = root + QDir::separator() + "brushes";
    m_iconFolder = folder("icon");
    m_previewFolder = folder("preview");
    m_shapeFolder = folder("shape");
    m_texFolder = folder("tex");
}

void BrushPkgManager::setBuiltInFolder(const QString &root)
{
    m_builtInTextureFolder = QDir::toNativeSeparators(root + "/texture/");
    m_builtInShapeFolder = QDir::toNativeSeparators(root + "/shape/");
}

qint64 BrushPkgManager::uniqueTime()
{
    // With a last value of 1000, a clock reading of 1000 or of 900 gives 1001, so neither two
    // calls within a millisecond nor a clock set back repeats a number. importBrushes() raises
    // m_lastTime itself to reserve a second number.
    m_lastTime = std::max(m_lastTime + 1, QDateTime::currentMSecsSinceEpoch());
    return m_lastTime;
}

bool BrushPkgManager::upgradeBrush(BrushSuper *slot)
{
    if (isBuiltInSlot(*slot))
        return false;
    // These checks and the version are read once, before the loop writes to the slot's brushes, so
    // that all variants get the same treatment. A brush of version 5 gets the three texture
    // settings and version 8; one that is already at version 8 with a wrong width gets only the
    // width.
    const bool wrongMinWidth = !qFuzzyCompare(slot->brush().minwidth(), UserBrushMinWidth);
    const bool wrongMaxWidth = !qFuzzyCompare(slot->brush().maxwidth(), UserBrushMaxWidth);
    const int version = slot->brush().ver();
    if (!wrongMinWidth && !wrongMaxWidth && version == CurrentBrushVersion)
        return false;

    const std::lock_guard lock(appEngineRuntime()->mutex());
    for (Brush *brush : brushVariants(*slot)) {
        if (wrongMinWidth)
            brush->set_minwidth(UserBrushMinWidth);
        if (wrongMaxWidth)
            brush->set_maxwidth(UserBrushMaxWidth);
        if (version < CurrentBrushVersion) {
            brush->set_contrast(UpgradedContrast);
            brush->set_depth(UpgradedDepth);
            brush->set_usetexoffset(false);
        }
        if (version != CurrentBrushVersion)
            brush->set_ver(CurrentBrushVersion);
    }
    return true;
}

bool BrushPkgManager::upgradeAllBrushes()
{
    bool changed = false;
    for (const auto &package : m_packages) {
        // `|=` still calls upgradeBrush() when `changed` is already true; a short-circuiting `||`
        // would leave the remaining slots as they were.
        for (const auto &slot : package->brushes)
            changed |= upgradeBrush(slot.get());
    }
    return changed;
}

BrushPackageEntry *BrushPkgManager::addPackage(const QString &name)
{
    auto package = std::make_unique<BrushPackageEntry>();
    package->id = newId();
    package->name = name;
    const std::lock_guard lock(appEngineRuntime()->mutex());
    return m_packages.emplace_back(std::move(package)).get();
}

bool BrushPkgManager::removePackage(const QString &id)
{
    const BrushPackageEntry *const package = packageWithId(id);
    if (!package)
        return false;

    const std::lock_guard lock(appEngineRuntime()->mutex());
    const auto place =
        std::find_if(m_packages.begin(), m_packages.end(), [&](const auto &listed) { return listed.get() == package; });
    // Only ownership moves, so `package` stays valid for the loop below. The package has left
    // m_packages before stopPaintingWith() runs, which keeps its brushes from being found as
    // replacements there.
    m_retiredPackages.push_back(std::move(*place));
    m_packages.erase(place);
    for (const auto &slot : package->brushes)
        stopPaintingWith(*slot);
    return true;
}

BrushPackageEntry *BrushPkgManager::packageWithId(const QString &id) const
{
    for (const auto &package : m_packages) {
        if (package->id == id)
            return package.get();
    }
    return nullptr;
}

BrushPackageEntry *BrushPkgManager::firstPackageWithBrushes() const
{
    const auto package =
        std::find_if(m_packages.begin(), m_packages.end(), [](const auto &each) { return !each->brushes.empty(); });
    return package != m_packages.end() ? package->get() : nullptr;
}

BrushPackageEntry *BrushPkgManager::findPackage(const QString &id) const
{
    BrushPackageEntry *const package = packageWithId(id);
    // Read as (package || empty) ? package : first. An unknown id gives the first package, and in
    // an empty library the null result is returned without touching front().
    return package || m_packages.empty() ? package : m_packages.front().get();
}

bool BrushPkgManager::containsBrush(const std::string &brushId) const
{
    // Retired slots are not searched, so the id of a removed brush counts as free again.
    return std::any_of(m_packages.begin(), m_packages.end(),
                       [&](const auto &package) { return findSlot(*package, brushId) != package->brushes.end(); });
}

Brush *BrushPkgManager::findBrushInPackage(BrushPackageEntry *package, const QString &brushId, bool eraser,
                                           bool defaultCopy)
{
    if (!package || package->brushes.empty())
        return nullptr;
    const auto slot = findSlot(*package, brushId.toStdString());
    const std::lock_guard lock(appEngineRuntime()->mutex());
    // The check for an empty package above is what makes front() valid when the id is unknown.
    return brushVariant(slot != package->brushes.end() ? **slot : *package->brushes.front(), eraser, defaultCopy);
}

Brush *BrushPkgManager::findBrush(const QString &packageId, const QString &brushId, bool eraser, bool defaultCopy) const
{
    return findBrushInPackage(packageWithId(packageId), brushId, eraser, defaultCopy);
}

BrushSuper *BrushPkgManager::addBrush(const QString &name, BrushPackageEntry *package, const Brush *templateBrush)
{
    const Brush *const source =
        templateBrush ? templateBrush : findBrush(DefaultBrushPackageId, DefaultEraserBrushId, true, false);
    if (!package && !m_packages.empty())
        package = m_packages.front().get();
    if (!source || !package)
        return nullptr;

    // The template may itself be a brush of the library, so the changes below are made to a copy.
    Brush brush = *source;
    if (!templateBrush) {
        brush.clear_masktexpath();
        brush.clear_texpath();
    }
    // A template's id is kept while it is free. Importing the same brush twice gives the second
    // one a new id, since findSlot() would only reach the first of two equal ids in a package.
    if (brush.id().empty() || containsBrush(brush.id()))
        brush.set_id(newId().toStdString());
    brush.set_name(name.toStdString());
    brush.set_buildin(false);
    brush.set_iconpath(std::to_string(uniqueTime()));
    brush.set_pkgid(package->id.toStdString());

    std::unique_ptr<BrushSuper> slot = makeBrushSlot(brush, brush);
    // upgradeBrush() takes the mutex itself and has let go of it before the lock below is taken.
    upgradeBrush(slot.get());
    const std::lock_guard lock(appEngineRuntime()->mutex());
    return package->brushes.emplace_back(std::move(slot)).get();
}

bool BrushPkgManager::removeBrushes(const QList<BrushSuper *> &brushSlots)
{
    const std::lock_guard lock(appEngineRuntime()->mutex());
    bool removed = false;
    for (const BrushSuper *const unwanted : brushSlots) {
        for (const auto &package : m_packages) {
            // A slot listed twice is harmless: the first pass retires it without freeing it, so
            // its id can still be read, and the second pass no longer finds it.
            const auto place = findSlot(*package, unwanted->id());
            if (place == package->brushes.end())
                continue;
            if (!isBuiltInSlot(**place)) {
                std::unique_ptr<BrushSuper> slot = std::move(*place);
                package->brushes.erase(place);
                retire(std::move(slot));
                removed = true;
            }
            // The search ends at the first package that has the id, even if the slot is built in
            // and stays.
            break;
        }
    }
    return removed;
}

// The caller must have taken the slot out of its package already, as stopPaintingWith() expects.
void BrushPkgManager::retire(std::unique_ptr<BrushSuper> slot)
{
    stopPaintingWith(*slot);
    m_retiredSlots.push_back(std::move(slot));
}

// Takes no lock; the three callers hold the mutex across both this lookup and the copying that
// follows. The brush's own eraser flag picks the variant, and a null brush gives null.
Brush *BrushPkgManager::defaultCopyOf(const Brush *brush) const
{
    BrushPackageEntry *const package = brush ? packageWithId(QString::fromStdString(brush->pkgid())) : nullptr;
    if (!package)
        return nullptr;
    // No falling back to the package's first brush here: that one would be overwritten.
    const auto slot = findSlot(*package, brush->id());
    return slot != package->brushes.end() ? brushVariant(**slot, brush->eraser(), true) : nullptr;
}

void BrushPkgManager::saveAsDefault(const Brush *brush)
{
    const std::lock_guard lock(appEngineRuntime()->mutex());
    if (Brush *const defaults = defaultCopyOf(brush))
        *defaults = *brush;
}

void BrushPkgManager::resetToDefault(Brush *brush)
{
    const std::lock_guard lock(appEngineRuntime()->mutex());
    if (const Brush *const defaults = defaultCopyOf(brush)) {
        *brush = *defaults;
        // The assignment above also replaced the colour with the one stored in the defaults.
        brush->set_color(CurrentBrushes::instance().currentColor);
    }
}

void BrushPkgManager::renameBrush(Brush *brush, const QString &name)
{
    const std::lock_guard lock(appEngineRuntime()->mutex());
    // Both copies get the name, or a later resetToDefault() would bring the old one back. A brush
    // whose slot is not found keeps its name.
    if (Brush *const defaults = defaultCopyOf(brush)) {
        brush->set_name(name.toStdString());
        defaults->set_name(brush->name());
    }
}
