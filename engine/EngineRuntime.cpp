#include "engine/EngineRuntime.h"

#include "engine/EngineBrush.h"

#include <QWidget>

EngineRuntime::EngineRuntime() = default;

EngineRuntime::~EngineRuntime() = default;

EngineRuntime *appEngineRuntime()
{
    static auto *const instance = new EngineRuntime;
    return instance;
}
