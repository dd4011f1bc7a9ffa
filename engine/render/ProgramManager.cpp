#include "engine/render/ProgramManager.h"

ProgramManager *ProgramManager::instance()
{
    // Never deleted: no context is left to do it in when the process ends.
    static auto *const programs = new ProgramManager;
    return programs;
}
