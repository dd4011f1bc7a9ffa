#include "bench/Benchmark.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/TextUtils.h"
#include "tests/support/ShownCanvas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr QSize WorkSize(2048, 2048);
constexpr QSize WidgetSize(1600, 1000);
constexpr int Strokes = 2000;
constexpr int PointsPerStroke = 16;
constexpr int ReplayTimeoutMs = 600000;
constexpr int TopSpeed = 1024;

/// Short pen strokes all over the work, about 8 pixels from event to event, as a sketching hand makes them.
std::vector<QPolygonF> sketch(QSize workSize = WorkSize, int count = Strokes)
{
    QRandomGenerator random(7);
    std::vector<QPolygonF> strokes;
    for (int stroke = 0; stroke < count; ++stroke) {
        QPointF point(random.bounded(workSize.width()), random.bounded(workSize.height()));
        const double heading = random.bounded(6.283);
        QPolygonF points;
        for (int i = 0; i < PointsPerStroke; ++i) {
            points << point;
            const double turn = heading + 0.08 * i;
            point += QPointF(8 * std::cos(turn), 8 * std::sin(turn));
        }
        strokes.push_back(points);
    }
    return strokes;
}

/// Paints the strokes on a new work and drops it without saving, as a crash leaves it: the auto-saved record is what
/// the next start recovers. Returns the draft's folder.
QString paintAndDrop(QSize workSize, const std::vector<QPolygonF> &strokes, double &seconds)
{
    ShownCanvas work(workSize, WidgetSize);
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < strokes.size(); ++i) {
        CanvasDriver::setColor(qRgb(int(i * 37 % 256), int(i * 91 % 256), 160));
        work.penStroke(strokes[i], 0.8);
    }
    finishGl(work.canvas());
    seconds = timer.nsecsElapsed() / 1e9;
    return work.dataPath();
}

/// Seconds to paint the strokes, to recover the work from its record and to replay a saved copy at `speed`.
struct WorkSeconds
{
    double live = 0;
    double recovery = 0;
    double replay = 0; ///< 0 when the copy could not be saved or did not end in time
};

WorkSeconds paintRecoverReplay(QSize workSize, const std::vector<QPolygonF> &strokes, int speed)
{
    WorkSeconds seconds;
    const QString path = paintAndDrop(workSize, strokes, seconds.live);

    QElapsedTimer recoveryTimer;
    recoveryTimer.start();
    ShownCanvas recovered(ShownCanvas::openDraft(path), WidgetSize);
    finishGl(recovered.canvas());
    seconds.recovery = recoveryTimer.nsecsElapsed() / 1e9;

    if (!recovered->saveToFile(QDir::temp().filePath(newUuidKey()), newUuidKey()))
        return seconds;
    CoreFunctionWidget copy(ShownCanvas::openDraft(recovered.dataPath(), true));
    CanvasDriver player(&copy);
    QSignalSpy completed(&copy, &CoreFunctionWidget::replayComplete);
    player.show(WidgetSize);
    copy.setReplaySpeed(speed);
    QElapsedTimer replayTimer;
    replayTimer.start();
    if (completed.wait(ReplayTimeoutMs))
        seconds.replay = replayTimer.nsecsElapsed() / 1e9;
    return seconds;
}

void run()
{
    const WorkSeconds seconds = paintRecoverReplay(WorkSize, sketch(), 32);
    printFigure("painted live, 2048 x 2048, 16 events a stroke", Strokes / seconds.live, "strokes/s");
    printFigure("recovered from the auto-saved record, opening included", Strokes / seconds.recovery, "strokes/s");
    printFigure("recovery / live", seconds.live / seconds.recovery, "x");
    if (seconds.replay <= 0) {
        printFigure("the replay copy was not saved or did not end in time", ReplayTimeoutMs / 1000.0, "s");
        return;
    }
    printFigure("replay copy of the saved work at speed 32, start delay included", Strokes / seconds.replay,
                "strokes/s");
    printFigure("replay copy / live", seconds.live / seconds.replay, "x");
}

/// The exponent k of cost = c * pixels^k that fits the figures best, by least squares on their logarithms.
double costExponent(const std::vector<std::pair<double, double>> &pixelsAndCosts)
{
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (const auto &[pixels, cost] : pixelsAndCosts) {
        const double x = std::log(pixels), y = std::log(std::max(cost, 1e-12));
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
    }
    const double n = double(pixelsAndCosts.size());
    return (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
}

/// The median of three figures.
double median(std::array<double, 3> figures)
{
    std::sort(figures.begin(), figures.end());
    return figures[1];
}

/// What one stroke costs on canvases from 1024 to 8192 pixels a side: the same short strokes, spread over each canvas.
/// Each figure is the difference between a work of few strokes and one of many, which takes opening, saving and the
/// replay's start out of it; the median of three such works.
void strokeCostBySize()
{
    constexpr int FewStrokes = 20;
    constexpr int ManyStrokes = 320;
    constexpr int Runs = 3;
    std::vector<std::pair<double, double>> live, recovery, replay;
    for (const int side : {1024, 2048, 4096, 8192}) {
        const QSize size(side, side);
        const std::vector<QPolygonF> strokes = sketch(size, ManyStrokes);
        const std::vector<QPolygonF> first(strokes.begin(), strokes.begin() + FewStrokes);
        std::array<double, Runs> liveRuns{}, recoveryRuns{}, replayRuns{};
        for (int run = 0; run < Runs; ++run) {
            // At the top speed the replay waits for no timer, so what it takes is the drawing.
            const WorkSeconds few = paintRecoverReplay(size, first, TopSpeed);
            const WorkSeconds many = paintRecoverReplay(size, strokes, TopSpeed);
            const double added = ManyStrokes - FewStrokes;
            liveRuns[run] = (many.live - few.live) / added;
            recoveryRuns[run] = (many.recovery - few.recovery) / added;
            replayRuns[run] = (many.replay - few.replay) / added;
        }
        const double pixels = double(side) * side;
        live.emplace_back(pixels, median(liveRuns));
        recovery.emplace_back(pixels, median(recoveryRuns));
        replay.emplace_back(pixels, median(replayRuns));
        printFigure(QString("%1 x %1: painted live, per stroke").arg(side), live.back().second * 1000, "ms");
        printFigure(QString("%1 x %1: recovered from the record, per stroke").arg(side),
                    recovery.back().second * 1000, "ms");
        printFigure(QString("%1 x %1: replay copy at top speed, per stroke").arg(side), replay.back().second * 1000,
                    "ms");
    }
    const auto lastTwo = [](const std::vector<std::pair<double, double>> &figures) {
        return costExponent({figures[figures.size() - 2], figures.back()});
    };
    printFigure("k of live strokes against canvas pixels, 1024 to 8192", costExponent(live), "");
    printFigure("k of live strokes, 4096 to 8192", lastTwo(live), "");
    printFigure("k of recovery against canvas pixels, 1024 to 8192", costExponent(recovery), "");
    printFigure("k of recovery, 4096 to 8192", lastTwo(recovery), "");
    printFigure("k of the replay copy against canvas pixels, 1024 to 8192", costExponent(replay), "");
    printFigure("k of the replay copy, 4096 to 8192", lastTwo(replay), "");
}

const Benchmark benchmark("replay", Benchmark::Gl, run);
const Benchmark strokeCostBenchmark("strokecost", Benchmark::Gl, strokeCostBySize);

} // namespace
