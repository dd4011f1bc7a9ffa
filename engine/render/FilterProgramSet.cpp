#include "engine/render/FilterProgramSet.h"

FilterProgramSet *FilterProgramSet::instance()
{
    // Never deleted: no context is left to do it in when the process ends.
    static auto *const programs = new FilterProgramSet;
    return programs;
}
