/*
 * Checks the warp that moves a point according to how a set of control points moves from its
 * sources to its targets. The tests lay a grid of sources, derive targets from it by a known map
 * and compare the warped probe points with what that map gives. Shifts and scalings have to come
 * back within a small tolerance, while the control points themselves must land exactly. Sources
 * that lie on one line yield an empty result instead of a point.
 */
#include "engine/render/AffineDeformation.h"
#include "tests/support/TestMain.h"

#include <cmath>

namespace {

using Points = std::vector<DeformPoint>;

/// Sixteen control points on the edges and inside of a 400 x 300 picture at (100, 50), as the warp lays them.
Points controlGrid()
{
    // Laid row by row, so a point's index is row * 4 + column. Index 5 is the inner point at about
    // (233.33, 150) and index 15 the bottom right corner at (500, 350).
    Points points;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            points.push_back({100 + column * 400 / 3.0, 50 + row * 100.0});
    }
    return points;
}

Points mapped(const Points &points, const std::function<DeformPoint(const DeformPoint &)> &map)
{
    Points result;
    for (const DeformPoint &point : points)
        result.push_back(map(point));
    return result;
}

/// Points of a grid over the picture and a little beyond it, none of them a control point.
Points probes()
{
    Points points;
    // Gives 9 rows of 10 points, from (83.25, 37.5) to (506.25, 365.5). The outermost ones lie
    // outside the picture, which ends at (500, 350), so the warp is tested beyond its grid as
    // well.
    for (double y = 37.5; y < 370; y += 41)
        for (double x = 83.25; x < 520; x += 47)
            points.push_back({x, y});
    return points;
}

QString text(const DeformPoint &point)
{
    return QString("(%1, %2)").arg(point.x, 0, 'g', 12).arg(point.y, 0, 'g', 12);
}

} // namespace

// Lets a test data column hold the points and QFETCH read them back. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace and before its first use.
Q_DECLARE_METATYPE(Points)

class TestAffineDeformation : public QObject
{
    Q_OBJECT

private slots:
    void unmovedControlPointsChangeNothing()
    {
        AffineDeformation warp;
        const Points sources = controlGrid();
        for (const DeformPoint &probe : probes()) {
            // With the same points as sources and targets the warp should be the identity. The
            // result is optional, so it is checked before it is read.
            const std::optional<DeformPoint> moved = warp.deform(probe, sources, sources, 1);
            QVERIFY(moved);
            QVERIFY2(std::abs(moved->x - probe.x) < 1e-3 && std::abs(moved->y - probe.y) < 1e-3,
                     qPrintable(text(*moved)));
        }
    }

    void controlPointsGoExactlyToTheirTargets()
    {
        AffineDeformation warp;
        const Points sources = controlGrid();
        Points targets = sources;
        // One inner point and one corner are moved and the other fourteen stay, so the loop covers
        // both kinds.
        targets[5] = {190.5, 170.25};
        targets[15] = {530, 380};
        for (size_t i = 0; i < sources.size(); ++i) {
            // Results come in single precision, and a coordinate such as 233.33... has no exact
            // float. The expected point is therefore reduced before the comparison.
            const DeformPoint target = DeformPoint::reduced(targets[i].x, targets[i].y);
            QCOMPARE(*warp.deform(sources[i], sources, targets, 1), target);
            // Within the tolerance of a control point counts as on it.
            const DeformPoint beside{sources[i].x + 0.000009, sources[i].y - 0.000009};
            QCOMPARE(*warp.deform(beside, sources, targets, 1), target);
        }
    }

    void aShiftOfAllTargetsShiftsEveryPoint()
    {
        AffineDeformation warp;
        const Points sources = controlGrid();
        // The probe (83.25, 37.5), for example, has to arrive at (88.25, 34.5).
        const Points targets = mapped(sources, [](const DeformPoint &p) { return DeformPoint{p.x + 5, p.y - 3}; });
        for (const DeformPoint &probe : probes()) {
            const DeformPoint moved = *warp.deform(probe, sources, targets, 1);
            QVERIFY2(std::abs(moved.x - probe.x - 5) < 1e-3 && std::abs(moved.y - probe.y + 3) < 1e-3,
                     qPrintable(text(probe) + " went to " + text(moved)));
            // On whole pixels the shift is exact.
            QCOMPARE(std::lround(moved.x - probe.x), 5L);
            QCOMPARE(std::lround(moved.y - probe.y), -3L);
        }
    }

    void targetsScaledAboutTheCentreScaleThePointsBetween()
    {
        AffineDeformation warp;
        const Points sources = controlGrid();
        const DeformPoint centre{300, 200};
        const auto scaled = [&](const DeformPoint &p) {
            // Doubles the distance from the centre: the corner (100, 50) goes to 300 + 2 * (100 -
            // 300) = -100 and 200 + 2 * (50 - 200) = -100. Targets may thus have negative
            // coordinates.
            return DeformPoint{centre.x + 2 * (p.x - centre.x), centre.y + 2 * (p.y - centre.y)};
        };
        const Points targets = mapped(sources, scaled);
        for (const DeformPoint &probe : probes()) {
            const DeformPoint moved = *warp.deform(probe, sources, targets, 1);
            const DeformPoint expected = scaled(probe);
            QVERIFY2(std::abs(moved.x - expected.x) < 2e-3 && std::abs(moved.y - expected.y) < 2e-3,
                     qPrintable(text(probe) + " went to " + text(moved)));
        }
    }

    void resultsAreInSinglePrecision()
    {
        AffineDeformation warp;
        const Points sources = controlGrid();
        Points targets = sources;
        // The many decimals make it unlikely that the result fits a float by chance.
        targets[6] = {251.123456789, 133.987654321};
        const DeformPoint moved = *warp.deform({217.3, 121.9}, sources, targets, 1);
        // Going to float and back leaves a double unchanged just when it already held a value that
        // a float can hold.
        QCOMPARE(double(float(moved.x)), moved.x);
        QCOMPARE(double(float(moved.y)), moved.y);
    }

    void sourcesOnOneLineHaveNoFit_data()
    {
        QTest::addColumn<Points>("sources");
        // Points on one line say nothing about how the plane moves across that line, so no single
        // affine map follows from them. The third set does not even give a direction.
        Points row, column, same;
        for (int i = 0; i < 16; ++i) {
            row.push_back({100 + i * 20.0, 50});
            column.push_back({100, 50 + i * 20.0});
            same.push_back({100, 50});
        }
        QTest::newRow("a picture of no height") << row;
        QTest::newRow("a picture of no width") << column;
        QTest::newRow("all in one point") << same;
    }

    void sourcesOnOneLineHaveNoFit()
    {
        QFETCH(Points, sources);
        AffineDeformation warp;
        // The targets are the sources shifted by (10, 30), a plain move that would be easy to
        // follow, so the missing result stems from the layout of the sources.
        const Points targets = mapped(sources, [](const DeformPoint &p) { return DeformPoint{p.x + 10, p.y + 30}; });
        // The probe lies on none of the sources. A point on a control point is sent to that
        // point's target, so it would not show whether a fit exists.
        QVERIFY(!warp.deform({230.5, 170.5}, sources, targets, 1));
        // A warp that has no fit for one grid keeps working for the next.
        const Points grid = controlGrid();
        QVERIFY(warp.deform({230.5, 170.5}, grid, grid, 1));
    }
};

MORVATELLE_TEST_MAIN(TestAffineDeformation)
#include "tst_affinedeformation.moc"
