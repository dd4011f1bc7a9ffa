/*
 * Checks four kinds of image deformation, numbered 0 to 3, both as bare ImgDeformation objects and
 * through the DeformationController that switches between them. A test describes the content and
 * the canvas with paramsOf, then changes the control points, either by sending them as protobuf
 * messages or by a press, move and release at widget positions. It reads the points back in canvas
 * pixels, or renders and reads the image back, and compares them with values worked out by hand.
 * Fixtures supply the view and the GL context, so they are declared before the deformations that
 * take pointers to them.
 */
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/AllImgDeformation.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/DeformationController.h"
#include "engine/render/DistortionImgDeformation.h"
#include "engine/render/FreeImgDeformation.h"
#include "engine/render/GlScopes.h"
#include "engine/render/LayerCanvas.h"
#include "engine/render/ProgramManager.h"
#include "engine/render/StandardImgDeformation.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/GlStateCheck.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

#include <QPainter>

#include <cmath>
#include <numeric>

namespace {

using Points = QVector<QPointF>;

// The edges are passed as absolute coordinates, not as a position and a size: content (10, 10, 90,
// 60) becomes left 10, top 10, right 100, bottom 70.
DeformationParams paramsOf(const QRectF &content, QSizeF canvas, int kind = 0)
{
    DeformationParams params;
    params.set_left(float(content.left()));
    params.set_top(float(content.top()));
    params.set_right(float(content.right()));
    params.set_bottom(float(content.bottom()));
    params.set_canvasw(float(canvas.width()));
    params.set_canvash(float(canvas.height()));
    // Bitmap and canvas get the same size, so no scale between the two enters the expected points.
    params.set_bmw(float(canvas.width()));
    params.set_bmh(float(canvas.height()));
    params.set_reversev(false);
    params.set_type(PhotoDeformationType(kind));
    return params;
}

// Makes the form in which setPoints takes points. The coordinates are narrowed to float here, so
// expected values are compared with a tolerance or a fuzzy equality.
google::protobuf::RepeatedPtrField<MsgPoint> messagesOf(const Points &points)
{
    google::protobuf::RepeatedPtrField<MsgPoint> messages;
    for (const QPointF &point : points) {
        MsgPoint *message = messages.Add();
        message->set_x(float(point.x()));
        message->set_y(float(point.y()));
    }
    return messages;
}

// The way back from the deformation's own points to Points, so that actual and expected lists
// share one type for difference().
Points pointsOf(const std::vector<DeformPoint> &points)
{
    Points list;
    for (const DeformPoint &point : points)
        list.append({point.x, point.y});
    return list;
}

// Takes the list by value and changes that copy, so a caller can pass a temporary such as
// squarePoints(0) or keep its own list unshifted.
Points shifted(Points points, QPointF by)
{
    for (QPointF &point : points)
        point += by;
    return points;
}

/// Empty when both lists are alike to within `tolerance` canvas pixels.
QString difference(const Points &actual, const Points &expected, double tolerance = 1e-3)
{
    if (actual.size() != expected.size())
        return QString("%1 points instead of %2").arg(actual.size()).arg(expected.size());
    // Stops at the first point that is off, since one index with both positions is enough to find
    // the case.
    for (int i = 0; i < actual.size(); ++i) {
        const QPointF apart = actual[i] - expected[i];
        // Written as a negated "within tolerance" so that NaN counts as a difference: a comparison
        // with NaN is false, which the negation turns into a mismatch. With "greater than
        // tolerance" a NaN point would pass.
        if (!(std::abs(apart.x()) <= tolerance && std::abs(apart.y()) <= tolerance)) {
            return QString("point %1 at (%2, %3) instead of (%4, %5)")
                .arg(i)
                .arg(actual[i].x())
                .arg(actual[i].y())
                .arg(expected[i].x())
                .arg(expected[i].y());
        }
    }
    return {};
}

// A macro rather than a function because QCOMPARE reports the line it stands on and returns from
// the enclosing function when it fails. An argument with commas between bare braces needs
// parentheses round it, as in (Points{{1, 2}, {3, 4}}), because the preprocessor does not group by
// braces.
#define COMPARE_POINTS(actual, expected) QCOMPARE(difference(actual, expected), QString())

// Builds the bare deformation without a controller, for tests that reach members such as flip and
// canUndoStep directly. The result still needs prepare() to receive its content, which
// ShapeFixture::kind adds.
std::unique_ptr<ImgDeformation> makeKind(int kind, CanvasFixture &f)
{
    switch (kind) {
    case 0:
        return std::make_unique<StandardImgDeformation>(&f.view, f.context.vao());
    case 1:
        return std::make_unique<FreeImgDeformation>(&f.view, f.context.vao());
    case 2:
        return std::make_unique<DistortionImgDeformation>(&f.view, f.context.vao());
    // Any other number gives the warp, the same rule that kindsBeyondTheFourAreWarps checks on the
    // controller.
    default:
        return std::make_unique<AllImgDeformation>(&f.view, f.context.vao());
    }
}

/// A canvas shown one to one, whose content is the square from (20, 20) to (80, 80).
struct ShapeFixture : CanvasFixture
{
    ShapeFixture()
        : CanvasFixture(100, 100)
    {
        // At this scale a pointer offset in widget pixels equals the offset in canvas pixels, so
        // the drag tests can give moves and expected points in the same numbers.
        view.fitToView(CanvasView::ActualSize, false);
    }

    DeformationParams params(int kind = 0) const { return paramsOf(QRectF(20, 20, 60, 60), {100, 100}, kind); }

    // Returns a deformation that already has its control points on the square, as
    // squarePoints(kind) lists them, with no step recorded yet.
    std::unique_ptr<ImgDeformation> kind(int kind)
    {
        std::unique_ptr<ImgDeformation> deformation = makeKind(kind, *this);
        deformation->prepare(nullptr, 10, params(kind), nullptr);
        return deformation;
    }

