// A .bru brush file imported into the brush library.

#include "engine/BrushSlot.h"
#include "engine/EngineRuntime.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QDir>

namespace {

EngineRuntime *runtime = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzEnvironment(argc, argv);
    QDir().mkpath(fuzzPath("icons"));
    runtime = new EngineRuntime();
    runtime->initBrushes(fuzzPath("library"), fuzzPath("icons"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Removed again, so that the library and its folders do not grow from one input to the next.
    for (EngineBrush *pen : runtime->importPens(writeFuzzInput(data, size, "input.bru"), DefaultBrushPackageId))
        runtime->removePen(pen);
    return 0;
}
