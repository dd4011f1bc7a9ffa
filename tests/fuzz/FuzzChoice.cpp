/*
 * Implements libFuzzer's entry points on top of startFuzzTarget() and fuzzChoice(), which each
 * target linked with it has to define itself.
 */
#include "tests/fuzz/FuzzChoice.h"

#include "tests/fuzz/FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzEnvironment(argc, argv);
    startFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t choice = 0;
    QByteArray rest;
    if (splitFuzzInput(data, size, &choice, &rest))
        fuzzChoice(choice, rest);
    return 0;
}
