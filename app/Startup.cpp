#include "app/Startup.h"

#include "engine/EngineRuntime.h"
#include "services/Setting.h"

void startEngine(double displayScale)
{
    const setting::RunTime &settings = appSetting()->runTime;
    EngineRuntime *runtime = appEngineRuntime();
    runtime->startBrushSaver();
    runtime->setDevicePixelRatio(displayScale);
    runtime->setDataFolder(settings.cacheFolder);
    runtime->initBrushes(settings.brushesPath(), settings.iconsFolder);
    runtime->loadDrafts();
}
