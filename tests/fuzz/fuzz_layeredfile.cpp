// The older layered file, as the open dialog hands it to the reader: its header and every entry, and the layer
// names in UTF-8 or GBK, all that is read before the canvas changes.

#include "engine/canvas/LegacyLayeredFile.h"
#include "tests/fuzz/FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = writeFuzzInput(data, size, "input.qyxpc");
    if (const std::optional<QStringList> names = readLayeredFileNames(path)) {
        // Each entry holds at least its two lengths, so the file bounds how many it can name.
        if (names->isEmpty() || qint64(names->size()) * 8 > qint64(size))
            __builtin_trap();
    }
    return 0;
}
