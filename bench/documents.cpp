/*
 * Makes the large document that several benchmarks share, and times LZ4 on its layers, its
 * unpacking and the posting of an auto-save. The first call of largeDocument paints the layers,
 * measures LZ4 on them and saves the file; later calls return the same record. The section's own
 * run prints those stored figures, then unpacks the file and measures the auto-save on a small
 * canvas. Other sections get the document as an opened draft or as a copy of the file.
 */
#include "bench/Benchmark.h"
#include "engine/render/Layer.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/AutoSaveManager.h"
#include "engine/storage/DocumentContainer.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/FreshBrushLibrary.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/ShownCanvas.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <lz4.h>

namespace {

constexpr int Side = 4096;
constexpr int LayerCount = 10;
constexpr int Runs = 3;

/// Grainy textured dabs that jitter in size, flow and angle, so that a layer packs about as a real painting does.
Brush paintingBrush(int stroke)
{
    // Strokes 0, 3, 6 and 9 get the larger value, and the texture changes with every stroke, so
    // the combinations repeat after six strokes.
    Brush brush = jitteryBrush(stroke % 3 == 0 ? 180 : 90);
    brush.set_usetex(true);
    brush.set_texpath(stroke % 2 ? "pt12" : "pt18");
    brush.set_texscale(0.7f);
    brush.set_depth(60);
    brush.set_alpha(0.8f);
    brush.set_spacing(0.2f);
    return brush;
}

} // namespace

// Paints eleven wavy strokes across the active layer and returns the sum of their bounding boxes,
// each clipped to the canvas. Overlaps count more than once, so the sum can exceed side x side.
// The generator is seeded from the index, so a layer gets the same rows in each run of the
// program.
qint64 paintCoveringLayer(ShownCanvas &canvas, int side, int index)
{
    QRandomGenerator random(quint32(index + 1));
    qint64 covered = 0;
    for (int stroke = 0; stroke < 11; ++stroke) {
        CanvasDriver::brush() = paintingBrush(stroke);
        CanvasDriver::setColor(QColor::fromHsv((index * 36 + stroke * 23) % 360, 120 + stroke * 9, 230).rgba());
        // Each stroke gets a random height within its own band, about 372 pixels high for a side
        // of 4096, so that no part of the canvas is left out by chance.
        const double row = (stroke + random.bounded(1.0)) * side / 11.0;
        QPolygonF points;
        // Starts and ends 64 pixels beyond the canvas, so that the strokes run over both edges. A
        // side of 4096 gives 45 points, from -64 to 4160.
        for (int x = -64; x <= side + 64; x += 96)
            points << QPointF(x, row + 260 * std::sin(x / (300.0 + 40 * stroke) + index));
        canvas.penStroke(points, 0.6 + 0.4 * random.bounded(1.0));
        // The points are the centre line of the stroke, so half the brush width is added on each
        // side.
        const double radius = CanvasDriver::brush().width() / 2.0;
        const QRect bounds =
            points.boundingRect().adjusted(-radius, -radius, radius, radius).toAlignedRect() & QRect(0, 0, side, side);
        covered += qint64(bounds.width()) * bounds.height();
    }
    return covered;
}

