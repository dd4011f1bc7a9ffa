/*
 * Times the canvas widget in two sections: a pen stroke sent through the input path, and paintGL
 * over a stack of 20 layers at two zoom levels. Each timed step ends in a glFinish, so that the
 * figures hold the GPU's work and not just the queueing of commands. The wait at the end of the
 * file serves the other benchmarks too.
 */
#include "bench/Benchmark.h"
#include "engine/render/GlScopes.h"
#include "tests/support/ShownCanvas.h"

#include <QEvent>

#include <cmath>

namespace {

constexpr QSize WorkSize(4096, 4096);
constexpr QSize WidgetSize(1600, 1000);
constexpr int StrokePoints = 500;
constexpr int LayerCount = 20;

/// Waves across the middle of the canvas, about 5 pixels from point to point.
QPolygonF penPath()
{
    QPolygonF points;
    // x runs from 1350 to 2747.2 and y stays within 1898 to 2198, so the wave lies around the
    // centre of the 4096 pixel canvas, at 2048.
    for (int i = 0; i < StrokePoints; ++i)
        points << QPointF(1350 + 2.8 * i, 2048 + 150 * std::sin(i * 0.04));
    return points;
}

/// A frame without the window system's share, which is Qt's to compose.
class BareCanvas : public CoreFunctionWidget
{
public:
    using CoreFunctionWidget::CoreFunctionWidget;

    void paintFrame()
    {
        const ContextUseGuard context(this);
        paintGL();
        glFinish();
    }
};

void measureStroke()
{
    ShownCanvas canvas(WorkSize, WidgetSize);
    canvas->setZoom(1);
    const QPolygonF path = penPath();
    for (const int width : {10, 100}) {
        canvas.brush().set_width(width);
        // The runs share one canvas, so each stroke lands on top of the earlier ones.
        const double seconds = medianSeconds(5, [&] {
            canvas.penStroke(path);
            finishGl(canvas.canvas());
        });
        printFigure(QStringLiteral("pen stroke of 500 points to its commit, %1 px brush").arg(width), seconds * 1000,
                    "ms");
    }
}

void measureFrames(BareCanvas &widget, float zoom)
{
    CanvasDriver canvas(&widget);
    const auto report = [&](const char *what, const std::function<void()> &change) {
        const double seconds = medianSeconds(3, [&] {
            change();
            widget.paintFrame();
        });
        printFigure(QStringLiteral("paintGL, 20 layers, zoom %1, %2").arg(zoom).arg(what), seconds * 1000, "ms");
    };

    widget.setZoom(zoom);
    report("everything changed", [&] { widget.invalidateAllLayers(); });
    int step = 0;
    // The added step shifts the view by one more pixel in each run, so that no frame repeats the
    // position before it.
    report("view panned", [&] { widget.scrollViewTo(false, int(WidgetSize.height() / 2 + 2048 * zoom) + ++step); });

    const auto nextPosition = [&] { return QPointF(700 + 10 * ++step, 500); };
    // The press and a first move come before the timing, so that the timed frames hold only moves
    // of a stroke already under way.
    canvas.sendPen(QEvent::TabletPress, nextPosition(), 1);
    canvas.sendPen(QEvent::TabletMove, nextPosition(), 1);
    report("during a stroke", [&] { canvas.sendPen(QEvent::TabletMove, nextPosition(), 1); });
    // Ends the stroke, since the next call uses the same widget at another zoom.
    canvas.sendPen(QEvent::TabletRelease, nextPosition(), 1);
}

void measurePainting()
{
    BareCanvas widget(ShownCanvas::freshWork(WorkSize));
    CanvasDriver canvas(&widget);
    canvas.show(WidgetSize);
    canvas.brush().set_width(60);
    // The work starts with a layer of its own, so 19 are added to make 20.
    for (int i = 0; i < LayerCount; ++i) {
        if (i > 0)
            widget.addLayer(widget.userCommand(0));
        // From corner to corner, so that no layer can be passed over as empty.
        canvas.setColor(qRgb(12 * i, 255 - 12 * i, 128));
        canvas.penStroke(QVector<QPointF>{{0, 0}, {200.0 * i, 2048}, {4096, 4096}});
    }
    measureFrames(widget, 1);
    measureFrames(widget, 0.25f);
}

const Benchmark stroke("canvas-stroke", Benchmark::Gl, measureStroke);
const Benchmark painting("canvas-paint", Benchmark::Gl, measurePainting);

} // namespace

void finishGl(CoreFunctionWidget *canvas)
{
    const ContextUseGuard context(canvas);
    currentGl()->glFinish();
}
