#include "bench/Benchmark.h"
#include "engine/canvas/WorkCreateParams.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"

#include <QTemporaryDir>

namespace {

constexpr int Runs = 3;

void run()
{
    const LargeDocument &document = largeDocument();
    const QTemporaryDir folder;
    const QString copyPath = folder.filePath("saved.qyx");
    ShownCanvas canvas(WorkCreateParams::forDraft(unpackDocument(document.path, folder.path()), false));

    const auto save = [&] {
        if (!canvas->saveToFile(copyPath, "key"))
            qFatal("The save failed");
    };
    const double allChanged = medianSeconds(Runs, [&] {
        for (Layer *layer : canvas->layerList(0))
            layer->setModified(true);
        save();
    });
    printFigure("save, all layers changed", 1000 * allChanged, "ms");
    printFigure("save, all layers changed, layer data", document.layerBytes / Megabyte / allChanged, "MB/s");
    printRatio("save, all layers changed / raw LZ4 compress, one thread", document.layerBytes / allChanged,
               document.lz4CompressRate);
    printFigure("save, no layer changed", 1000 * medianSeconds(Runs, save), "ms");
}

const Benchmark benchmark("save", Benchmark::Gl, run);

} // namespace
