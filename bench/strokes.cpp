#include "bench/Benchmark.h"
#include "bench/LibMyPaintDabs.h"
#include "engine/canvas/ContextUseGuard.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/DabPlacer.h"
#include "engine/render/GlScopes.h"
#include "engine/render/StrokeBuilder.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/ShownCanvas.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int Side = 2048;
constexpr int Seed = 1;
constexpr int Waves = 4;
constexpr int Moves = 600;
const QRectF Area(300, 300, Side - 600, Side - 600);

/// Its dabs fall four pixels apart whatever its size, so that every diameter draws the same stroke.
Brush benchmarkBrush(float diameter)
{
    Brush brush = plainBrush(diameter);
    brush.set_spacing(4 / diameter);
    brush.set_hardness(0.5f);
    brush.set_brushflow(0.5f);
    brush.set_dynamicbrushflow(0.2f);
    brush.set_dynamicrot(180);
    return brush;
}

int layAndCountDabs(StrokeBuilder &builder, const Brush &brush)
{
    layWave(builder, Seed, Area, Waves, Moves);
    int dabs = 0;
    for (DabPlacer placer(builder, brush); placer.next();)
        ++dabs;
    return dabs;
}

/// The bench stroke's dabs at a diameter, for another painting library.
std::vector<ForeignDab> foreignDabs(const Brush &brush)
{
    StrokeBuilder builder;
    layWave(builder, Seed, Area, Waves, Moves);
    std::vector<ForeignDab> dabs;
    DabPlacer placer(builder, brush);
    while (const std::optional<Dab> dab = placer.next()) {
        QPointF centre;
        for (const QPointF &corner : dab->corners)
            centre += corner / 4;
        dabs.push_back({float(centre.x()), float(centre.y()), float(dab->size / 2), dab->flow});
    }
    return dabs;
}

/// How often a diameter's stroke is drawn for its median: small dabs take a few milliseconds a stroke, so many runs
/// keep a shared machine's noise out of the figure.
int runsFor(int diameter)
{
    return diameter <= 32 ? 41 : diameter < 512 ? 5 : 1;
}

/// Dabs a second at one diameter.
struct OurRates
{
    double laidAndDrawn = 0; ///< the samples laid along the curves, the dabs placed and drawn
    double drawn = 0; ///< the samples laid beforehand; the dabs placed and drawn
};

/// Prints our figures next to libmypaint's on one thread and on all cores.
void compareWithLibMyPaint(const std::map<int, OurRates> &ours)
{
    if (!hasLibMyPaint()) {
        printFigure("libmypaint: not built in", 0, "");
        return;
    }
    const bool parallel = libMyPaintRunsInParallel();
    if (!parallel)
        printFigure("libmypaint runs on one thread only; its all-cores figure is that one", 0, "");
    for (const auto &[diameter, our] : ours) {
        const std::vector<ForeignDab> dabs = foreignDabs(benchmarkBrush(float(diameter)));
        const int runs = runsFor(diameter);
        const double one = dabs.size() / libMyPaintSeconds(dabs, 0.5f, Side, 1, runs);
        const double all = parallel ? dabs.size() / libMyPaintSeconds(dabs, 0.5f, Side, allCores(), runs) : one;
        const double better = std::max(one, all);
        printFigure(QString("diameter %1, ours, samples laid beforehand").arg(diameter), our.drawn, "dabs/s");
        printFigure(QString("diameter %1, ours, samples laid as well").arg(diameter), our.laidAndDrawn, "dabs/s");
        printFigure(QString("diameter %1, libmypaint on one thread").arg(diameter), one, "dabs/s");
        printFigure(QString("diameter %1, libmypaint on %2 threads").arg(diameter).arg(allCores()), all, "dabs/s");
        printFigure(QString("diameter %1, ours / better libmypaint").arg(diameter), our.drawn / better, "");
        printFigure(QString("diameter %1, ours with laying / better libmypaint").arg(diameter),
                    our.laidAndDrawn / better, "");
        printFigure(QString("diameter %1, ours with laying / libmypaint on one thread").arg(diameter),
                    our.laidAndDrawn / one, "");
    }
}

constexpr QSize StrokeWorkSize(1600, 1200);
constexpr QSize StrokeWidgetSize(1800, 1400);
constexpr int StrokePoints = 500;

/// A pen's way across the work, about four pixels from event to event.
QPolygonF penPath()
{
    QPolygonF points;
    for (int i = 0; i < StrokePoints; ++i)
        points << QPointF(200 + 2.4 * i, 600 + 300 * std::sin(i * 0.025));
    return points;
}

/// Lays the samples that the canvas lays for a pen line of these points, the way the stroke painter feeds them.
void layPenLine(StrokeBuilder &builder, const QPolygonF &points, int seed)
{
    builder.reset();
    builder.setSeed(seed, false);
    builder.setStartPoint(float(points[0].x()), float(points[0].y()), StrokeBuilder::FullPressure);
    for (int i = 1; i < points.size(); ++i) {
        const QPointF &previous = points[i - 1];
        const QPointF middle = (previous + points[i]) / 2;
        if (i == 1)
            builder.addPoint(float(middle.x()), float(middle.y()));
        else if (i < points.size() - 1)
            builder.addCurve(float(previous.x()), float(previous.y()), float(middle.x()), float(middle.y()),
                             StrokeBuilder::FullPressure, 6);
        else
            builder.addCurve(float(previous.x()), float(previous.y()), float(points[i].x()), float(points[i].y()),
                             StrokeBuilder::FullPressure, 6);
    }
    builder.finish();
}

