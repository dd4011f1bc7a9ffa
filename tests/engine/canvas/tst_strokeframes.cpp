#include "engine/canvas/StrokePainter.h"
#include "engine/protobuf/BrushRecord.h"
#include "engine/protobuf/LineTypes.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/Layer.h"
#include "tests/support/Messages.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <cmath>

namespace {

/// A loop that crosses itself and leaves the canvas at the top.
QPolygonF loop()
{
    QPolygonF points;
    for (int i = 0; i < 60; ++i)
        points << QPointF(150 + 110 * std::sin(i * 0.17) + i % 2, 80 + 90 * std::sin(i * 0.29 + 1.2) + 0.5 * i);
    return points;
}

/// The pressure changes along the way, so that the width and the flow do, too.
double pressureAt(int index)
{
    return 0.2 + 0.8 * std::abs(std::sin(index * 0.11));
}

/// What a stroke left behind: the layer's pixels and the record of the line.
struct Outcome
{
    PixelBuffer pixels;
    QByteArray line;
};

/// Paints the loop with the pen, with a frame after every `eventsPerFrame` events, none when it is 0.
Outcome paintLoop(const Brush &brush, int lineType, int eventsPerFrame)
{
    ShownCanvas canvas;
    CanvasDriver::brush() = brush;
    canvas->setBrushType(lineType);
    const QPolygonF points = loop();
    for (int i = 0; i < points.size(); ++i) {
        canvas.sendPen(i == 0 ? QEvent::TabletPress : QEvent::TabletMove, canvas.toWidget(points[i]), pressureAt(i));
        if (eventsPerFrame > 0 && (i + 1) % eventsPerFrame == 0)
            canvas.drawFrame();
    }
    canvas.sendPen(QEvent::TabletRelease, canvas.toWidget(points.last()), pressureAt(int(points.size())));
    canvas.settle();
    std::optional<DrawLine> line = unpackMessage<DrawLine>(canvas.lastAction());
    if (!line)
        return {canvas.layerPixels(), {}};
    // Each work names its layers afresh.
    line->clear_layerid();
    return {canvas.layerPixels(), QByteArray::fromStdString(line->SerializeAsString())};
}

Brush broadSoftBrush()
{
    Brush brush = plainBrush(24);
    brush.set_supportpressure(true);
    brush.set_smallwidth(6);
    brush.set_hardness(0.3f);
    brush.set_brushflow(0.6f);
    brush.set_dynamicrot(180);
    return brush;
}

} // namespace

Q_DECLARE_METATYPE(Brush)

