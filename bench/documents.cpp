#include "bench/Benchmark.h"
#include "engine/render/Layer.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/ShownCanvas.h"

#include <QFileInfo>

#include <cmath>
#include <lz4.h>

namespace {

constexpr int Side = 4096;
constexpr int LayerCount = 10;
constexpr int Runs = 3;
constexpr double Megabyte = 1e6;

/// Soft translucent waves from edge to edge, so that the layer's content bounds are the whole canvas.
void paintLayer(ShownCanvas &canvas, int index)
{
    CanvasDriver::brush().set_width(240);
    CanvasDriver::brush().set_hardness(0.3f);
    CanvasDriver::brush().set_alpha(0.7f);
    for (int wave = 0; wave < 4; ++wave) {
        CanvasDriver::setColor(QColor::fromHsv((index * 36 + wave * 80) % 360, 200, 220).rgba());
        QPolygonF points;
        for (int x = 0; x <= Side; x += 128)
            points << QPointF(x, wave * Side / 3.0 + 400 * std::sin(x / 500.0 + index + wave));
        canvas.penStroke(points);
    }
}

void printTime(const QString &label, double seconds, qint64 bytes)
{
    printFigure(label, seconds * 1000, "ms");
    printFigure(label + ", layer data", bytes / Megabyte / seconds, "MB/s");
}

/// Returns the size of the layers' content.
qint64 measureRawLz4(ShownCanvas &canvas)
{
    qint64 bytes = 0;
    double compressSeconds = 0, decompressSeconds = 0;
    for (const Layer *layer : canvas->layerList(0)) {
        const ContextUseGuard context(canvas.canvas());
        PixelBuffer pixels = layer->readPixelsInRect(layer->dirtyRect());
        QByteArray packed(LZ4_compressBound(pixels.size()), '\0');
        int packedSize = 0;
        compressSeconds += medianSeconds(Runs, [&] {
            packedSize = LZ4_compress_fast(pixels.constData(), packed.data(), pixels.size(), packed.size(), 1);
        });
        decompressSeconds += medianSeconds(
            Runs, [&] { LZ4_decompress_safe(packed.constData(), pixels.data(), packedSize, pixels.size()); });
        bytes += pixels.size();
    }
    printFigure("layer data of 4096 x 4096, 10 painted layers", bytes / Megabyte, "MB");
    printFigure("raw LZ4 compress, one thread", bytes / Megabyte / compressSeconds, "MB/s");
    printFigure("raw LZ4 decompress, one thread", bytes / Megabyte / decompressSeconds, "MB/s");
    return bytes;
}

/// What a stroke costs the GUI thread late in a long session without a save.
void measureAutoSaveJob(ShownCanvas &canvas)
{
    canvas.penStroke(QPolygonF() << QPointF(10, 10) << QPointF(20, 20));
    const DraftFolder &draft = *canvas->draftFolder();
    const google::protobuf::Any stroke = *draft.drawData()->allactions().rbegin();
    for (int i = 0; i < 20000; ++i)
        *canvas->draftFolder()->autoDrawData()->add_allactions() = stroke;
    printFigure("posting an auto-save with 20000 unsaved strokes",
                1000 * medianSeconds(51, [&] { canvas->queueAutoSave(); }), "ms");
    canvas->autoSaveManager()->discard();
}

void paintLargeWork(ShownCanvas &canvas)
{
    for (int index = 0; index < LayerCount; ++index) {
        if (index > 0)
            canvas->addLayer(canvas->userCommand(0));
        paintLayer(canvas, index);
    }
}

qint64 paintAndMeasureSave(const QString &documentPath)
{
    ShownCanvas canvas(QSize(Side, Side));
    paintLargeWork(canvas);
    const qint64 bytes = measureRawLz4(canvas);

    const auto save = [&] {
        if (!canvas->saveToFile(documentPath, "key"))
            qFatal("The save failed");
    };
    const auto saveAllLayers = [&] {
        for (Layer *layer : canvas->layerList(0))
            layer->setModified(true);
        save();
    };
    printTime("save, all layers changed", medianSeconds(Runs, saveAllLayers), bytes);
    printFigure("save, no layer changed", 1000 * medianSeconds(Runs, save), "ms");
    printFigure("document size", QFileInfo(documentPath).size() / Megabyte, "MB");
    measureAutoSaveJob(canvas);
    return bytes;
}

void run()
{
    const QTemporaryDir folder;
    const QString documentPath = folder.filePath("work.qyx");
    const qint64 bytes = paintAndMeasureSave(documentPath);

    const auto unpack = [&] {
        QString error;
        auto draft = DocumentContainer::read(documentPath, AppPaths::exportDraftTempDir(), error,
                                             [&](const QString &, const QString &) { return folder.filePath("data"); });
        if (!draft)
            qFatal("The document does not open: %s", qPrintable(error));
        return draft;
    };
    printFigure("unpacking the document alone", 1000 * medianSeconds(Runs, unpack), "ms");
    printTime("open, show and close",
              medianSeconds(Runs, [&] { const ShownCanvas canvas(WorkCreateParams::forDraft(unpack(), false)); }),
              bytes);
}

const Benchmark benchmark("documents", Benchmark::Gl, run);

} // namespace

void writeLargeDocument(const QString &path)
{
    ShownCanvas canvas(QSize(Side, Side));
    paintLargeWork(canvas);
    if (!canvas->saveToFile(path, "key"))
        qFatal("The save failed");
}