namespace {

/// The layers' bytes and what liblz4 alone does with them, on one thread.
void measureRawLz4(ShownCanvas &canvas, LargeDocument &document)
{
    double compressSeconds = 0, decompressSeconds = 0;
    qint64 packedBytes = 0;
    for (const Layer *layer : canvas->layerList(0)) {
        const ContextUseGuard context(canvas.canvas());
        PixelBuffer pixels = layer->readPixelsInRect(layer->dirtyRect());
        // LZ4_compressBound gives the worst case, so even pixels that do not compress fit into the
        // buffer.
        QByteArray packed(LZ4_compressBound(pixels.size()), '\0');
        int packedSize = 0;
        compressSeconds += medianSeconds(Runs, [&] {
            packedSize = LZ4_compress_fast(pixels.constData(), packed.data(), pixels.size(), packed.size(), 1);
        });
        // Unpacks over the pixels it came from. LZ4 is lossless, so the buffer has the right size
        // and its content stays the same.
        decompressSeconds += medianSeconds(
            Runs, [&] { LZ4_decompress_safe(packed.constData(), pixels.data(), packedSize, pixels.size()); });
        document.layerBytes += pixels.size();
        packedBytes += packedSize;
    }
    document.lz4Ratio = double(document.layerBytes) / double(packedBytes);
    // Bytes per second: the bytes of all layers over the sum of the layers' median times, so a
    // large layer weighs more than a small one.
    document.lz4CompressRate = document.layerBytes / compressSeconds;
    document.lz4DecompressRate = document.layerBytes / decompressSeconds;
}

/// What a stroke costs the GUI thread late in a long session without a save.
void measureAutoSaveJob(ShownCanvas &canvas)
{
    canvas.penStroke(QPolygonF() << QPointF(10, 10) << QPointF(20, 20));
    const DraftFolder &draft = *canvas->draftFolder();
    // The stroke just painted is the last action, and it is copied here to be repeated below.
    const google::protobuf::Any stroke = *draft.drawData()->allactions().rbegin();
    for (int i = 0; i < 20000; ++i)
        *canvas->draftFolder()->autoDrawData()->add_allactions() = stroke;
    // Only the call itself is timed, which is the share that the calling thread pays.
    printFigure("posting an auto-save with 20000 unsaved strokes",
                1000 * medianSeconds(51, [&] { canvas->queueAutoSave(); }), "ms");
    canvas->autoSaveManager()->discard();
}

void paintLargeWork(ShownCanvas &canvas)
{
    for (int index = 0; index < LayerCount; ++index) {
        if (index > 0)
            canvas->addLayer(canvas->userCommand(0));
        paintCoveringLayer(canvas, Side, index);
    }
}

void run()
{
    const LargeDocument &document = largeDocument();
    printFigure("layer data of 4096 x 4096, 10 painted layers", document.layerBytes / Megabyte, "MB");
    printFigure("LZ4 packs the layer data by", document.lz4Ratio, ": 1");
    printFigure("raw LZ4 compress, one thread", document.lz4CompressRate / Megabyte, "MB/s");
    printFigure("raw LZ4 decompress, one thread", document.lz4DecompressRate / Megabyte, "MB/s");
    printFigure("document size", QFileInfo(document.path).size() / Megabyte, "MB");

    const QTemporaryDir folder;
    // The returned draft is dropped inside the timed step, so its destruction counts as well.
    printFigure("unpacking the document alone",
                1000 * medianSeconds(Runs, [&] { unpackDocument(document.path, folder.path()); }), "ms");

    // As late in a session: strokes that were saved once, and many more that were not.
    ShownCanvas canvas(QSize(512, 512));
    canvas.penStroke(QPolygonF() << QPointF(10, 10) << QPointF(20, 20));
    if (!canvas->saveToFile(folder.filePath("small.qyx"), "key"))
        qFatal("The save failed");
    measureAutoSaveJob(canvas);
}

const Benchmark benchmark("documents", Benchmark::Gl, run);

} // namespace

const LargeDocument &largeDocument()
{
    // Static, so that the folder and the file in it last until the program ends and the path in
    // the record stays valid for all sections.
    static QTemporaryDir folder;
    // Runs once, on the first call. Its canvas is destroyed on return, and what remains is the
    // file and the figures.
    static LargeDocument document = [] {
        LargeDocument painted;
        painted.path = folder.filePath("large.qyx");
        // The textures come from the brush library, which the canvases of later sections may still look at.
        static const FreshBrushLibrary brushes;
        ShownCanvas canvas(QSize(Side, Side));
        paintLargeWork(canvas);
        measureRawLz4(canvas, painted);
        if (!canvas->saveToFile(painted.path, "key"))
            qFatal("The save failed");
        return painted;
    }();
    return document;
}

// Never returns null, since a document that does not open ends the program. The data goes to
// "data" inside the given folder, whatever the reader passes to the callback.
std::unique_ptr<DraftFolder> unpackDocument(const QString &path, const QString &folder)
{
    QString error;
    auto draft = DocumentContainer::read(path, AppPaths::exportDraftTempDir(), error,
                                         [&](const QString &, const QString &) { return folder + "/data"; });
    if (!draft)
        qFatal("The document does not open: %s", qPrintable(error));
    return draft;
}

void writeLargeDocument(const QString &path)
{
    // QFile::copy does not overwrite, so a file already at the path ends the program here.
    if (!QFile::copy(largeDocument().path, path))
        qFatal("The document could not be copied");
}
