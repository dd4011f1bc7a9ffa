#include "bench/Benchmark.h"
#include "engine/canvas/ReplayManager.h"
#include "engine/history/HistoryRecorder.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/storage/DraftFolder.h"
#include "engine/util/TextUtils.h"
#include "tests/support/ShownCanvas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <cmath>

namespace {

constexpr QSize Canvas{1024, 768};
constexpr int Strokes = 120;
constexpr int Runs = 3;
constexpr int TimeoutMs = 600000;

struct PaintedDraft
{
    QString path;
    int actions = 0;
};

/// Strokes of a few dozen points all over the canvas, with a new layer now and then: what a recovery rebuilds.
PaintedDraft paintedDraft()
{
    ShownCanvas work(Canvas);
    for (int stroke = 0; stroke < Strokes; ++stroke) {
        if (stroke % 20 == 19)
            work->addLayer(work->userCommand(0));
        QPolygonF points;
        for (int point = 0; point < 40; ++point) {
            const double angle = point * 0.15 + stroke;
            points << QPointF(Canvas.width() / 2 + std::cos(angle) * (100 + 3 * stroke),
                              Canvas.height() / 2 + std::sin(angle * 1.3) * (80 + 2 * stroke));
        }
        work.penStroke(points, 0.8);
    }
    work.settle();
    const int committed = work->draftFolder()->autoDrawData()->allactions_size();
    return {work.dataPath(), committed + int(work->history()->journalEntries().size())};
}

void run()
{
    const auto [draft, actions] = paintedDraft();

    // The canvas shows itself once its recovery has ended.
    const double recovery = medianSeconds(Runs, [&] { const ShownCanvas recovered(ShownCanvas::openDraft(draft)); });
    printFigure(QString("recovery of %1 actions, one per step").arg(actions), 1000 * recovery, "ms");
    printFigure("recovery, actions", actions / recovery, "/s");

    ShownCanvas work(ShownCanvas::openDraft(draft));
    if (!work->saveToFile(QDir::temp().filePath(newUuidKey()), newUuidKey()))
        qFatal("The benchmark work could not be saved");
    const double watched = medianSeconds(Runs, [&] {
        CoreFunctionWidget copy(ShownCanvas::openDraft(work.dataPath(), true));
        CanvasDriver player(&copy);
        player.show(ShownCanvas::DefaultWidgetSize);
        copy.setReplaySpeed(32);
        if (!QTest::qWaitFor([&] { return copy.replayManager()->state() == ReplayState::Finished; }, TimeoutMs))
            qFatal("The replay did not end");
    });
    printFigure("replay window at speed 32, with its start delay", 1000 * watched, "ms");
    printFigure("replay window at speed 32, actions", actions / watched, "/s");
}

const Benchmark benchmark("replay", Benchmark::Gl, run);

} // namespace
