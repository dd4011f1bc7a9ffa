#include "bench/Benchmark.h"
#include "engine/canvas/WorkCreateParams.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"

#include <QTemporaryDir>

namespace {

constexpr int Runs = 3;

void run()
{
    const LargeDocument &document = largeDocument();
    const QTemporaryDir folder;
    const double open = medianSeconds(Runs, [&] {
        const ShownCanvas canvas(WorkCreateParams::forDraft(unpackDocument(document.path, folder.path()), false));
    });
    printFigure("open, show and close", 1000 * open, "ms");
    printFigure("open, show and close, layer data", document.layerBytes / Megabyte / open, "MB/s");
    printRatio("open and show / raw LZ4 decompress, one thread", document.layerBytes / open,
               document.lz4DecompressRate);
}

const Benchmark benchmark("open", Benchmark::Gl, run);

} // namespace