    // Gestures take widget positions while the tests think in canvas pixels, so handle positions
    // go through here. It asks the view at the moment of the call, so on a mirrored view it must
    // be called after setMirrored.
    QPointF widget(QPointF canvas) const { return view.mapFromCanvas(float(canvas.x()), float(canvas.y())); }
};

/// The control points of each kind on the square from (20, 20) to (80, 80).
Points squarePoints(int kind)
{
    // The order matters, since tests address points by index. Kind 0 has the corners clockwise
    // from the top left. Kinds 1 and 2 go round the same way with corners at even and edge middles
    // at odd indices. The warp has a four by four net at the thirds 20, 40, 60 and 80: twelve
    // points round the border, then the inner four column by column, so 12 is (40, 40) and 13 is
    // (40, 60).
    switch (kind) {
    case 0:
        return {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    case 1:
    case 2:
        return {{20, 20}, {50, 20}, {80, 20}, {80, 50}, {80, 80}, {50, 80}, {20, 80}, {20, 50}};
    default:
        return {{20, 20}, {40, 20}, {60, 20}, {80, 20}, {80, 40}, {80, 60}, {80, 80}, {60, 80},
                {40, 80}, {20, 80}, {20, 60}, {20, 40}, {40, 40}, {40, 60}, {60, 40}, {60, 60}};
    }
}

/// Which point each one takes its place from in a flip.
QVector<int> mirrored(int kind, bool horizontal)
{
    // Pairs of indices that trade places. For kinds 1 and 2 only the corners are listed: a flip
    // leaves the odd edge points as they were, and drawing puts them on the middles again, as
    // edgeHandlesFollowTheCornersWhenDrawn shows. The warp lists eight pairs, so all sixteen
    // points change places.
    QVector<QPair<int, int>> pairs;
    switch (kind) {
    case 0:
        pairs = horizontal ? QVector<QPair<int, int>>{{0, 1}, {2, 3}} : QVector<QPair<int, int>>{{0, 3}, {1, 2}};
        break;
    case 1:
    case 2:
        pairs = horizontal ? QVector<QPair<int, int>>{{0, 2}, {4, 6}} : QVector<QPair<int, int>>{{0, 6}, {2, 4}};
        break;
    default:
        pairs = horizontal
                    ? QVector<QPair<int, int>>{{0, 3}, {1, 2}, {11, 4}, {12, 14}, {10, 5}, {13, 15}, {9, 6}, {8, 7}}
                    : QVector<QPair<int, int>>{{0, 9}, {11, 10}, {1, 8}, {12, 13}, {2, 7}, {14, 15}, {3, 6}, {4, 5}};
    }
    // Starts as the identity so that a point in no pair keeps its own place. No index occurs in
    // two pairs of one flip, so the order of the swaps does not matter. Kind 0 from left to right
    // gives 1, 0, 3, 2.
    QVector<int> order(squarePoints(kind).size());
    std::iota(order.begin(), order.end(), 0);
    for (const auto &[first, second] : pairs)
        std::swap(order[first], order[second]);
    return order;
}

/// A canvas of noise drawn through a controller of one kind onto another canvas.
struct RenderFixture : CanvasFixture
{
    static constexpr int Width = 48;
    static constexpr int Height = 40;
    /// Where the content lies on the canvas.
    static constexpr QRect Content{8, 6, 32, 24};

    // The QRect default turns into a QRectF whose right and bottom are 40 and 30, the outer edges
    // that paramsOf needs; QRect's own right() would give 39. The picture is converted to the
    // premultiplied format of the expected image, so both sides of a comparison go through the
    // same conversion.
    explicit RenderFixture(int kind, QRectF content = Content)
        : CanvasFixture(Width, Height)
        , source(makeCanvas())
        , target(makeCanvas())
        , picture(noisePicture(Width, Height, 7).convertToFormat(QImage::Format_RGBA8888_Premultiplied))
    {
        // The noise covers the whole canvas and not just the content, so pixels taken from outside
        // the content would show up in the comparison.
        writeImage(*source, picture);
        const DeformationParams params = paramsOf(content, {Width, Height}, kind);
        controller = std::make_unique<DeformationController>(&view, context.vao(), &params, false);
    }

    // Draws into the same target at each call and does not clear it first. The tests of singular
    // and of degenerate shapes depend on this, because they check what happens to pixels that were
    // there before.
    QImage render()
    {
        controller->render(Width, Height, target->target(), source->target());
        return premultipliedImage(*target);
    }

    /// The content moved by whole pixels on transparency.
    QImage expected(QPoint by) const
    {
        QImage moved(Width, Height, QImage::Format_RGBA8888_Premultiplied);
        // A new QImage has undefined pixels, so the part outside the moved content has to be
        // filled.
        moved.fill(Qt::transparent);
        QPainter painter(&moved);
        // Copies the pixels with their alpha instead of blending them, so the expected image holds
        // exactly what the source held.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(Content.topLeft() + by, picture, Content);
        return moved;
    }

    std::unique_ptr<LayerCanvas> source;
    std::unique_ptr<LayerCanvas> target;
    QImage picture;
    std::unique_ptr<DeformationController> controller;
};

// Scans row by row and describes the first mismatch, with colours as eight hex digits, alpha
// first. The range comes from the expected image, so both images must have the same size. An empty
// string means that they match.
QString firstDifferentPixel(const QImage &actual, const QImage &expected)
{
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QString("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16, QChar('0'))
                    .arg(expected.pixel(x, y), 8, 16, QChar('0'));
        }
    }
    return {};
}

// A macro for the same reason as COMPARE_POINTS: the failure is reported at the calling line and
// ends the test there.
#define COMPARE_IMAGES(actual, expected) QCOMPARE(firstDifferentPixel(actual, expected), QString())

// Looks at alpha alone; the colour of a pixel with zero alpha plays no part.
bool isTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

/// The handle images with which the controller draws.
float handleSize()
{
    // A missing resource gives a null image of width 0 and so a size of 0, which
    // dragMovesThePoints rules out before it relies on offsets in this unit.
    return float(QImage(":/engine/resource/images/canvas_scale.png").width()) * 0.25f;
}

} // namespace

