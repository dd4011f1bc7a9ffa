/*
 * Feeds points, curves and shapes to a StrokeBuilder and compares the samples it lays down with
 * worked values. Most tests set a start point, add segments and read positions or pressures back,
 * with small helpers turning a builder into a plain path. Several expectations depend on the brush
 * version passed in, because old versions keep their own sampling, overshoot and rounding;
 * changing what an old version yields breaks these tests. The random generator that the builder
 * draws from is checked first, on its own and then through the builder.
 */
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/StrokeBuilder.h"
#include "tests/support/TestMain.h"

#include <QLineF>
#include <QPolygonF>

#include <cmath>

namespace {

using Path = QVector<QPointF>;

Path positions(const StrokeBuilder &builder)
{
    Path polygon;
    for (const StrokePoint &point : builder.points())
        polygon << QPointF(point.x, point.y);
    return polygon;
}

StrokeBuilder startedAt(float x, float y, float pressure = 100)
{
    StrokeBuilder builder;
    builder.setStartPoint(x, y, pressure);
    return builder;
}

// Draws one shape in a fresh builder, with the start point as one corner and the given point as
// the opposite one. An empty path means that the shape gave no samples.
Path shape(int lineType, QPointF from, QPointF to, int brushVersion = 8)
{
    StrokeBuilder builder = startedAt(from.x(), from.y());
    builder.addShapePoint(brushVersion, lineType, StrokeBuilder::FinalStage, to.x(), to.y());
    return positions(builder);
}

// Gives 0 for fewer than two points, and does not measure the gap between the last point and the
// first.
double longestStep(const Path &path)
{
    double longest = 0;
    for (int i = 1; i < path.size(); ++i)
        longest = std::max(longest, QLineF(path[i - 1], path[i]).length());
    return longest;
}

} // namespace

class StrokeBuilderTest : public QObject
{
    Q_OBJECT

private slots:
    // These are the values java.util.Random gives for the same seeds. The float comes from the top
    // bits of the same draw: -1155484576 read as unsigned is 3139482720, and divided by 2^32 that
    // is about 0.73097.
    void generatorRepeatsThePublishedSequence()
    {
        RandomGenerator random;
        random.setSeed(0);
        QCOMPARE(random.next(32), -1155484576);
        QCOMPARE(random.next(32), -723955400);
        random.setSeed(0);
        // Compared with == because QCOMPARE allows floats a small relative difference.
        QVERIFY(random.nextFloat() == 0.73096776f);
        random.setSeed(42);
        QCOMPARE(random.next(32), -1170105035);
    }

    void seedIsNotSignExtendedAndTheTextureOffsetComesFirst()
    {
        RandomGenerator reference;
        // This is -5 as an unsigned 32-bit number. Widened with its sign it would be a different
        // seed and give another sequence.
        reference.setSeed(0xFFFFFFFB);
        const float first = reference.nextFloat();

        StrokeBuilder builder;
        // With the flag set the offset takes the first draw, so the next call to the builder
        // already matches the second draw of the reference.
        builder.setSeed(-5, true);
        QCOMPARE(builder.textureOffset(), first);
        QCOMPARE(builder.nextFloat(), reference.nextFloat());

        // Restarting rewinds to the seed, so the first draw comes out again, this time to the
        // caller.
        builder.restart(true);
        QCOMPARE(builder.nextFloat(), first);

        builder.setSeed(-5, false);
        QCOMPARE(builder.textureOffset(), 0.0f);
        QCOMPARE(builder.nextFloat(), first);
    }

    void samplesAreOnePixelApartAcrossSegments()
    {
        StrokeBuilder builder = startedAt(0, 0);
        builder.addPoint(10, 0);
        QCOMPARE(builder.count(), 10);
        QCOMPARE(builder.carry(), 0.0);

        // Half a pixel is too short for a sample and is carried over. The next segment adds 1.75,
        // making 2.25: two samples, the first of them half a pixel into the segment, at x = 11 and
        // 12. Without the carry they would fall at 11.5 and 12.5 or be lost.
        builder.addPoint(10.5f, 0);
        QCOMPARE(builder.count(), 10);
        QCOMPARE(builder.carry(), 0.5);

        builder.addPoint(12.25f, 0);
        QCOMPARE(builder.count(), 12);
        for (int i = 0; i < builder.count(); ++i)
            QCOMPARE(builder.pointAt(i)->x, float(i + 1));
        // An index outside the samples gives null, at either end.
        QVERIFY(!builder.pointAt(12) && !builder.pointAt(-1));

        builder.reset();
        QCOMPARE(builder.count(), 0);
        QCOMPARE(builder.carry(), 0.0);
    }

