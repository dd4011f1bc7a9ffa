#include "bench/Benchmark.h"
#include "engine/canvas/LayerFiles.h"
#include "engine/canvas/WorkCreateParams.h"
#include "engine/render/Layer.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/DraftTransaction.h"
#include "tests/support/ShownCanvas.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace {

constexpr int Runs = 3;

/// The bytes that this process has handed to the disk so far, as the kernel counts them: pages made dirty, whichever
/// thread did it and whether by write() or by a copy inside the kernel.
qint64 bytesWritten()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes:"))
            return line.mid(int(sizeof "write_bytes:")).trimmed().toLongLong();
    }
    return 0;
}

/// The median time of `work` and what its last run wrote.
struct Measured
{
    double seconds = 0;
    qint64 bytes = 0;
};

Measured measure(const std::function<void()> &work)
{
    Measured result;
    result.seconds = medianSeconds(Runs, [&] {
        const qint64 before = bytesWritten();
        work();
        result.bytes = bytesWritten() - before;
    });
    return result;
}

/// A save as the user meets it: one at a time, the background flush of the save before having ended. The median of
/// the saves, what the last one wrote, and the median time that its background flush went on after it.
struct MeasuredSave
{
    double seconds = 0;
    qint64 bytes = 0;
    double flushSeconds = 0;
};

MeasuredSave measureSaves(const std::function<void()> &save, const DraftFolder &draft)
{
    MeasuredSave result;
    std::vector<double> seconds, flushSeconds;
    for (int run = 0; run <= Runs; ++run) {
        if (!DraftTransaction::waitForFlush(draft))
            qFatal("The draft could not be flushed");
        const qint64 before = bytesWritten();
        QElapsedTimer timer;
        timer.start();
        save();
        const qint64 saved = timer.nsecsElapsed();
        result.bytes = bytesWritten() - before;
        if (!DraftTransaction::waitForFlush(draft))
            qFatal("The draft could not be flushed");
        // The first run warms up.
        if (run > 0) {
            seconds.push_back(saved / 1e9);
            flushSeconds.push_back((timer.nsecsElapsed() - saved) / 1e9);
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(flushSeconds.begin(), flushSeconds.end());
    result.seconds = seconds[seconds.size() / 2];
    result.flushSeconds = flushSeconds[flushSeconds.size() / 2];
    return result;
}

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
    const std::vector<Layer *> layers = canvas->layerList(0);
    const MeasuredSave allChanged = measureSaves(
        [&] {
            for (Layer *layer : layers)
                layer->setModified(true);
            save();
        },
        *canvas->draftFolder());
    printFigure("save, all layers changed", 1000 * allChanged.seconds, "ms");
    printFigure("save, all layers changed, layer data", document.layerBytes / Megabyte / allChanged.seconds, "MB/s");
    printRatio("save, all layers changed / raw LZ4 compress, one thread", document.layerBytes / allChanged.seconds,
               document.lz4CompressRate);
    printFigure("save, all layers changed, bytes written", allChanged.bytes / Megabyte, "MB");
    printFigure("save, all layers changed, background flush of the draft after it", 1000 * allChanged.flushSeconds,
                "ms");

    const MeasuredSave unchanged = measureSaves(save, *canvas->draftFolder());
    const qint64 documentBytes = QFileInfo(copyPath).size();
    printFigure("save, no layer changed", 1000 * unchanged.seconds, "ms");
    printFigure("save, no layer changed, bytes written", unchanged.bytes / Megabyte, "MB");
    printFigure("save, no layer changed, bytes written / the document's size",
                double(unchanged.bytes) / double(std::max<qint64>(documentBytes, 1)), "x");

    // What the save cannot do without: a new document beside the old one, since a crash must leave one whole.
    const Measured packing = measure([&] {
        if (!DocumentContainer::write(folder.filePath("packed.qyx"), *canvas->draftFolder()))
            qFatal("The document could not be packed");
    });
    printFigure("packing the document alone", 1000 * packing.seconds, "ms");
    printFigure("packing the document alone, bytes written", packing.bytes / Megabyte, "MB");

    // The floor that the disk sets: the document's bytes written once and flushed, with nothing else to do.
    QFile source(copyPath);
    if (!source.open(QIODevice::ReadOnly))
        qFatal("The saved document cannot be read");
    const QByteArray bytes = source.readAll();
    const double flushed = medianSeconds(Runs, [&] {
        QFile target(folder.filePath("flushed.bin"));
        if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(bytes) != bytes.size()
            || !target.flush() || ::fsync(target.handle()) != 0)
            qFatal("The disk test could not write");
    });
    printFigure("the document's bytes written once and flushed to this disk", 1000 * flushed, "ms");
    printRatio("a save that did nothing but that flush / raw LZ4 compress, one thread", document.layerBytes / flushed,
               document.lz4CompressRate);

    // The floor of a save that changes every layer: the disk's flush of the document, and liblz4 packing the layers'
    // bytes on as many threads as the save packs them on.
    qint64 largestLayer = 0;
    for (const Layer *layer : layers)
        largestLayer = std::max(largestLayer, PixelRect::ofSize(layer->width(), layer->height()).byteCount());
    const int threads = layerPackingThreads(size_t(layers.size()), largestLayer);
    const double compressing = document.layerBytes / document.lz4CompressRate;
    printFigure("liblz4 compressing the layer bytes, one thread", 1000 * compressing, "ms");
    printFigure("threads packing the layers in the save", threads, "");
    const double floor = flushed + compressing / threads;
    printFigure("the disk's flush + liblz4's compress time / threads", 1000 * floor, "ms");
    printFigure("save, all layers changed / (flush + compress / threads), target <= 1.3", allChanged.seconds / floor,
                "x");
    // What a save with nothing changed used to cost: its draft's records and the whole document written again.
    printFigure("save, no layer changed / packing the document alone, target <= 0.2",
                unchanged.seconds / packing.seconds, "x");
    printFigure("save, no layer changed / packing the document alone, bytes written",
                double(unchanged.bytes) / double(std::max<qint64>(packing.bytes, 1)), "x");
}

const Benchmark benchmark("save", Benchmark::Gl, run);

} // namespace
