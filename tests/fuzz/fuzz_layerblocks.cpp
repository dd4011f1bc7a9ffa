// An LZ4 layer file of a draft, read block by block as a layer is loaded.

#include "engine/storage/Lz4BlockFile.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QRect>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The loader refuses a header larger than the canvas before any block is read; a canvas bounds it here.
    constexpr int MaxSide = 4096;
    Lz4BlockFile file;
    const std::optional<Lz4BlockHeader> header = file.open(writeFuzzInput(data, size, "layer"));
    if (!header || !header->hasMagic() || header->width <= 0 || header->height <= 0 || header->width > MaxSide
        || header->height > MaxSide)
        return 0;
    const QRect layer(0, 0, header->width, header->height);
    while (const std::optional<Lz4Block> block = file.readBlock()) {
        // A block that was let through must lie in the layer and hold its rectangle's pixels exactly.
        if (!layer.contains(block->rect)
            || block->data.size() != qint64(block->rect.width()) * block->rect.height() * 4)
            __builtin_trap();
    }
    file.endRead();
    return 0;
}
