#include "bench/Benchmark.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/TextUtils.h"
#include "tests/support/ShownCanvas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>

namespace {

constexpr QSize WorkSize(2048, 2048);
constexpr QSize WidgetSize(1600, 1000);
constexpr int Strokes = 2000;
constexpr int PointsPerStroke = 16;
constexpr int ReplayTimeoutMs = 600000;

/// Short pen strokes all over the work, about 8 pixels from event to event, as a sketching hand makes them.
std::vector<QPolygonF> sketch()
{
    QRandomGenerator random(7);
    std::vector<QPolygonF> strokes;
    for (int stroke = 0; stroke < Strokes; ++stroke) {
        QPointF point(random.bounded(WorkSize.width()), random.bounded(WorkSize.height()));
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

void run()
{
    const std::vector<QPolygonF> strokes = sketch();
    QString path;
    double liveSeconds = 0;
    {
        ShownCanvas work(WorkSize, WidgetSize);
        QElapsedTimer timer;
        timer.start();
        for (size_t i = 0; i < strokes.size(); ++i) {
            CanvasDriver::setColor(qRgb(int(i * 37 % 256), int(i * 91 % 256), 160));
            work.penStroke(strokes[i], 0.8);
        }
        finishGl(work.canvas());
        liveSeconds = timer.nsecsElapsed() / 1e9;
        path = work.dataPath();
        // Dropped without saving, as a crash leaves it: the auto-saved record is what the next start recovers.
    }
    printFigure("painted live, 2048 x 2048, 16 events a stroke", Strokes / liveSeconds, "strokes/s");

    QElapsedTimer recoveryTimer;
    recoveryTimer.start();
    ShownCanvas recovered(ShownCanvas::openDraft(path), WidgetSize);
    finishGl(recovered.canvas());
    const double recoverySeconds = recoveryTimer.nsecsElapsed() / 1e9;
    printFigure("recovered from the auto-saved record, opening included", Strokes / recoverySeconds, "strokes/s");
    printFigure("recovery / live", liveSeconds / recoverySeconds, "x");

    if (!recovered->saveToFile(QDir::temp().filePath(newUuidKey()), newUuidKey())) {
        printFigure("the work could not be saved; no replay copy", 0, "");
        return;
    }
    CoreFunctionWidget copy(ShownCanvas::openDraft(recovered.dataPath(), true));
    CanvasDriver player(&copy);
    QSignalSpy completed(&copy, &CoreFunctionWidget::replayComplete);
    player.show(WidgetSize);
    copy.setReplaySpeed(32);
    QElapsedTimer replayTimer;
    replayTimer.start();
    if (!completed.wait(ReplayTimeoutMs)) {
        printFigure("the replay copy did not end in time", ReplayTimeoutMs / 1000.0, "s");
        return;
    }
    const double replaySeconds = replayTimer.nsecsElapsed() / 1e9;
    printFigure("replay copy of the saved work at speed 32, start delay included", Strokes / replaySeconds,
                "strokes/s");
    printFigure("replay copy / live", liveSeconds / replaySeconds, "x");
}

const Benchmark benchmark("replay", Benchmark::Gl, run);

} // namespace
