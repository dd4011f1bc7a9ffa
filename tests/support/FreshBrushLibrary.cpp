#include "tests/support/FreshBrushLibrary.h"

#include "engine/BrushPkgManager.h"
#include "engine/EngineBrush.h"
#include "engine/ToolMemory.h"
#include "engine/render/CurrentBrushes.h"
#include "services/Setting.h"

#include <QSettings>

namespace {

void releaseLibrary()
{
    // A saver thread of a started engine would go on saving the library that is deleted under it. What it was asked
    // to save before is written first; later requests are dropped, as the fresh library is thrown away.
    appSetting()->runTime.stopBrushSaver();
    BrushPkgManager::release();
}

} // namespace

FreshBrushLibrary::FreshBrushLibrary()
{
    ToolMemory::settings()->clear();
    restart();
}

FreshBrushLibrary::~FreshBrushLibrary()
{
    releaseLibrary();
}

void FreshBrushLibrary::restart()
{
    m_runtime = std::make_unique<EngineRuntime>();
    releaseLibrary();
    CurrentBrushes::instance() = {};
    m_runtime->initBrushes(path("library"), appSetting()->runTime.iconsFolder);
}

BrushPkgManager *FreshBrushLibrary::operator->() const
{
    return BrushPkgManager::instance();
}

EngineBrush *FreshBrushLibrary::pen(const QString &id)
{
    for (const PenBoxInfo &box : m_runtime->penBoxes()) {
        for (EngineBrush *pen : box.brushes) {
            if (pen->id() == id)
                return pen;
        }
    }
    return nullptr;
}
