// The brush library as the brush panel sees it.

#include "engine/EngineRuntime.h"

#include "engine/BrushPkgManager.h"
#include "engine/BrushSlot.h"
#include "engine/EngineBrush.h"
#include "engine/render/BrushPackageEntry.h"

#include <algorithm>

void EngineRuntime::initBrushes(const QString &brushesFolder, const QString &builtInImagesFolder)
{
    BrushPkgManager::instance()->initialize(brushesFolder);
    BrushPkgManager::instance()->setBuiltInFolder(builtInImagesFolder);
}

bool EngineRuntime::saveBrushes()
{
    return BrushPkgManager::instance()->saveAll();
}

const std::deque<PenBoxInfo> &EngineRuntime::penBoxes()
{
    // The mutex has to be recursive: addPenBox(), addPen() and importPens() already hold it when
    // they get here through penBoxOf().
    const std::lock_guard lock(mutex());
    // An empty list counts as not built yet, so the packages are read again on each call until
    // there is a box.
    if (m_penBoxes.empty()) {
        for (const auto &package : BrushPkgManager::instance()->packages())
            appendPenBox(package.get());
    }
    return m_penBoxes;
}

PenBoxInfo &EngineRuntime::appendPenBox(BrushPackageEntry *package)
{
    // A deque keeps references to its elements good when it grows at the end, which the pointers
    // handed out to callers rely on.
    PenBoxInfo &box = m_penBoxes.emplace_back(PenBoxInfo{package->id, package->name, package->buildin, {}});
    for (const auto &slot : package->brushes) {
        appendPen(box, package, slot.get());
        // One built-in brush is enough to mark the whole box, even if the package itself is not
        // built in.
        box.builtIn |= isBuiltInSlot(*slot);
    }
    return box;
}

PenBoxInfo &EngineRuntime::penBoxOf(BrushPackageEntry *package)
{
    // A box added to a list that was never built would be the only one for good.
    penBoxes();
    // The first build may already have made a box for this package, so it is looked up before one
    // is appended.
    const auto box = std::find_if(m_penBoxes.begin(), m_penBoxes.end(),
                                  [&](const PenBoxInfo &each) { return each.id == package->id; });
    return box != m_penBoxes.end() ? *box : appendPenBox(package);
}

EngineBrush *EngineRuntime::appendPen(PenBoxInfo &box, BrushPackageEntry *package, BrushSuper *slot)
{
    // m_pens owns the handle and the box only lists it. The handle's address stays the same when
    // the vector grows.
    EngineBrush *const pen = m_pens.emplace_back(std::make_unique<EngineBrush>(package, slot)).get();
    box.brushes.append(pen);
    return pen;
}

const PenBoxInfo *EngineRuntime::addPenBox(const QString &name)
{
    const std::lock_guard lock(mutex());
    return &penBoxOf(BrushPkgManager::instance()->addPackage(name));
}

bool EngineRuntime::removePenBox(const QString &id)
{
    const std::lock_guard lock(mutex());
    // The library decides first; if it refuses, the boxes stay as they were.
    if (!BrushPkgManager::instance()->removePackage(id))
        return false;
    for (PenBoxInfo &box : m_penBoxes) {
        if (box.id == id)
            box.removed = true;
    }
    return true;
}

EngineBrush *EngineRuntime::addPen(const QString &name, const QString &packageId, const EngineBrush *templatePen)
{
    const std::lock_guard lock(mutex());
    BrushPkgManager *const library = BrushPkgManager::instance();
    BrushPackageEntry *const package = library->findPackage(packageId);
    if (!package)
        return nullptr;
    // The box has to be found before the brush is added. Otherwise a first build of the list would
    // already pick up the new slot, and appendPen() would give it a second handle.
    PenBoxInfo &box = penBoxOf(package);
    BrushSuper *const slot = library->addBrush(name, package, templatePen ? templatePen->brush() : nullptr);
    return slot ? appendPen(box, package, slot) : nullptr;
}

bool EngineRuntime::removePen(EngineBrush *pen)
{
    const std::lock_guard lock(mutex());
    if (!BrushPkgManager::instance()->removeBrushes({pen->slot()}))
        return false;
    // The handle leaves the lists before the erase below destroys it. After a return of true, the
    // caller's pointer is no longer valid.
    for (PenBoxInfo &box : m_penBoxes)
        box.brushes.removeAll(pen);
    m_pens.erase(std::remove_if(m_pens.begin(), m_pens.end(), [&](const auto &each) { return each.get() == pen; }),
                 m_pens.end());
    return true;
}

QList<EngineBrush *> EngineRuntime::importPens(const QString &path, const QString &packageId)
{
    const std::lock_guard lock(mutex());
    BrushPackageEntry *const package = BrushPkgManager::instance()->findPackage(packageId);
    QList<EngineBrush *> pens;
    if (package) {
        // Found before the import for the same reason as in addPen(): the new slots must not be
        // listed twice. An unknown package gives an empty list.
        PenBoxInfo &box = penBoxOf(package);
        for (BrushSuper *slot : BrushPkgManager::instance()->importBrushes(path, package))
            pens.append(appendPen(box, package, slot));
    }
    return pens;
}

bool EngineRuntime::exportPens(const QList<EngineBrush *> &pens, const QString &path)
{
    QList<const Brush *> brushes;
    // What is exported is the variant that each handle is bound to at this moment, pen or eraser.
    for (const EngineBrush *pen : pens)
        brushes.append(pen->brush());
    const std::lock_guard lock(mutex());
    return BrushPkgManager::instance()->exportBrushes(brushes, path);
}