/// The moves of a stroke only take their points; each frame draws the dabs of all the moves since the one before, and
/// the release draws the rest. None of this may change what the stroke leaves on its layer or in the record.
class TestStrokeFrames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CanvasDriver::resetTools(); }
    void cleanup() { CanvasDriver::resetTools(); }

    void framesDoNotChangeTheStroke_data()
    {
        QTest::addColumn<Brush>("brush");
        QTest::addColumn<int>("lineType");

        QTest::newRow("plain pen") << CanvasDriver::brush() << int(DrawLine::NORMAL);
        QTest::newRow("soft, turned at random") << broadSoftBrush() << int(DrawLine::NORMAL);
        // Its dabs turn with the stroke and jitter everything, so they draw on the generator and wait for samples.
        QTest::newRow("jittery, along the stroke") << jitteryBrush(18) << int(DrawLine::NORMAL);
        QTest::newRow("leaf pen") << CanvasDriver::brush() << int(DrawLine::SALIXLEAF_SOLID);
    }

    void framesDoNotChangeTheStroke()
    {
        QFETCH(Brush, brush);
        QFETCH(int, lineType);

        const Outcome eventByEvent = paintLoop(brush, lineType, 1);
        QVERIFY(eventByEvent.pixels.count('\0') < eventByEvent.pixels.size());
        QVERIFY(!eventByEvent.line.isEmpty());
        for (const int eventsPerFrame : {7, 0}) {
            const Outcome batched = paintLoop(brush, lineType, eventsPerFrame);
            QVERIFY2(batched.pixels == eventByEvent.pixels, qPrintable(QString::number(eventsPerFrame)));
            QCOMPARE(batched.line, eventByEvent.line);
        }
    }

    void aFrameShowsTheMovesSoFar()
    {
        ShownCanvas canvas;
        const QPolygonF points = loop();
        canvas.sendPen(QEvent::TabletPress, canvas.toWidget(points[0]), 1);
        for (int i = 1; i < 20; ++i)
            canvas.sendPen(QEvent::TabletMove, canvas.toWidget(points[i]), 1);
        const LayerCanvas &stroke = *canvas->memberStroke(0)->strokeCanvas;
        QVERIFY(stroke.dirtyRect().isEmpty());

        canvas.drawFrame();
        const PixelRect shown = stroke.dirtyRect();
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.contains(PixelRect::truncated(points[1].x(), points[1].y(), points[1].x() + 1,
                                                    points[1].y() + 1)));
        canvas.sendPen(QEvent::TabletRelease, canvas.toWidget(points[19]), 1);
        canvas.settle();
        QVERIFY(canvas.layerPixels().count('\0') < canvas.layerPixels().size());
    }

    void commitsMergeOnlyWhereTheStrokePainted_data()
    {
        QTest::addColumn<int>("lineType");
        QTest::addColumn<bool>("eraser");

        QTest::newRow("pen") << int(DrawLine::NORMAL) << false;
        QTest::newRow("eraser") << int(DrawLine::NORMAL) << true;
        QTest::newRow("leaf pen") << int(DrawLine::SALIXLEAF) << false;
    }

    // A diagonal stroke's bounds are most of the work, its painted cells a band. Over a translucent ground, the commit
    // has to give what merging all of its bounds gives.
    void commitsMergeOnlyWhereTheStrokePainted()
    {
        QFETCH(int, lineType);
        QFETCH(bool, eraser);

        ShownCanvas canvas({600, 400}, {700, 500});
        CanvasDriver::setColor(0x80336699);
        canvas.bucketFill({300, 200});
        CanvasDriver::setColor(0xFFCC2200);
        CanvasDriver::brush().set_eraser(eraser);
        CanvasDriver::brush().set_hardness(0.4f);
        canvas->setBrushType(lineType);
        QPolygonF diagonal;
        for (int i = 0; i <= 40; ++i)
            diagonal << QPointF(5 + 14.5 * i, 5 + 9.6 * i + 25 * std::sin(i * 0.5));
        canvas.penStroke(diagonal);
        const PixelBuffer committed = canvas.layerPixels();

        const std::optional<DrawLine> line = unpackMessage<DrawLine>(canvas.lastAction());
        QVERIFY(line);
        const Brush brush = *brushOfEntry(*canvas->draftFolder()->autoBrushData(), line->penid());
        canvas->addLayer(canvas->userCommand(0));
        CanvasDriver::setColor(0x80336699);
        canvas.bucketFill({300, 200});
        Layer *layer = canvas->activeLayer(0);
        QVERIFY(canvas.layerPixels() != committed);
        {
            const ContextUseGuard context(canvas.canvas());
            MemberStroke &member = *canvas->memberStroke(0);
            StrokePainter painter(member, *line, brush);
            painter.paintRest();
            QVERIFY(painter.bounds().width() > 500 && painter.bounds().height() > 350);
            canvas->layerStack()->mergeStrokeIntoLayer(brush, layer, member.strokeCanvas.get(),
                                                       member.antiAliasCanvas.get(), canvas->scratchCanvas(),
                                                       canvas->canvasRect(), line->linetype());
        }
        QVERIFY(canvas.layerPixels() == committed);
    }

    void movesLeaveTheCurrentContextAlone()
    {
        ShownCanvas canvas;
        const QPolygonF points = loop();
        canvas.sendPen(QEvent::TabletPress, canvas.toWidget(points[0]), 1);
        const QPointF next = canvas.toWidget(points[1]);

        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext other;
        QVERIFY(other.create());
        QVERIFY(other.makeCurrent(&surface));
        canvas.sendPen(QEvent::TabletMove, next, 1);
        QCOMPARE(QOpenGLContext::currentContext(), &other);
        other.doneCurrent();

        canvas.sendPen(QEvent::TabletRelease, next, 1);
        canvas.settle();
    }
};

MORVATELLE_TEST_MAIN(TestStrokeFrames)
#include "tst_strokeframes.moc"