    void pressureIsInterpolatedAndClampedExceptInATap()
    {
        // Over four pixels the pressure runs from 0 to 100, since -20 and 150 are clamped, giving
        // 25, 50, 75 and 100. The two calls that end where the stroke already is are taps: each
        // adds one sample with its raw pressure, 150 and 170, and the curve's control point plays
        // no part.
        StrokeBuilder builder = startedAt(0, 0, -20);
        builder.addPoint(4, 0, 150);
        builder.addPoint(4, 0, 150);
        builder.addCurve(9, 9, 4, 0, 170, 6);

        QVector<float> pressures;
        for (const StrokePoint &point : builder.points())
            pressures << point.pressure;
        QCOMPARE(pressures, QVector<float>({25, 50, 75, 100, 150, 170}));
    }

    void curvesAreSampledByArcLengthFromVersionTwo()
    {
        for (int version = 0; version <= 6; ++version) {
            StrokeBuilder builder = startedAt(0, 0, 0);
            builder.addCurve(10, 0, 100, 50, 100, version);
            const Path path = positions(builder);
            QCOMPARE(path.size(), 112);

            // The start pressure of 0 and end pressure of 100 let the test recover the parameter t
            // of each sample and work out the exact point of the quadratic curve from it.
            for (int i = 0; i < path.size(); ++i) {
                // The pressure runs from 0 to 100 with the curve's parameter.
                const double t = builder.pointAt(i)->pressure / 100;
                QVERIFY(QLineF(path[i], {20 * t * (1 - t) + 100 * t * t, 50 * t * t}).length() < 1e-3);
                // The last sample is left out, as the end of the curve may come less than a pixel
                // after the one before.
                if (version >= 2 && i > 0 && t < 1)
                    QVERIFY(std::abs(QLineF(path[i - 1], path[i]).length() - 1) < 0.02);
            }
            // The older versions step evenly in t. The curve's speed at its end is about 206, so
            // one of 112 steps covers some 1.8 pixels there, against about 0.2 at the start.
            QCOMPARE(longestStep(path) > 1.5, version < 2);
        }
    }

    void curveStopsAtItsEndFromVersionFive()
    {
        // So slow a start throws the first step far ahead.
        const auto overshooting = [](int version) {
            StrokeBuilder builder = startedAt(0, 0);
            // The control point lies 0.0625 from the start, so the speed there is 0.125 and a step
            // of one pixel asks for t = 8, far past the end at t = 1. Version 4 goes beyond the
            // end; version 5 stops on it and adds it just once.
            builder.addCurve(0.0625f, 0, 50, 0, 100, version);
            return positions(builder);
        };
        QVERIFY(overshooting(4).last().x() > 51);

        const Path bounded = overshooting(5);
        QCOMPARE(bounded.last(), QPointF(50, 0));
        QCOMPARE(bounded.count(QPointF(50, 0)), 1);
    }

    void curveThatStartsAtRestJumpsToItsEndBeforeVersionSix()
    {
        const auto firstSample = [](int version) {
            StrokeBuilder builder = startedAt(0, 0);
            // With the control point on the start the speed there is zero, so no step length can
            // be had from it. The curve is x = 50 * t * t; the 0.02 of version 6 belongs to t =
            // 0.02, one fiftieth of the way, whereas version 5 lands on the end at once.
            builder.addCurve(0, 0, 50, 0, 100, version);
            return builder.pointAt(0)->x;
        };
        QCOMPARE(firstSample(5), 50.0f);
        QCOMPARE(firstSample(6), 0.02f);
    }

    void previewStageOnlyRemembersTheShape()
    {
        StrokeBuilder builder;
        builder.setStartPoint(3, 4, 100, StrokeBuilder::PreviewStage);
        // The preview stage stores the line type and both ends but lays down no samples.
        builder.addShapePoint(8, DrawLine::ELLIPSE, StrokeBuilder::PreviewStage, 30, 40);
        QCOMPARE(builder.count(), 0);
        QCOMPARE(builder.stage(), int(StrokeBuilder::PreviewStage));
        QCOMPARE(builder.lineType(), int(DrawLine::ELLIPSE));
        QCOMPARE(builder.anchor(), QPointF(3, 4));
        QCOMPARE(builder.shapeEnd(), QPointF(30, 40));
    }