// Qt Test runs the private slots; a slot with the suffix _data fills the table for its namesake,
// which then runs once per row. Each test builds its own fixture, so no points or steps pass from
// one row to the next.
class DeformationTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, when the test's locals are
    // already destroyed. Joining the faults puts them all into one failure message, and an empty
    // list joins to the empty string.
    void cleanup() { QCOMPARE(glStateFaults().join("; "), QString()); }

    // ---- The warp

    void warpWithUnmovedPointsLeavesTheGrid()
    {
        CanvasFixture f(120, 90);
        AllImgDeformation warp(&f.view, f.context.vao());
        warp.prepare(nullptr, 0, paramsOf(QRectF(10, 10, 90, 60), {120, 90}), nullptr);
        // Content of 90 by 60 divides evenly into cells of 10, which gives 9 columns and 6 rows.
        QCOMPARE(warp.cellSize(), 10.0f);
        QCOMPARE(warp.gridColumns(), 9);
        QCOMPARE(warp.gridRows(), 6);

        warp.updateMesh();
        COMPARE_POINTS(pointsOf(warp.warpedGrid()), pointsOf(warp.gridPoints()));
        // A cell is two triangles, so six vertices, with three floats for a position and two for a
        // texture coordinate. The 54 cells make 324 vertices, hence 972 and 648 floats.
        QCOMPARE(warp.meshPositions().size(), size_t(9 * 6 * 6 * 3));
        QCOMPARE(warp.meshTexCoords().size(), size_t(9 * 6 * 6 * 2));
    }

    void warpCarriesItsControlPointsExactly()
    {
        // The thirds of the content lie on the grid, so each control point starts on a grid point.
        CanvasFixture f(120, 90);
        AllImgDeformation warp(&f.view, f.context.vao());
        warp.prepare(nullptr, 0, paramsOf(QRectF(10, 10, 90, 60), {120, 90}), nullptr);
        // The moves are deliberately uneven, so no single affine map fits them: the first two gaps
        // along the top were both 30 wide and become 38 and 28.25. The points are hit only if the
        // warp bends between them.
        const Points targets{{3, 12.5}, {41, 7},  {69.25, 15}, {104, 2}, {99, 33},   {93, 47}, {107, 77}, {71, 64},
                             {38, 73},  {12, 66}, {6, 48},     {15, 28}, {47.5, 36}, {35, 52}, {74, 26},  {66, 58}};
        warp.setPoints(messagesOf(targets));
        warp.updateMesh();

        // A row of the grid has one point more than it has cells, here 10 points for 9 columns.
        const int stride = warp.gridColumns() + 1;
        for (int i = 0; i < targets.size(); ++i) {
            const DeformPoint &start = warp.initialPoints()[size_t(i)];
            // Finds the grid index from the starting place. Point 12 starts at (40, 30), which is
            // column 3 and row 2, so index 2 * 10 + 3 = 23. The check on gridPoints confirms that
            // index before the warped point is read from it.
            const int column = qRound((start.x - 10) / 10), row = qRound((start.y - 10) / 10);
            const DeformPoint &gridPoint = warp.gridPoints()[size_t(row * stride + column)];
            QCOMPARE(QPointF(gridPoint.x, gridPoint.y), QPointF(start.x, start.y));
            const DeformPoint &warped = warp.warpedGrid()[size_t(row * stride + column)];
            QCOMPARE(QPointF(warped.x, warped.y), targets[i]);
        }
    }

    void warpMeshOfAPicture()
    {
        CanvasFixture f(100, 50);
        AllImgDeformation warp(&f.view, f.context.vao());
        warp.prepare(nullptr, 0, paramsOf(QRectF(0, 0, 100, 50), {100, 50}), nullptr);
        QCOMPARE(warp.gridColumns(), 10);
        QCOMPARE(warp.gridRows(), 5);
        // Ten by five cells with six vertices each.
        QCOMPARE(warp.meshPositions().size() / 3, size_t(300));
        QCOMPARE(warp.initialBounds(), (PixelRect{0, 0, 100, 50}));
    }

    void warpWithSourcesOnALineKeepsTheGrid()
    {
        // Content of no height: no affine fit exists, so the mesh stays where it was instead of going to NaN.
        CanvasFixture f(100, 50);
        AllImgDeformation warp(&f.view, f.context.vao());
        warp.prepare(nullptr, 0, paramsOf(QRectF(10, 20, 60, 0), {100, 50}), nullptr);
        // Asks for a real move of (4, 9), so an unchanged grid means that the warp declined it and
        // not that nothing was requested.
        warp.setPoints(messagesOf(shifted(pointsOf(warp.points()), {4, 9})));
        warp.updateMesh();
        COMPARE_POINTS(pointsOf(warp.warpedGrid()), pointsOf(warp.gridPoints()));
        // The comparison above covers the grid only, so the vertex positions built for drawing are
        // checked for NaN and infinity as well.
        QVERIFY(std::all_of(warp.meshPositions().begin(), warp.meshPositions().end(),
                            [](float value) { return std::isfinite(value); }));
    }

    // ---- Rendering

    void shapeMovedByWholePixelsMovesThePixelsExactly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPoint>("by");
        // The offset (5, -3) takes the content from (8, 6)-(40, 30) to (13, 3)-(45, 27), still
        // inside the 48 by 40 canvas, so no part is cut off.
        for (const int kind : {0, 1, 2, 3}) {
            QTest::addRow("kind %d in place", kind) << kind << QPoint(0, 0);
            QTest::addRow("kind %d moved", kind) << kind << QPoint(5, -3);
        }
    }

    void shapeMovedByWholePixelsMovesThePixelsExactly()
    {
        QFETCH(int, kind);
        QFETCH(QPoint, by);
        RenderFixture f(kind);
        // With a move by whole pixels, samples fall on the centres of source pixels and
        // interpolation changes no colour. That is why the images can be compared exactly, without
        // a tolerance.
        f.controller->setPoints(messagesOf(shifted(pointsOf(f.controller->points()), by)));
        COMPARE_IMAGES(f.render(), f.expected(by));
    }

    void singularShapeKeepsThePreviousImage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addRow("standard") << 0;
        QTest::addRow("free") << 1;
        QTest::addRow("distortion") << 2;
    }

    void singularShapeKeepsThePreviousImage()
    {
        QFETCH(int, kind);
        RenderFixture f(kind);
        // Moves the shape first so that the previous image differs from the starting one.
        // Otherwise a fall back to the starting shape would look the same as keeping the image.
        f.controller->setPoints(messagesOf(shifted(pointsOf(f.controller->points()), {2, 1})));
        const QImage before = f.render();
        COMPARE_IMAGES(before, f.expected({2, 1}));

        // Three corners on one line.
        Points flat = pointsOf(f.controller->points());
        // Point i lands on (10 + 3i, 10 + 2i), a single line of slope 2/3, so the corners span no
        // area and no invertible map exists.
        for (int i = 0; i < flat.size(); ++i)
            flat[i] = QPointF(10 + 3 * i, 10 + 2 * i);
        f.controller->setPoints(messagesOf(flat));
        COMPARE_IMAGES(f.render(), before);
    }

    void degenerateContentDrawsNothing()
    {
        RenderFixture f(1, QRectF(8, 6, 0, 24));
        // Green beforehand, so a transparent result proves that render clears the target when the
        // content has no width, unlike the singular shape above, which leaves the old image.
        paintRect(*f.target, f.target->rect(), 0xFF00FF00);
        QVERIFY(isTransparent(f.render()));
    }

    // ---- The controller

    void settingTheActiveKindChangesNothing()
    {
        ShapeFixture f;
        const DeformationParams params = f.params(2);
        DeformationController controller(&f.view, f.context.vao(), &params, false);
        const DeformationParams *record = controller.params();
        // Moved away from the start so that a rebuilt deformation would be noticed: its points
        // would be back on the square.
        controller.setPoints(messagesOf(shifted(squarePoints(2), {3, 4})));

        controller.setKind(2);
        // Compares addresses: the parameter record has to be the same object, not an equal one.
        QCOMPARE(controller.params(), record);
        COMPARE_POINTS(pointsOf(controller.points()), shifted(squarePoints(2), {3, 4}));
    }

    void kindsBeyondTheFourAreWarps()
    {
        ShapeFixture f;
        const DeformationParams params = f.params();
        DeformationController controller(&f.view, f.context.vao(), &params, false);
        QCOMPARE(controller.points().size(), size_t(4));
        // The number is kept as given in the record while the points become the sixteen of the
        // warp.
        controller.setKind(7);
        QCOMPARE(int(controller.params()->type()), 7);
        COMPARE_POINTS(pointsOf(controller.points()), squarePoints(3));
        // The geometry stays that of the start.
        QCOMPARE(controller.params()->left(), 20.0f);
        QCOMPARE(controller.params()->bmw(), 100.0f);
    }

    void eachKindKeepsItsShapeAcrossSwitches()
    {
        ShapeFixture f;
        const DeformationParams params = f.params();
        DeformationController controller(&f.view, f.context.vao(), &params, false);
        const Points moved = shifted(squarePoints(0), {7, -5});
        controller.setPoints(messagesOf(moved));

        // Kind 1 starts on the untouched square and takes nothing over from the moved shape of
        // kind 0, which is still there on the way back.
        controller.setKind(1);
        QCOMPARE(int(controller.params()->type()), 1);
        COMPARE_POINTS(pointsOf(controller.points()), squarePoints(1));
        controller.setKind(0);
        COMPARE_POINTS(pointsOf(controller.points()), moved);
    }

    void pointsOfAnotherCountAreIgnored()
    {
        ShapeFixture f;
        const DeformationParams params = f.params(1);
        DeformationController controller(&f.view, f.context.vao(), &params, false);
        // Four points for a kind that has eight. The list is dropped whole; the first four points
        // are not moved either.
        controller.setPoints(messagesOf(shifted(squarePoints(0), {10, 10})));
        COMPARE_POINTS(pointsOf(controller.points()), squarePoints(1));
    }

    void dirtyBoundsCoverTheStartAndNow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addRow("standard") << 0;
        QTest::addRow("warp") << 3;
    }

    void dirtyBoundsCoverTheStartAndNow()
    {
        QFETCH(int, kind);
        RenderFixture f(kind);
        // PixelRect holds edges and not a size, so the content 32 wide and 24 high ends at 40 and
        // 30.
        const PixelRect start{8, 6, 40, 30};
        QCOMPARE(f.controller->dirtyBounds(), start);

        // The edges land at 13.5, 13.25, 45.5 and 37.25 and round outwards to 13, 13, 46 and 38.
        // The union with the start takes left and top from the start and right and bottom from the
        // present shape.
        f.controller->setPoints(messagesOf(shifted(pointsOf(f.controller->points()), {5.5, 7.25})));
        f.render();
        QCOMPARE(f.controller->currentBounds(), (PixelRect{13, 13, 46, 38}));
        QCOMPARE(f.controller->dirtyBounds(), (PixelRect{8, 6, 46, 38}));

        // All on one whole pixel corner: nothing now, so the start alone.
        f.controller->setPoints(messagesOf(Points(int(f.controller->points().size()), QPointF(3, 4))));
        f.render();
        // A point with fractions would round outwards to a box of one pixel; only a whole corner
        // gives an empty box. An empty box must not stretch the union towards (3, 4), so the start
        // remains.
        QVERIFY(f.controller->currentBounds().isEmpty());
        QCOMPARE(f.controller->dirtyBounds(), start);
    }

    void distortionMayReachTheWholeCanvas()
    {
        RenderFixture f(2);
        // The content covers only part of the canvas and has not been moved, yet this kind reports
        // the full canvas.
        QCOMPARE(f.controller->currentBounds(), (PixelRect{0, 0, RenderFixture::Width, RenderFixture::Height}));
    }

    void compositorShowsTheLayerThroughTheController()
    {
        // A transform of the active layer: its picture takes the layer's place.
        SceneFixture f(8, 8);
        Layer *layer = f.addLayer(0xFFFF0000, PixelRect{2, 2, 6, 6});
        f.stack.setActiveLayer(0, layer);
        f.compositeAll();
        const DeformationParams params = paramsOf(QRectF(2, 2, 4, 4), {8, 8});
        DeformationController controller(&f.view, f.context.vao(), &params, true);
        f.scene.toolKind = CanvasToolKind::Transform;
        f.scene.deformation = &controller;
        f.scene.transformSource = layer->canvas()->target();
        f.scene.strokeOpacity = 1;
        f.member().showLayerUnderPreview = false;

        // Where the layer's content was, as the start of a transform marks it.
        f.member().dirtyRegion = {2, 2, 6, 6};
        // The red square goes from (2, 2)-(6, 6) to (4, 3)-(8, 7). Part of that lies outside the
        // dirty region set above, so composite has to take in the bounds of the deformation by
        // itself for pixel (7, 6) to turn red.
        controller.setPoints(messagesOf(shifted(pointsOf(controller.points()), {2, 1})));
        f.composite();
        // The old place shows the white ground, so the untransformed layer is not drawn as well.
        // The two red pixels are the first and the last inside the new bounds, whose right and
        // bottom edges are exclusive.
        QCOMPARE(pixelAt(f.picture(), 2, 2), 0xFFFFFFFFu);
        QCOMPARE(pixelAt(f.picture(), 4, 3), 0xFFFF0000u);
        QCOMPARE(pixelAt(f.picture(), 7, 6), 0xFFFF0000u);
        QCOMPARE(f.scene.transformBounds, (PixelRect{4, 3, 8, 7}));
        // The controller is declared after the fixture and so destroyed before it; without this
        // the scene would hold a dangling pointer during the fixture's destruction.
        f.scene.deformation = nullptr;
    }

    // ---- Steps

    void flipMirrorsAndUndoesAsAStep_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("horizontal");
        for (const int kind : {0, 1, 2, 3}) {
            QTest::addRow("kind %d, left to right", kind) << kind << true;
            QTest::addRow("kind %d, top to bottom", kind) << kind << false;
        }
    }

    void flipMirrorsAndUndoesAsAStep()
    {
        QFETCH(int, kind);
        QFETCH(bool, horizontal);
        ShapeFixture f;
        std::unique_ptr<ImgDeformation> deformation = f.kind(kind);
        const Points start = squarePoints(kind);
        Points flipped;
        // The table says where a point comes from, so it is read as flipped[i] = start[order[i]].
        for (const int from : mirrored(kind, horizontal))
            flipped.append(start[from]);
        // A lambda, because the sign is read again after the flip, the undo and the redo.
        const auto sign = [&] { return horizontal ? deformation->horizontalSign() : deformation->verticalSign(); };

        deformation->flip(horizontal);
        COMPARE_POINTS(pointsOf(deformation->points()), flipped);
        QCOMPARE(sign(), -1);
        // A flip in one direction leaves the sign of the other alone.
        QCOMPARE(horizontal ? deformation->verticalSign() : deformation->horizontalSign(), 1);

        deformation->undoStep();
        COMPARE_POINTS(pointsOf(deformation->points()), start);
        QCOMPARE(sign(), 1);
        // One undo empties the history, so the points and the sign were recorded together as a
        // single step.
        QVERIFY(!deformation->canUndoStep());

        deformation->redoStep();
        COMPARE_POINTS(pointsOf(deformation->points()), flipped);
        QCOMPARE(sign(), -1);
        QVERIFY(!deformation->canRedoStep());
    }

    void aNewStepDropsTheUndoneOnes_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("drag") << "drag";
        QTest::newRow("flip") << "flip";
        QTest::newRow("reset") << "reset";
    }

    void aNewStepDropsTheUndoneOnes()
    {
        QFETCH(QString, step);
        ShapeFixture f;
        std::unique_ptr<ImgDeformation> deformation = f.kind(3);
        // Two flips and one undo leave one step done and one undone, so both ends of the history
        // can be checked after the new step.
        deformation->flip(true);
        deformation->flip(false);
        deformation->undoStep();
        QVERIFY(deformation->canRedoStep());

        if (step == "drag") {
            const QPointF centre = f.widget({50, 50});
            deformation->press(float(centre.x()), float(centre.y()));
            // Ten pixels are enough to count as a gesture, unlike the single pixel in
            // dragBelowTheThresholdRecordsNothing.
            deformation->drag(float(centre.x() + 10), float(centre.y()));
            deformation->release();
        } else if (step == "flip") {
            // Repeats the very flip that was undone. It still counts as a new step and not as a
            // redo.
            deformation->flip(false);
        } else {
            // The left to right flip is still in force, so there is something to put back; a reset
            // of an unchanged shape records no step.
            deformation->reset();
        }
        QVERIFY(!deformation->canRedoStep());
        QVERIFY(deformation->canUndoStep());
    }

    void dragBelowTheThresholdRecordsNothing()
    {
        ShapeFixture f;
        std::unique_ptr<ImgDeformation> deformation = f.kind(2);
        const QPointF corner = f.widget({80, 80});
        deformation->press(float(corner.x()), float(corner.y()));
        // One pixel each way, about 1.4 in all. The points stay put as well, so the gesture leaves
        // neither a step nor a small shift.
        deformation->drag(float(corner.x() + 1), float(corner.y() + 1));
        deformation->release();
        COMPARE_POINTS(pointsOf(deformation->points()), squarePoints(2));
        QVERIFY(!deformation->canUndoStep());
    }

    void resetPutsTheShapeBackAsAStep_data()
    {
        QTest::addColumn<bool>("mirroredView");
        QTest::newRow("plain view") << false;
        QTest::newRow("mirrored view") << true;
    }

    void resetPutsTheShapeBackAsAStep()
    {
        QFETCH(bool, mirroredView);
        ShapeFixture f;
        std::unique_ptr<ImgDeformation> deformation = f.kind(0);
        f.view.setMirrored(mirroredView);
        // On the starting shape a reset has nothing to do and records nothing, even on a mirrored
        // view.
        deformation->reset();
        QVERIFY(!deformation->canUndoStep());

        deformation->flip(false);
        deformation->reset();
        // On a mirrored view the reset ends with the corners swapped left to right: corner 0 is at
        // (80, 20) and the horizontal sign is -1.
        const Points afterReset = mirroredView ? Points{{80, 20}, {20, 20}, {20, 80}, {80, 80}} : squarePoints(0);
        COMPARE_POINTS(pointsOf(deformation->points()), afterReset);
        QCOMPARE(deformation->verticalSign(), 1);
        QCOMPARE(deformation->horizontalSign(), mirroredView ? -1 : 1);

        // The flip, the reset and, on a mirrored view, the flip that shows the image the right way round.
        deformation->undoStep();
        if (mirroredView) {
            COMPARE_POINTS(pointsOf(deformation->points()), squarePoints(0));
            deformation->undoStep();
        }
        // The state after flip(false) alone, corner 0 at (20, 80). A plain view gets here with one
        // undo, a mirrored one with two, and one more empties the history in both cases.
        COMPARE_POINTS(pointsOf(deformation->points()), (Points{{20, 80}, {80, 80}, {80, 20}, {20, 20}}));
        deformation->undoStep();
        QVERIFY(!deformation->canUndoStep());
        f.view.setMirrored(false);
    }

    // ---- Handles

    void dragMovesThePoints_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPointF>("press"); ///< canvas pixels
        QTest::addColumn<QPointF>("offset"); ///< of the press, in handle sizes
        QTest::addColumn<Points>("moves"); ///< from the press, in widget pixels
        QTest::addColumn<Points>("expected");

        // The corner moves 15 towards the centre (50, 50), from a distance of 30 to 15 on each
        // axis. That is a scale of one half about the centre, so the opposite corner moves inwards
        // too.
        QTest::newRow("standard corner towards the centre") << 0 << QPointF(80, 80) << QPointF() << Points{{-15, -15}}
                                                            << Points{{35, 35}, {65, 35}, {65, 65}, {35, 65}};
        // A move at right angles to the diagonal has no component along it, so the scale stays 1.
        QTest::newRow("standard corner across the diagonal")
            << 0 << QPointF(80, 80) << QPointF() << Points{{10, -10}} << squarePoints(0);
        // Moves count from the press, not from the previous move, so the small first one is not
        // added to the second.
        QTest::newRow("standard corner after a pause below the threshold")
            << 0 << QPointF(80, 80) << QPointF() << Points{{-1, -1}, {-15, -15}}
            << Points{{35, 35}, {65, 35}, {65, 65}, {35, 65}};
        // Corner 1 goes from (80, 20) to (80, 80), a quarter turn about the centre, and the other
        // corners follow round.
        QTest::newRow("standard rotation by a quarter")
            << 0 << QPointF(80, 20) << QPointF() << Points{{0, 60}} << Points{{80, 20}, {80, 80}, {20, 80}, {20, 20}};
        // This row and the next enclose the grab distance: at 2.5 handle sizes the corner is still
        // caught and scales, at 3 the press moves the whole shape.
        QTest::newRow("standard grabbed 2.5 handle sizes away")
            << 0 << QPointF(80, 80) << QPointF(2.5, 0) << Points{{-15, -15}}
            << Points{{35, 35}, {65, 35}, {65, 65}, {35, 65}};
        QTest::newRow("standard moved 3 handle sizes away")
            << 0 << QPointF(80, 80) << QPointF(3, 0) << Points{{10, -5}} << shifted(squarePoints(0), {10, -5});
        // Corners 0 and 2 follow the edge while the list still holds (50, 20) for its middle,
        // since edge points are brought up to date when drawing.
        QTest::newRow("free top edge up")
            << 1 << QPointF(50, 20) << QPointF() << Points{{0, -15}}
            << Points{{20, 5}, {50, 20}, {80, 5}, {80, 50}, {80, 80}, {50, 80}, {20, 80}, {20, 50}};
        QTest::newRow("free top edge sideways")
            << 1 << QPointF(50, 20) << QPointF() << Points{{15, 0}} << squarePoints(1);
        // The dragged corner moves freely, corner 2 follows its height and corner 6 its x, and the
        // opposite corner 4 stays, so the shape remains a rectangle.
        QTest::newRow("free corner") << 1 << QPointF(20, 20) << QPointF() << Points{{-10, -15}}
                                     << Points{{10, 5},  {50, 20}, {80, 5},  {80, 50},
                                               {80, 80}, {50, 80}, {10, 80}, {20, 50}};
        QTest::newRow("free rotation by a quarter")
            << 1 << QPointF(80, 20) << QPointF() << Points{{0, 60}}
            << Points{{80, 20}, {50, 20}, {80, 80}, {80, 50}, {20, 80}, {50, 80}, {20, 20}, {20, 50}};
        // Here a corner moves alone, without its neighbours.
        QTest::newRow("distortion corner")
            << 2 << QPointF(80, 80) << QPointF() << Points{{10, 15}}
            << Points{{20, 20}, {50, 20}, {80, 20}, {80, 50}, {90, 95}, {50, 80}, {20, 80}, {20, 50}};
        // The first move past the threshold fixes the direction. (10, 1) runs mostly along the
        // edge, so the later 20 downwards is ignored and the two corners shift by 10 in x alone.
        QTest::newRow("distortion edge slides for the whole gesture")
            << 2 << QPointF(50, 20) << QPointF() << Points{{10, 1}, {10, 20}}
            << Points{{30, 20}, {50, 20}, {90, 20}, {80, 50}, {80, 80}, {50, 80}, {20, 80}, {20, 50}};
        // The reverse case: (1, -10) is mostly across the edge, so the later 20 sideways has no
        // effect and the corners go up by 10.
        QTest::newRow("distortion edge pushed for the whole gesture")
            << 2 << QPointF(50, 20) << QPointF() << Points{{1, -10}, {20, -10}}
            << Points{{20, 10}, {50, 20}, {80, 10}, {80, 50}, {80, 80}, {50, 80}, {20, 80}, {20, 50}};
        Points warped = squarePoints(3);
        // The inner point (40, 40) is moved by (5, -10), and the other fifteen stay.
        warped[12] = {45, 30};
        QTest::newRow("warp point") << 3 << QPointF(40, 40) << QPointF() << Points{{5, -10}} << warped;
    }

    void dragMovesThePoints()
    {
        QFETCH(int, kind);
        QFETCH(QPointF, press);
        QFETCH(QPointF, offset);
        QFETCH(Points, moves);
        QFETCH(Points, expected);
        ShapeFixture f;
        const DeformationParams params = f.params(kind);
        DeformationController controller(&f.view, f.context.vao(), &params, true);
        // With a size of 0 the offsets would vanish, and the row at 3 handle sizes would press
        // right on the corner.
        QVERIFY(handleSize() > 0);

        // The offset is added after the mapping, because handles have their size in widget pixels.
        const QPointF start = f.widget(press) + offset * handleSize();
        controller.press(float(start.x()), float(start.y()));
        for (const QPointF &move : moves)
            controller.move(float(start.x() + move.x()), float(start.y() + move.y()));
        controller.release();
        COMPARE_POINTS(pointsOf(controller.points()), expected);

        // The whole gesture is one step, however many moves it had. In the rows where nothing
        // moved the shape is already at its start and stays there.
        controller.undoStep();
        COMPARE_POINTS(pointsOf(controller.points()), squarePoints(kind));
    }

    void rotationFollowsThePointerOnAMirroredView_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPointF>("handle");
        QTest::addColumn<Points>("expected");
        // The same points as for the quarter turn on a plain view, since the result is measured on
        // the canvas and not on the screen.
        QTest::newRow("standard") << 0 << QPointF(80, 20) << Points{{80, 20}, {80, 80}, {20, 80}, {20, 20}};
        QTest::newRow("free") << 1 << QPointF(80, 20)
                              << Points{{80, 20}, {50, 20}, {80, 80}, {80, 50}, {20, 80}, {50, 80}, {20, 20}, {20, 50}};
    }

    void rotationFollowsThePointerOnAMirroredView()
    {
        QFETCH(int, kind);
        QFETCH(QPointF, handle);
        QFETCH(Points, expected);
        ShapeFixture f;
        f.view.setMirrored(true);
        const DeformationParams params = f.params(kind);
        DeformationController controller(&f.view, f.context.vao(), &params, true);
        // The pointer goes a quarter turn round the centre on the canvas, which on the screen is the other way round.
        const QPointF from = f.widget(handle), to = f.widget({80, 80});
        // Confirms that the view really is mirrored: x 80 lies left of x 20 on the widget. The
        // handle and its goal share a canvas column, so their widget x is the same up to the slack
        // of one pixel.
        QVERIFY(from.x() < to.x() + 1 && from.x() < f.widget({20, 20}).x());
        controller.press(float(from.x()), float(from.y()));
        controller.move(float(to.x()), float(to.y()));
        controller.release();
        COMPARE_POINTS(pointsOf(controller.points()), expected);
    }

    void dragAlongAnAxisOfNoLengthMovesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Points>("shape");
        QTest::addColumn<QPointF>("handle");
        // The diagonal from corner 2 to corner 0; both axes of the image; both axes of an edge.
        QTest::newRow("standard") << 0 << Points{{50, 50}, {80, 20}, {50, 50}, {20, 80}} << QPointF(50, 50);
        // All four edge middles lie on (50, 50), so the lines between opposite middles have no
        // length, while the corners still form the square.
        QTest::newRow("free") << 1
                              << Points{{20, 20}, {50, 50}, {80, 20}, {50, 50}, {80, 80}, {50, 50}, {20, 80}, {50, 50}}
                              << QPointF(20, 20);
        // Corners 4 and 6 coincide, so the bottom edge has no length, and middles 1 and 5
        // coincide, so the line between them has none either.
        QTest::newRow("distortion") << 2 << Points{{20, 20}, {50, 20}, {80, 20}, {80, 50},
                                                   {50, 80}, {50, 20}, {50, 80}, {20, 50}}
                                    << QPointF(50, 20);
    }

    void dragAlongAnAxisOfNoLengthMovesNothing()
    {
        QFETCH(int, kind);
        QFETCH(Points, shape);
        QFETCH(QPointF, handle);
        ShapeFixture f;
        const DeformationParams params = f.params(kind);
        DeformationController controller(&f.view, f.context.vao(), &params, true);
        controller.setPoints(messagesOf(shape));
        const QPointF start = f.widget(handle);
        controller.press(float(start.x()), float(start.y()));
        // Far above the threshold, so the gesture itself is accepted. Projecting it on an axis of
        // length 0 would divide by zero, and difference() would report the resulting NaN.
        controller.move(float(start.x() + 12), float(start.y() - 9));
        controller.release();
        COMPARE_POINTS(pointsOf(controller.points()), shape);
    }

    void edgeHandlesFollowTheCornersWhenDrawn()
    {
        RenderFixture f(1);
        Points points = pointsOf(f.controller->points());
        // The top edge moved: the shape stays a parallelogram, whose edges' middles are plain to see.
        points[0] += QPointF(-4, -6);
        // Only the corners are changed, so the list still has the old middle (24, 6) until render
        // works the middles out again.
        points[2] += QPointF(-4, -6);
        f.controller->setPoints(messagesOf(points));
        f.render();
        const Points now = pointsOf(f.controller->points());
        // The corners are now (4, 0), (36, 0), (40, 30) and (8, 30). The middle of the top edge is
        // (20, 0) and that of the right edge (38, 15).
        COMPARE_POINTS((Points{now[1], now[3], now[5], now[7]}), (Points{{20, 0}, {38, 15}, {24, 30}, {6, 15}}));
    }

    void quarterTurnDrawsTheImageAtTheSmallestScaleHint()
    {
        ShapeFixture f;
        std::unique_ptr<ImgDeformation> deformation = f.kind(0);
        std::unique_ptr<LayerCanvas> target = f.makeCanvas();
        RenderTarget source(100, 100);
        deformation->render(100, 100, target->target(), &source);
        // The reference value of the unturned square, so the drop below comes from the rotation
        // alone.
        QCOMPARE(deformation->scaleHint(), 1.0f);

        const QPointF handle = f.widget({80, 20});
        deformation->press(float(handle.x()), float(handle.y()));
        deformation->drag(float(handle.x()), float(handle.y() + 60));
        deformation->release();
        deformation->render(100, 100, target->target(), &source);
        // The turn leaves the sides at their length of 60, yet the hint falls from 1 to 0.05. This
        // pins that value for a quarter turn.
        QCOMPARE(deformation->scaleHint(), 0.05f);
    }

    void handlesAreDrawnOnTheirPoints()
    {
        ShapeFixture f;
        const DeformationParams params = f.params(1);
        DeformationController controller(&f.view, f.context.vao(), &params, true);
        const QPointF corner = f.widget({80, 20});
        // Released only after drawing, because a handle has to be held to appear tinted.
        controller.press(float(corner.x()), float(corner.y()));
        controller.move(float(corner.x() - 10), float(corner.y() + 40));

        // The picture turned under its handles, on a grey screen.
        const int width = int(f.view.widgetWidth()), height = int(f.view.widgetHeight());
        LayerCanvas screen(&f.view, f.context.vao(), std::make_unique<RenderTarget>(width, height),
                           DabBuffers::instance());
        std::unique_ptr<LayerCanvas> source = f.makeCanvas(), deformed = f.makeCanvas();
        writeImage(*source, shapesPicture(100, 100));
        controller.render(100, 100, deformed->target(), source->target());
        paintRect(screen, screen.rect(), 0xFF808080);
        {
            // The block ends both scopes before the gesture is released and the screen is read
            // back.
            const TargetScope scope(*screen.target());
            BlendScope blend;
            BlitProgram &blit = ProgramManager::instance()->blit;
            blit.bind(f.context.vao());
            // The quad's corners go through the view's mapping, the same one that places the
            // handles, so the picture lies exactly beneath them.
            blit.setMvpMatrix(CanvasView::projectionForSize(width, height))
                .setSrcImage(deformed->target()->texture())
                .setOpacity(1)
                .setBlitType(BlitProgram::Copy)
                .setInPosition(CanvasView::quadFromCorners(
                    float(f.widget({0, 0}).x()), float(f.widget({0, 0}).y()), float(f.widget({0, 100}).x()),
                    float(f.widget({0, 100}).y()), float(f.widget({100, 0}).x()), float(f.widget({100, 0}).y()),
                    float(f.widget({100, 100}).x()), float(f.widget({100, 100}).y())))
                .setInTexcoord(CanvasView::defaultTexCoords())
                .setNeedAA(false);
            drawQuadAndRelease(blit);
            // Drawn after the picture, since the handles have to lie on top of it.
            controller.drawHandles();
        }
        controller.release();
        const QImage image = premultipliedImage(screen);
        image.save(TestEnvironment::artifactPath("deformation-handles.png"));

        // White discs on every control point, and the grey screen far from them.
        // The pressed one is tinted.
        for (const DeformPoint &point : controller.points()) {
            // Skips the pressed corner by address, which relies on points() giving the same
            // storage at each call.
            if (&point == &controller.points()[2])
                continue;
            const QPoint centre = f.widget({point.x, point.y}).toPoint();
            int white = 0;
            // Counts nearly white pixels in a square of 13 by 13 round the point. More than 20 out
            // of 169 leaves room for smooth edges and for rounding the centre to a whole pixel,
            // and the grey of 128 does not count.
            for (int y = -6; y <= 6; ++y) {
                for (int x = -6; x <= 6; ++x)
                    white += qGray(image.pixel(centre + QPoint(x, y))) > 240;
            }
            QVERIFY2(white > 20, qPrintable(QString("(%1, %2)").arg(point.x).arg(point.y)));
        }
        QCOMPARE(image.pixel(5, 5), 0xFF808080);
    }

    void withoutHandlesNothingIsDrawnAndOnlyAnExactPressGrabs()
    {
        ShapeFixture f;
        const DeformationParams params = f.params(3);
        DeformationController controller(&f.view, f.context.vao(), &params, false);
        LayerCanvas screen(&f.view, f.context.vao(), std::make_unique<RenderTarget>(200, 200), DabBuffers::instance());
        {
            const TargetScope scope(*screen.target());
            controller.drawHandles();
        }
        QVERIFY(isTransparent(premultipliedImage(screen)));

        // Just off a point the whole shape moves.
        const QPointF point = f.widget({40, 40});
        // Half a pixel off is already a miss without handles. The move then runs from 0.5 to 10.5,
        // so the shape shifts by exactly 10.
        controller.press(float(point.x() + 0.5), float(point.y()));
        controller.move(float(point.x() + 10.5), float(point.y()));
        controller.release();
        COMPARE_POINTS(pointsOf(controller.points()), shifted(squarePoints(3), {10, 0}));
    }
};

// The test class has Q_OBJECT in a source file, so its moc output has to be included below, after
// the class definition.
MORVATELLE_TEST_MAIN(DeformationTest)
#include "tst_deformation.moc"
