#include "bench/Benchmark.h"
#include "engine/render/DeformationController.h"
#include "engine/render/Layer.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestPictures.h"

#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>

namespace {

constexpr QSize WorkSize(4096, 4096);
constexpr QSize WidgetSize(1600, 1000);
constexpr int Runs = 5;

/// The control point furthest to the bottom right, where a corner handle scales the image.
QPointF bottomRightCorner(CanvasDriver &canvas)
{
    const std::vector<DeformPoint> &points = canvas->deformationController()->points();
    DeformPoint corner = points.front();
    for (const DeformPoint &point : points) {
        if (point.x + point.y > corner.x + corner.y)
            corner = point;
    }
    return canvas.toWidget({corner.x, corner.y});
}

void drag(CanvasDriver &canvas, QPointF from, QPointF by)
{
    canvas.sendMouse(QEvent::MouseButtonPress, from);
    canvas.sendMouse(QEvent::MouseMove, from + by / 2);
    canvas.sendMouse(QEvent::MouseMove, from + by);
    canvas.sendMouse(QEvent::MouseButtonRelease, from + by);
}

void measureCommit()
{
    ShownCanvas canvas(WorkSize, WidgetSize);
    {
        const ContextUseGuard context(canvas.canvas());
        Layer *layer = canvas->activeLayer(0);
        writeImage(*layer->canvas(), noisePicture(WorkSize.width(), WorkSize.height()));
        layer->setDirtyRect(layer->canvas()->rect(), true);
    }

    // Every other run moves the image back, so that the layer keeps about as much to move. The undo cache is
    // written on its own thread, which is waited for between the runs, not timed.
    std::vector<double> seconds;
    for (int run = 0; run <= Runs; ++run) {
        const double sign = run % 2 ? -1 : 1;
        QElapsedTimer timer;
        timer.start();
        canvas->transformLayer();
        drag(canvas, QPointF(WidgetSize.width() / 2.0, WidgetSize.height() / 2.0), QPointF(20, 12) * sign);
        drag(canvas, bottomRightCorner(canvas), QPointF(-30, -30) * sign);
        canvas->commitTransform(true, false);
        finishGl(canvas.canvas());
        // The first run warms up.
        if (run > 0)
            seconds.push_back(timer.nsecsElapsed() / 1e9);
        canvas.settle();
    }
    std::sort(seconds.begin(), seconds.end());
    printFigure(QStringLiteral("free transform of a 4096 x 4096 layer, moved and scaled"),
                seconds[seconds.size() / 2] * 1000, "ms");
}

const Benchmark benchmark("transform", Benchmark::Gl, measureCommit);

} // namespace
