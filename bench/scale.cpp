#include "bench/Benchmark.h"
#include "engine/canvas/WorkCreateParams.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "tests/support/FreshBrushLibrary.h"
#include "tests/support/ShownCanvas.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace {

constexpr QSize WidgetSize(1600, 1000);
constexpr int Runs = 3;
constexpr int StrokeEvents = 500;
/// A point is not started once the section has run this long; its figures are left out and the section says so.
constexpr int SectionBoundMs = 1200000;

/// The canvas sides swept at one layer, and the layer counts swept on a LayerSweepSide canvas.
const int Sides[] = {1024, 2048, 4096, 8192};
const int LayerCounts[] = {1, 10, 40};
constexpr int LayerSweepSide = 2048;

enum Operation { Open, Save, Stroke, Redraw, Recovery, OperationCount };
const char *const OperationNames[OperationCount] = {"open", "save", "stroke", "redraw", "recovery"};

/// What one operation cost at one point, and the bytes it touches there.
struct Cost
{
    double seconds = 0;
    double bytes = 0;
};

using Point = std::map<Operation, Cost>;

/// A pen's way of 500 events, about 1.6 pixels apart, within the smallest canvas, the same on every canvas.
QPolygonF penPath()
{
    QPolygonF points;
    for (int i = 0; i < StrokeEvents; ++i)
        points << QPointF(112 + 1.6 * i, 512 + 150 * std::sin(i * 0.025));
    return points;
}

/// The operations on a `side` x `side` work of `layers` layers painted as the large work is.
Point measurePoint(int side, int layers, const QTemporaryDir &folder)
{
    Point point;
    const double layerBytes = 4.0 * side * side * layers;
    QString draft;
    qint64 paintedPixels = 0;
    {
        ShownCanvas work(QSize(side, side), WidgetSize);
        for (int index = 0; index < layers; ++index) {
            if (index > 0)
                work->addLayer(work->userCommand(0));
            paintedPixels += paintCoveringLayer(work, side, index);
        }
        finishGl(work.canvas());
        draft = work.dataPath();
        // Dropped without saving, as a crash leaves it: the auto-saved record is what the next start recovers.
    }

    QElapsedTimer timer;
    timer.start();
    ShownCanvas canvas(ShownCanvas::openDraft(draft), WidgetSize);
    finishGl(canvas.canvas());
    // Every layer is made again, and the strokes cover their bounds once more.
    point[Recovery] = {timer.nsecsElapsed() / 1e9, layerBytes + 4.0 * paintedPixels};

    canvas.brush().set_width(10);
    const QPolygonF path = penPath();
    point[Stroke].seconds = medianSeconds(Runs, [&] {
        canvas.penStroke(path);
        finishGl(canvas.canvas());
    });
    const QRectF strokeBounds = path.boundingRect().adjusted(-5, -5, 5, 5);
    point[Stroke].bytes = 4.0 * strokeBounds.width() * strokeBounds.height();

    point[Redraw] = {medianSeconds(Runs,
                                   [&] {
                                       canvas->invalidateAllLayers();
                                       canvas.drawFrame();
                                       finishGl(canvas.canvas());
                                   }),
                     layerBytes};

    const QString document = folder.filePath(QString("scale-%1-%2.qyx").arg(side).arg(layers));
    point[Save].seconds = medianSeconds(Runs, [&] {
        for (Layer *layer : canvas->layerList(0))
            layer->setModified(true);
        if (!canvas->saveToFile(document, "key"))
            qFatal("The save failed");
    });
    const double documentBytes = double(QFileInfo(document).size());
    // The layers read back and packed, and the document written.
    point[Save].bytes = layerBytes + documentBytes;

    const QString unpacked = folder.filePath(QString("open-%1-%2").arg(side).arg(layers));
    point[Open].seconds = medianSeconds(Runs, [&] {
        const ShownCanvas opened(WorkCreateParams::forDraft(unpackDocument(document, unpacked), false), WidgetSize);
    });
    // The document read and unpacked, and the layers' pixels uploaded.
    point[Open].bytes = documentBytes + layerBytes;
    return point;
}

void printPoint(int side, int layers, const Point &point)
{
    for (const auto &[operation, cost] : point)
        std::printf("  %-10s %5d^2 x %2d layers %42.1f ms %10.1f MB\n", OperationNames[operation], side, layers,
                    1000 * cost.seconds, cost.bytes / Megabyte);
    std::fflush(stdout);
}

/// The exponents of cost and of bytes against the sweep's variable, per operation.
void printExponents(const QString &against, const std::vector<std::pair<double, Point>> &points)
{
    if (points.size() < 2)
        return;
    for (int operation = 0; operation < OperationCount; ++operation) {
        std::vector<std::pair<double, double>> seconds, bytes;
        for (const auto &[size, point] : points) {
            seconds.emplace_back(size, point.at(Operation(operation)).seconds);
            bytes.emplace_back(size, point.at(Operation(operation)).bytes);
        }
        const QString name = QString("%1, k against %2").arg(OperationNames[operation], against);
        printFigure(name + ", cost", costExponent(seconds), "");
        // What every run pays alike (a context, its shaders, a flush) weighs most at the small end.
        if (points.size() > 2)
            printFigure(name + ", cost, two largest", costExponent({seconds.end() - 2, seconds.end()}), "");
        printFigure(name + ", bytes touched", costExponent(bytes), "");
    }
}

void run()
{
    // The textures come from the brush library, which later canvases may still look at.
    static const FreshBrushLibrary brushes;
    const QTemporaryDir folder;
    const QDeadlineTimer deadline(SectionBoundMs);
    const auto measure = [&](int side, int layers) -> std::optional<Point> {
        if (deadline.hasExpired()) {
            std::printf("  %d^2 x %d layers left out: the section ran past its %d s\n", side, layers,
                        SectionBoundMs / 1000);
            return std::nullopt;
        }
        const Point point = measurePoint(side, layers, folder);
        printPoint(side, layers, point);
        return point;
    };

    std::printf("  cost = c x size^k, k fitted by least squares on logarithms: canvas pixels from 1024^2 to 8192^2 at "
                "one layer, layers from 1 to 40 at %d^2\n",
                LayerSweepSide);
    std::vector<std::pair<double, Point>> bySize, byLayers;
    std::optional<Point> sweepPoint;
    for (const int side : Sides) {
        const std::optional<Point> point = measure(side, 1);
        if (!point)
            break;
        bySize.emplace_back(double(side) * side, *point);
        if (side == LayerSweepSide)
            sweepPoint = point;
    }
    for (const int layers : LayerCounts) {
        const std::optional<Point> point = layers == 1 && sweepPoint ? sweepPoint : measure(LayerSweepSide, layers);
        if (!point)
            break;
        byLayers.emplace_back(layers, *point);
    }
    std::printf("  8192^2 x 40 layers left out: its layers alone would take %.0f MB of textures\n",
                4.0 * 8192 * 8192 * 40 / Megabyte);
    printExponents("canvas pixels", bySize);
    printExponents("layers", byLayers);
}

const Benchmark benchmark("scale", Benchmark::Gl, run);

} // namespace
