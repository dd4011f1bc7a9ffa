#include "tests/support/FreshBrushLibrary.h"

#include "engine/BrushPkgManager.h"
#include "engine/EngineBrush.h"
#include "engine/ToolMemory.h"
#include "engine/render/CurrentBrushes.h"
#include "services/Setting.h"

#include <QSettings>

FreshBrushLibrary::FreshBrushLibrary()
{
    ToolMemory::settings()->clear();
    restart();
}

FreshBrushLibrary::~FreshBrushLibrary()
{
    BrushPkgManager::release();
}

void FreshBrushLibrary::restart()
{
    m_runtime = std::make_unique<EngineRuntime>();
    BrushPkgManager::release();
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