/// A 10 px pen stroke sent to a shown canvas event by event, up to its commit, against its dabs in one draw.
void strokeAgainstOneDraw()
{
    ShownCanvas canvas(StrokeWorkSize, StrokeWidgetSize);
    canvas->setZoom(1);
    const QPolygonF path = penPath();

    QPolygonF widgetPath;
    for (const QPointF &point : path)
        widgetPath << canvas.toWidget(point);
    // The history's writer finishes the undo cache on a thread of its own, after the commit; it runs between the
    // strokes, untimed.
    std::vector<double> strokeSeconds;
    for (int run = 0; run < 6; ++run) {
        canvas.settle();
        QElapsedTimer timer;
        timer.start();
        const int last = int(widgetPath.size()) - 1;
        for (int i = 0; i <= last; ++i)
            canvas.sendPen(i == 0 ? QEvent::TabletPress : QEvent::TabletMove, widgetPath[i], 1);
        canvas.sendPen(QEvent::TabletRelease, widgetPath[last], 1);
        finishGl(canvas.canvas());
        if (run > 0)
            strokeSeconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    canvas.settle();
    std::sort(strokeSeconds.begin(), strokeSeconds.end());
    const double stroke = strokeSeconds[strokeSeconds.size() / 2];

    const ContextUseGuard context(canvas.canvas());
    LayerCanvas &strokeCanvas = *canvas->memberStroke(canvas->ownKey())->strokeCanvas;
    StrokeBuilder builder;
    layPenLine(builder, path, 1);
    const double oneDraw = medianSeconds(5, [&] {
        builder.restart(true);
        strokeCanvas.drawDabs(builder, CanvasDriver::brush());
        currentGl()->glFinish();
    });
    strokeCanvas.clearDirty();

    printFigure("10 px pen stroke of 500 events, to its commit", stroke * 1000, "ms");
    printFigure("the same dabs in one call", oneDraw * 1000, "ms");
    printFigure("stroke to commit / same dabs in one call", stroke / oneDraw, "");
}

std::map<int, OurRates> drawDabsOnCanvas()
{
    CanvasFixture fixture(Side, Side);
    const auto canvas = fixture.makeCanvas();
    StrokeBuilder builder;
    const auto finish = [&] { fixture.context.gl()->glFinish(); };

    const Brush smallest = benchmarkBrush(8);
    const int dabs = layAndCountDabs(builder, smallest);
    printFigure("dabs in the stroke", dabs, "");
    printFigure("laying and placing alone", dabs / medianSeconds(9, [&] { layAndCountDabs(builder, smallest); }),
                "dabs/s");

    std::map<int, OurRates> rates;
    for (const int diameter : {8, 32, 128, 512}) {
        const Brush brush = benchmarkBrush(diameter);
        const double seconds = medianSeconds(runsFor(diameter), [&] {
            layWave(builder, Seed, Area, Waves, Moves);
            canvas->drawDabs(builder, brush);
            finish();
        });
        printFigure(QString("diameter %1").arg(diameter), dabs / seconds, "dabs/s");

        // libmypaint is handed finished dabs; ours still have to be placed along the samples, but these are laid
        // beforehand here.
        layWave(builder, Seed, Area, Waves, Moves);
        const double drawing = medianSeconds(runsFor(diameter), [&] {
            builder.restart(true);
            canvas->drawDabs(builder, brush);
            finish();
        });
        rates[diameter] = {dabs / seconds, dabs / drawing};
    }

    const double live = medianSeconds(5, [&] {
        layWave(builder, Seed, Area, Waves, Moves, [&] { canvas->drawDabs(builder, smallest); });
        finish();
    });
    printFigure("diameter 8, drawn move by move", live / Moves * 1e6, "us/move");
    return rates;
}

void drawDabs()
{
    compareWithLibMyPaint(drawDabsOnCanvas());
    strokeAgainstOneDraw();
}

void transferPixels()
{
    CanvasFixture fixture(Side, Side);
    const auto layer = fixture.makeLayer();
    const PixelBuffer pixels(layer->canvas()->rect().byteCount(), 0x40);
    const double megabytes = pixels.size() / 1e6;

    const double upload = medianSeconds(9, [&] {
        layer->writePixels(pixels);
        fixture.context.gl()->glFinish();
    });
    printFigure("layer upload, 2048 x 2048", megabytes / upload, "MB/s");
    printFigure("layer read-back, 2048 x 2048", megabytes / medianSeconds(9, [&] { layer->readPixels(); }), "MB/s");
}

const Benchmark dabBenchmark("dabs", Benchmark::Gl, drawDabs);
const Benchmark transferBenchmark("transfer", Benchmark::Gl, transferPixels);

} // namespace