    void linesAndRectangles()
    {
        QCOMPARE(shape(DrawLine::LINE, {1, 1}, {1, 3}), Path({{1, 2}, {1, 3}}));
        // The outline sets off along x, takes each corner once and closes on its start, which is
        // why six samples cover the perimeter of 6.
        QCOMPARE(shape(DrawLine::RECTANGLE, {1, 1}, {3, 2}), Path({{2, 1}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {1, 1}}));
        QVERIFY(shape(DrawLine::RECTANGLE, {5, 5}, {5, 5}).isEmpty());
        QVERIFY(shape(DrawLine::ELLIPSE, {5, 5}, {5, 5}).isEmpty());
        // A line type that is not a shape gives no samples, even between distinct points.
        QVERIFY(shape(DrawLine::MIX_COLOR, {5, 5}, {9, 9}).isEmpty());
    }

    void smallEllipseRunsFromTheBottomByWayOfTheRight()
    {
        // One quadrant relative to the centre, with y down, so it begins next to the bottom and
        // climbs to the right. The lambda appends its reflection in reverse order, adds the same
        // half turned by 180 degrees and moves it all to the centre at 5, 3.
        const Path arc({{1, 3}, {2, 3}, {3, 2}, {4, 2}, {5, 1}});
        const auto outline = [](const Path &quadrant) {
            Path half = quadrant;
            for (auto point = quadrant.rbegin(); point != quadrant.rend(); ++point)
                half << QPointF(point->x(), -point->y());
            return Path(QPolygonF(half + QTransform::fromScale(-1, -1).map(QPolygonF(half))).translated(5, 3));
        };
        // The quadrants meet with repeated points on the right and left, and these are part of the
        // expected result. In version 2 the corner 10.9, 6.9 gives the same centre and radii 5 and
        // 3, so fractions are dropped.
        QCOMPARE(shape(DrawLine::ELLIPSE, {0, 0}, {10, 6}, 3), outline(arc + Path({{5, 0}, {5, -1}})));
        QCOMPARE(shape(DrawLine::ELLIPSE, {0, 0}, {10.9, 6.9}, 2), outline(arc + Path({{5, 1}, {5, 0}})));
    }

    void ellipseStaysInItsBox_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("round") << QSizeF(200, 120);
        // With radii of 3000 and 2000 the product of their squares is 3.6e13, far beyond a 32-bit
        // integer.
        QTest::newRow("beyond 32-bit arithmetic") << QSizeF(6000, 4000);
        QTest::newRow("without height") << QSizeF(400, 0);
        QTest::newRow("very flat") << QSizeF(400, 2);
        QTest::newRow("without width") << QSizeF(0, 400);
        QTest::newRow("below a pixel") << QSizeF(0.5, 0.5);
    }

    void ellipseStaysInItsBox()
    {
        QFETCH(QSizeF, size);
        const QRectF box(QPointF(10, 20), size);
        for (const int version : {2, 8}) {
            // Drawn from the bottom right to the top left, so a backward drag has to fill the same
            // box. An empty outline would fail as well, since its bounds lie at the origin, more
            // than 3 pixels from the box.
            const Path outline = shape(DrawLine::ELLIPSE, box.bottomRight(), box.topLeft(), version);
            const QRectF bounds = QPolygonF(outline).boundingRect();
            QVERIFY(QLineF(bounds.topLeft(), box.topLeft()).length() <= 3);
            QVERIFY(QLineF(bounds.bottomRight(), box.bottomRight()).length() <= 3);
            QVERIFY(longestStep(outline) <= 2);
        }
    }

    // An ignored segment must neither add samples nor move the current position. The curve has a
    // valid end at 5, 5 but a bad control point, so it is dropped whole; the last point then still
    // starts from 0, 0 and gives 1 and 2.
    void absurdSegmentsAreIgnored()
    {
        for (const float far : {1e30f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
            StrokeBuilder builder = startedAt(0, 0);
            builder.addPoint(far, 0);
            builder.addCurve(far, 0, 5, 5, 100, 6);
            builder.addShapePoint(8, DrawLine::ELLIPSE, StrokeBuilder::FinalStage, far, far);
            builder.addPoint(2, 0);
            QCOMPARE(positions(builder), Path({{1, 0}, {2, 0}}));
        }
    }
};

MORVATELLE_TEST_MAIN(StrokeBuilderTest)
#include "tst_strokebuilder.moc"
