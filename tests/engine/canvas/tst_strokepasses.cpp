/*
 * Renders the same strokes twice, once with passes bounded to the strokes and once with passes
 * over the whole canvas, and compares the pixels byte for byte. A table row describes a painting;
 * paint() plays it on a fresh canvas and returns what the layer held after the strokes and after
 * their undo. setStrokePassesCoverCanvas switches between the two ways for the whole program, so
 * paint() sets it first and turns it off at the end.
 */
#include "engine/canvas/ContextUseGuard.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/StrokeMerging.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

#include <cmath>

namespace {

constexpr QSize WorkSize(1024, 768);
constexpr QSize WidgetSize(1100, 850);

/// How a row of the table paints.
struct Painting
{
    int lineType = DrawLine::NORMAL;
    float width = 14;
    bool eraser = false;
    bool lockAlpha = false;
    bool selection = false;
    std::vector<QPolygonF> strokes;
};

// Runs from `from` to about `to` with t from 0 to 1 inclusive, so count must be at least 2: a
// count of 1 divides zero by zero. The start is exact, but sin(9) is about 0.41, so an amplitude
// of 12 ends some 5 pixels below `to`.
QPolygonF wave(QPointF from, QPointF to, double amplitude, int count)
{
    QPolygonF points;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / (count - 1);
        const QPointF along = from + (to - from) * t;
        points << along + QPointF(0, amplitude * std::sin(t * 9));
    }
    return points;
}

/// What the canvas holds after the strokes and after they are all undone again.
struct Result
{
    PixelBuffer painted;
    // Left empty when the undo did not bring back the pixels from before the strokes; the test
    // reads that as a failure.
    PixelBuffer undone;
    bool scratchUsed = false;
};

// Both runs of a row must start from the same brush, colour and layer pixels, or the comparison
// would measure more than the passes.
Result paint(const Painting &painting, bool coverCanvas)
{
    setStrokePassesCoverCanvas(coverCanvas);
    ShownCanvas work(WorkSize, WidgetSize);
    work.brush() = jitteryBrush(painting.width);
    work.brush().set_alpha(0.7f);
    work.brush().set_eraser(painting.eraser);
    work.setColor(0xFF3070C0);
    work->setBrushType(painting.lineType);

    Layer *layer = work->activeLayer(work->ownKey());
    {
        // The guard's block ends before the strokes, which paint through the canvas's own event
        // handling.
        const ContextUseGuard context(work.canvas());
        // Paint on paint: a layer with every alpha, with a hole that lock alpha has to keep.
        const PixelRect all = layer->canvas()->rect();
        layer->writePixelsInRect(noise(all, 3), all);
        const PixelRect hole{300, 200, 700, 500};
        layer->writePixelsInRect(PixelBuffer(hole.byteCount(), '\0'), hole);
        layer->setDirtyRect(all, true);
    }
    layer->setLockAlpha(painting.lockAlpha);
    if (painting.selection)
        work->enterSelectionMode(work->ownKey());
    // In selection mode the strokes land on the member's selection layer, so that is the one to
    // read before, after and after the undo.
    Layer *painted = painting.selection ? work->memberStroke(work->ownKey())->selectionLayer.get() : layer;
    const PixelBuffer before = work.layerPixels(painted);

    for (const QPolygonF &stroke : painting.strokes)
        work.penStroke(stroke, 0.8);
    Result result;
    result.painted = work.layerPixels(painted);
    // Read before the undos, so that this reflects the painting alone.
    result.scratchUsed = work->scratchCanvas()->target()->hasStorage();
    // Every stroke takes one undo step, so as many undos as strokes lead back to the start.
    for (size_t i = 0; i < painting.strokes.size(); ++i)
        work.undo();
    result.undone = work.layerPixels(painted);
    if (result.undone != before)
        result.undone.clear();
    setStrokePassesCoverCanvas(false);
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Painting)

class StrokePassesTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setStrokePassesCoverCanvas(false); }

    void strokePassesGiveTheWholeCanvasPixels_data()
    {
        QTest::addColumn<Painting>("painting");
        const QPolygonF small = wave({480, 330}, {560, 360}, 12, 12);
        // Leaves the canvas at the top left corner, so part of its bounds has negative
        // coordinates.
        const QPolygonF overTheEdge = wave({60, 40}, {-30, -20}, 6, 10);
        const QPolygonF acrossTheRightEdge = wave({960, 700}, {1060, 600}, 20, 14);
        const QPolygonF acrossTheCanvas = wave({-20, 20}, {1040, 750}, 120, 80);
        const QPolygonF levelAcrossTheCanvas = wave({-20, 600}, {1044, 610}, 10, 60);
        // Starts and ends on the noise and crosses the hole, which spans 300 to 700 across, so one
        // stroke meets painted and empty pixels.
        const QPolygonF throughTheHole = wave({250, 350}, {760, 380}, 60, 40);
        // Ends about 11 pixels from its start, so a brush 40 wide paints over its own beginning.
        const QPolygonF loop = QVector<QPointF>{{400, 300}, {470, 260}, {520, 320}, {460, 380}, {405, 310}};

        QTest::newRow("small") << Painting{DrawLine::NORMAL, 14, false, false, false, {small}};
        QTest::newRow("crossing itself") << Painting{DrawLine::NORMAL, 40, false, false, false, {loop, small}};
        QTest::newRow("at the edges") << Painting{DrawLine::NORMAL, 30, false, false, false,
                                                  {overTheEdge, acrossTheRightEdge}};
        QTest::newRow("across the canvas") << Painting{DrawLine::NORMAL, 24, false, false, false, {acrossTheCanvas}};
        QTest::newRow("level across the canvas")
            << Painting{DrawLine::NORMAL, 20, false, false, false, {levelAcrossTheCanvas}};
        QTest::newRow("wide brush") << Painting{DrawLine::NORMAL, 160, false, false, false, {small}};
        QTest::newRow("eraser") << Painting{DrawLine::NORMAL, 30, true, false, false, {throughTheHole, small}};
        QTest::newRow("lock alpha") << Painting{DrawLine::NORMAL, 30, false, true, false, {throughTheHole}};
        QTest::newRow("line") << Painting{DrawLine::LINE, 12, false, false, false, {throughTheHole}};
        QTest::newRow("ellipse") << Painting{DrawLine::ELLIPSE, 8, false, false, false, {small}};
        QTest::newRow("leaf pen") << Painting{DrawLine::SALIXLEAF, 8, false, false, false, {loop}};
        QTest::newRow("solid leaf pen") << Painting{DrawLine::SALIXLEAF_SOLID, 8, false, false, false, {loop}};
        QTest::newRow("selection") << Painting{DrawLine::NORMAL, 30, false, false, true, {loop, small}};
    }

    /// The passes of a stroke cover only its bounds; the pixels must be those that passes over the whole canvas give,
    /// after the strokes and after their undo.
    void strokePassesGiveTheWholeCanvasPixels()
    {
        QFETCH(Painting, painting);
        const Result whole = paint(painting, true);
        const Result bounded = paint(painting, false);
        QVERIFY(!whole.undone.isEmpty());
        QVERIFY(!bounded.undone.isEmpty());
        // Guards against a hollow match: two runs that painted nothing would also be equal.
        QVERIFY(whole.painted != whole.undone);
        QVERIFY(bounded.painted == whole.painted);
    }

    /// A stroke that covers little of the canvas leaves the canvas-sized scratch surface alone: on a software renderer
    /// every pass into it costs as much as the canvas is large.
    void smallStrokesLeaveTheCanvasScratchAlone()
    {
        Painting painting;
        painting.strokes = {wave({480, 330}, {560, 360}, 12, 12), wave({100, 600}, {180, 640}, 12, 12)};
        QVERIFY(!paint(painting, false).scratchUsed);
        // Shows that the check above can fail: with passes over the whole canvas, the same strokes
        // do give the scratch surface storage.
        QVERIFY(paint(painting, true).scratchUsed);
    }
};

MORVATELLE_TEST_MAIN(StrokePassesTest)
#include "tst_strokepasses.moc"
