#include "bench/Benchmark.h"
#include "engine/canvas/WorkCreateParams.h"
#include "engine/render/Layer.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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
    const Measured allChanged = measure([&] {
        for (Layer *layer : canvas->layerList(0))
            layer->setModified(true);
        save();
    });
    printFigure("save, all layers changed", 1000 * allChanged.seconds, "ms");
    printFigure("save, all layers changed, layer data", document.layerBytes / Megabyte / allChanged.seconds, "MB/s");
    printRatio("save, all layers changed / raw LZ4 compress, one thread", document.layerBytes / allChanged.seconds,
               document.lz4CompressRate);
    printFigure("save, all layers changed, bytes written", allChanged.bytes / Megabyte, "MB");

    const Measured unchanged = measure(save);
    const qint64 documentBytes = QFileInfo(copyPath).size();
    printFigure("save, no layer changed", 1000 * unchanged.seconds, "ms");
    printFigure("save, no layer changed, bytes written", unchanged.bytes / Megabyte, "MB");
    printFigure("save, no layer changed, bytes written besides the document",
                (unchanged.bytes - documentBytes) / Megabyte, "MB");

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
}

const Benchmark benchmark("save", Benchmark::Gl, run);

} // namespace
