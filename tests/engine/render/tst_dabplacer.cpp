/*
 * Checks where DabPlacer puts the dabs of a stroke, how large and how strong they are, and how
 * DabBuffers lays them out for drawing. StrokeBuilder turns pen points into samples and supplies
 * the random numbers; a placer reads both and yields dabs until it has to wait for more samples.
 * The central test compares these dabs with referenceDabs, which works through a finished stroke
 * in one pass. Since both sides draw from equally seeded generators, the number and order of draws
 * count as much as the formulas. The remaining tests cover live drawing, width limits, taps, pixel
 * pens and index order.
 */
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/DabBuffers.h"
#include "engine/render/DabPlacer.h"
#include "engine/render/StrokeBuilder.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/TestMain.h"

#include <QTransform>
#include <QtMath>

namespace {

constexpr int Seed = 20240229;
const QRectF Area(20, 20, 300, 80);

// Places whatever the builder has ready and appends it to dabs. The placer lives for one call, so
// the place reached in the stroke has to be kept by the builder for a later call to carry on
// there.
void placeInto(std::vector<Dab> &dabs, StrokeBuilder &builder, const Brush &brush, float sizeScale = 1)
{
    DabPlacer placer(builder, brush, sizeScale);
    while (const std::optional<Dab> dab = placer.next())
        dabs.push_back(*dab);
}

// Start and end coincide, so the stroke has no length, and finish releases the dab that might
// otherwise wait for a direction. value() throws if the placer yields nothing.
Dab tap(const Brush &brush, float pressure = 100, QPointF at = {50, 50}, float sizeScale = 1)
{
    StrokeBuilder builder;
    builder.setStartPoint(at.x(), at.y(), pressure);
    builder.addPoint(at.x(), at.y(), pressure);
    builder.finish();
    return DabPlacer(builder, brush, sizeScale).next().value();
}

/// The rules written out a second time, for the whole stroke at once and with widths that meet no limit.
std::vector<Dab> referenceDabs(const std::vector<StrokePoint> &samples, const Brush &brush, RandomGenerator &random)
{
    // Turns a draw r into (2r - 1) * range: r = 0.75 with a range of 0.2 gives 0.1. A draw is used
    // up even when the range is 0, which keeps the sequence independent of the brush's jitter
    // settings.
    const auto jitter = [&](double range) { return (2.0 * random.nextFloat() - 1) * range; };
    // This draw comes before the first dab and is made for every version, though just those below
    // 8 use the value. Leaving it out would shift all later draws.
    const float strokeOffset = random.nextFloat();

    std::vector<Dab> dabs;
    double due = 0;
    for (int i = 0; i < int(samples.size()); ++i) {
        // The index of a sample serves as its distance along the stroke. due keeps its fraction:
        // with a size of 24, a spacing of 0.6, full roundness and no jitter it goes 14.4, 28.8, so
        // dabs fall on samples 0, 15 and 29 and the rounding does not add up.
        if (i < due)
            continue;
        const StrokePoint &at = samples[i];
        const auto pressed = [&](double light, double full) { return light + at.pressure / 100.0 * (full - light); };

        Dab dab;
        // From version 8 on, a brush without pressure support takes its full width and makes no
        // draw for the width. In the other case the jitter is a share of the width, while for flow
        // and opacity it is added and the sum is held between 0 and 1.
        dab.size = brush.ver() >= 8 && !brush.supportpressure()
                       ? brush.width()
                       : pressed(brush.smallwidth(), brush.width()) * (1 + jitter(brush.dynamicwidth()));
        dab.flow =
            qBound(0.0, pressed(brush.smallbrushflow(), brush.brushflow()) + jitter(brush.dynamicbrushflow()), 1.0);
        dab.opacity = qBound(0.0, pressed(brush.smallalpha(), brush.alpha()) + jitter(brush.dynamicalpha()), 1.0);

        // A dab looks back to the sample before it. The first has none and borrows the direction
        // from sample 0 to sample 1, so the stroke must have at least two samples.
        const StrokePoint &to = samples[std::max(i, 1)];
        const StrokePoint &from = samples[std::max(i, 1) - 1];
        QTransform place = QTransform::fromTranslate(at.x, at.y);
        place.rotateRadians(qAtan2(to.y - from.y, to.x - from.x));
        // QTransform applies the last call first: a corner is scaled to half the size, turned by
        // the brush's own angle, then by the stroke's direction, and moved to the sample last. The
        // direction is added whatever the brush says, so this reference suits brushes that turn
        // with the stroke.
        place.rotate(brush.rotation() + jitter(brush.dynamicrot())).scale(dab.size / 2, dab.size / 2);
        dab.corners = {place.map(QPointF(-1, -1)), place.map(QPointF(-1, 1)), place.map(QPointF(1, -1)),
                       place.map(QPointF(1, 1))};

        // Below version 8 the whole stroke shares one offset. Later versions draw one per dab, but
        // just when the brush asks for it; otherwise no number is used up.
        dab.textureOffset = brush.ver() < 8 ? strokeOffset : brush.usetexoffset() ? random.nextFloat() : 0;
        const double spacing = qBound(0.0, brush.spacing() + jitter(brush.dynamicspa()), brush.ver() < 2 ? 1.0 : 2.5);
        // The step is at least one sample, so a spacing of 0 puts a dab on every sample instead of
        // standing still.
        due += std::max(1.0, spacing * brush.roundness() * dab.size);
        dabs.push_back(dab);
    }
    return dabs;
}

// Gives the largest deviation in any compared value or corner. Lists of unequal length count as
// infinitely far apart, so they fail every tolerance and no index runs past the shorter one.
double largestDifference(const std::vector<Dab> &a, const std::vector<Dab> &b)
{
    if (a.size() != b.size())
        return qInf();
    double largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        largest = std::max<double>({largest, qAbs(a[i].size - b[i].size), qAbs(a[i].flow - b[i].flow),
                                    qAbs(a[i].opacity - b[i].opacity), qAbs(a[i].textureOffset - b[i].textureOffset)});
        for (int corner = 0; corner < 4; ++corner)
            largest = std::max(largest, (a[i].corners[corner] - b[i].corners[corner]).manhattanLength());
    }
    return largest;
}

} // namespace

class DabPlacerTest : public QObject
{
    Q_OBJECT

private slots:
    void dabsAndDrawsMatchTheReference_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("pressure");
        QTest::addColumn<bool>("textureOffset");
        QTest::addColumn<float>("spacing");
        QTest::newRow("current") << 8 << true << true << 0.6f;
        QTest::newRow("without pressure") << 8 << false << true << 0.6f;
        QTest::newRow("without texture offset") << 8 << true << false << 0.6f;
        // Version 7 ignores the switch: the width still follows the pressure and still costs a
        // draw.
        QTest::newRow("pressure cannot be switched off yet") << 7 << false << true << 0.6f;
        // The spacing lies just below the limit of 2.5, so jitter can push it against the bound.
        // The next row starts above its limit of 1 and is cut down.
        QTest::newRow("spacing up to 2.5") << 2 << true << true << 2.4f;
        QTest::newRow("spacing up to 1") << 1 << true << true << 1.1f;
        QTest::newRow("never closer than a pixel") << 8 << true << true << 0.0f;
    }

    void dabsAndDrawsMatchTheReference()
    {
        QFETCH(int, version);
        QFETCH(bool, pressure);
        QFETCH(bool, textureOffset);
        QFETCH(float, spacing);
        Brush brush = jitteryBrush(24);
        brush.set_ver(version);
        brush.set_supportpressure(pressure);
        brush.set_usetexoffset(textureOffset);
        brush.set_spacing(spacing);

        StrokeBuilder builder;
        layWave(builder, Seed, Area, 2, 30);
        std::vector<Dab> dabs;
        placeInto(dabs, builder, brush);

        RandomGenerator random;
        random.setSeed(Seed);
        // Guards against a comparison of two nearly empty lists, which would prove little.
        QVERIFY(dabs.size() > 10);
        QVERIFY(largestDifference(dabs, referenceDabs(builder.points(), brush, random)) < 1e-4);
        // Equal next numbers show that the placer made exactly as many draws as the reference. An
        // extra or missing draw after the last dab would not show in the dabs themselves.
        QCOMPARE(builder.nextFloat(), random.nextFloat());
    }

    void batchingChangesNothing_data()
    {
        QTest::addColumn<int>("segments");
        QTest::newRow("fast pen") << 12;
        QTest::newRow("slow pen, whose first sample comes alone") << 900;
    }

    void batchingChangesNothing()
    {
        QFETCH(int, segments);
        const Brush brush = jitteryBrush(24);
        StrokeBuilder builder;

        std::vector<Dab> live;
        // The callback places dabs while the stroke is still growing. The second call finds no new
        // samples, so it must neither repeat a dab nor use up a random number.
        layWave(builder, Seed, Area, 2, segments, [&] {
            placeInto(live, builder, brush);
            placeInto(live, builder, brush);
        });
        std::vector<Dab> replayed;
        layWave(builder, Seed, Area, 2, segments);
        placeInto(replayed, builder, brush);

        // Live and replayed dabs have to be equal to the last bit, whereas the separately written
        // reference is allowed some rounding.
        QVERIFY(largestDifference(live, replayed) == 0);
        // Both take the first dab's direction from the second sample, also when the first came alone.
        RandomGenerator random;
        random.setSeed(Seed);
        QVERIFY(largestDifference(live, referenceDabs(builder.points(), brush, random)) < 1e-4);
    }

    void aTurningFirstDabWaitsForTheSecondSample()
    {
        Brush brush = plainBrush(10);
        brush.set_rotflowfinger(true);
        StrokeBuilder builder;
        builder.setStartPoint(50, 50, 100);
        // The single sample lies at (51, 50), not on the start point. A turning brush has no
        // direction yet and so yields nothing.
        builder.addPoint(51, 50);
        QCOMPARE(builder.count(), 1);
        std::vector<Dab> dabs;
        placeInto(dabs, builder, brush);
        QVERIFY(dabs.empty());

        // The second sample lies straight below the first: the first dab is turned by a quarter.
        builder.addPoint(51, 51);
        QCOMPARE(builder.count(), 2);
        placeInto(dabs, builder, brush);
        QVERIFY(!dabs.empty());
        // The corner (-5, -5) turned by 90 degrees becomes (5, -5), which around (51, 50) gives
        // (56, 45). Unturned it would be (46, 45).
        QVERIFY((dabs[0].corners[0] - QPointF(56, 45)).manhattanLength() < 1e-9);

        // A brush that does not turn draws at once.
        StrokeBuilder plain;
        plain.setStartPoint(50, 50, 100);
        plain.addPoint(51.5f, 50);
        dabs.clear();
        placeInto(dabs, plain, plainBrush(10));
        QCOMPARE(int(dabs.size()), 1);
    }

    void aStrokeOfOneSampleGetsItsDabAtTheEnd()
    {
        Brush brush = plainBrush(10);
        brush.set_rotflowfinger(true);
        StrokeBuilder builder;
        builder.setStartPoint(50, 50, 100);
        builder.addPoint(51.5f, 50);
        std::vector<Dab> dabs;
        placeInto(dabs, builder, brush);
        QVERIFY(dabs.empty());
        // After finish no second sample can come, so the waiting dab is released without a turn:
        // its first corner is (51 - 5, 50 - 5).
        builder.finish();
        placeInto(dabs, builder, brush);
        QCOMPARE(int(dabs.size()), 1);
        QCOMPARE(dabs[0].bounds(), (PixelRect{46, 45, 56, 55}));
        QCOMPARE(dabs[0].corners[0], QPointF(46, 45));
    }

    void restartRepeatsTheDabs()
    {
        const Brush brush = jitteryBrush(24);
        StrokeBuilder builder;
        layWave(builder, Seed, Area, 2, 30);
        std::vector<Dab> passes[2];
        for (std::vector<Dab> &dabs : passes) {
            // Restarting has to rewind the random numbers together with the samples, or the second
            // pass would place jittered dabs elsewhere.
            builder.restart(true);
            placeInto(dabs, builder, brush);
        }
        QVERIFY(!passes[0].empty());
        QVERIFY(largestDifference(passes[0], passes[1]) == 0);
    }

    void widthRules_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("minWidth");
        QTest::addColumn<float>("size");
        QTest::addColumn<float>("opacity");
        QTest::newRow("thin stays") << 2 << 2.2f << 0.f << 2.2f << 1.f;
        QTest::newRow("thin is raised") << 3 << 2.2f << 0.f << 2.5f << 1.f;
        // A width of 1.5 is drawn at 2 pixels and pays with opacity: 1.5 / 2 = 0.75. At 0.5 the
        // opacity is 0.5, not 0.25, so the fading does not follow that ratio all the way down.
        QTest::newRow("below two pixels") << 3 << 1.5f << 0.f << 2.f << 0.75f;
        QTest::newRow("below one pixel") << 8 << 0.5f << 0.f << 2.f << 0.5f;
        // The lower limit of 6 enlarges the dab, but the opacity stays at the 0.5 that the brush's
        // own width gave.
        QTest::newRow("lower limit does not undo the fading") << 8 << 0.5f << 6.f << 6.f << 0.5f;
        // The limit of 50 set in the test holds for version 3 and no longer for version 4.
        QTest::newRow("upper limit") << 3 << 80.f << 0.f << 50.f << 1.f;
        QTest::newRow("no upper limit") << 4 << 80.f << 0.f << 80.f << 1.f;
    }

    void widthRules()
    {
        QFETCH(int, version);
        QFETCH(float, width);
        QFETCH(float, minWidth);
        Brush brush = plainBrush(width);
        brush.set_ver(version);
        brush.set_minwidth(minWidth);
        brush.set_maxwidth(50);
        for (const float pressure : {0.f, 100.f}) {
            QTEST(float(tap(brush, pressure).size), "size");
            QTEST(tap(brush, pressure).opacity, "opacity");
            // The limits apply before the scale. A width of 2.2 becomes 2.5 and then 0.625, which
            // times 4 is 2.5 again; scaled first, it would be 0.55 and be raised to a far larger
            // size.
            QTEST(float(tap(brush, pressure, {}, 0.25f).size * 4), "size");
        }
    }

    void lightPressureMayBeGivenAsFractions()
    {
        Brush brush = plainBrush(40);
        brush.set_supportpressure(true);
        brush.set_pressusepercent(true);
        brush.set_smallwidthpercent(0.25f);
        brush.set_smallbrushflowpercent(0.5f);
        // At zero pressure the width is the given fraction of the full one: 0.25 * 40 = 10.
        QCOMPARE(tap(brush, 0).size, 10.0);
        QCOMPARE(tap(brush, 0).flow, 0.5f);
    }

    void tapHasNoDirection()
    {
        Brush brush = plainBrush(10);
        brush.set_rotflowfinger(true);
        QCOMPARE(tap(brush).corners[0], QPointF(45, 45));
        QCOMPARE(tap(brush).bounds(), (PixelRect{45, 45, 55, 55}));
        // Bounds round outwards: a dab from 45.5 to 55.5 covers the pixels from 45 up to 56.
        QCOMPARE(tap(brush, 100, {50.5, 50.5}).bounds(), (PixelRect{45, 45, 56, 56}));
    }

    void pixelPensSnapToTheirGrid()
    {
        Brush byFlag = plainBrush(4);
        byFlag.set_pixelpen(true);
        Brush byId = plainBrush(4);
        byId.set_id("g1SmMcEeTEOlQTTIQkZgvQ");
        // One brush is recognised by its flag, the other by its id alone. With a grid of 4, an x
        // of 5.9 falls into the cell from 4 to 8, and a y of -1.5 goes to the cell from 0 to 4,
        // not to the one above it.
        for (const Brush &brush : {byFlag, byId})
            QCOMPARE(tap(brush, 100, {5.9, -1.5}).bounds(), (PixelRect{4, 0, 8, 4}));
    }

    void absurdWidthKeepsTheBoundsSound()
    {
        // A width of 1e30 is far beyond any integer coordinate. The bounds still have to cover the
        // canvas and keep a positive width, or the dab would count as lying outside.
        QVERIFY(tap(plainBrush(1e30f)).bounds().contains({0, 0, 10000, 10000}));
        QVERIFY(tap(plainBrush(1e30f)).bounds().width() > 0);
    }

    void buffersHoldTwoTrianglesPerDab()
    {
        DabBuffers buffers;
        buffers.append({{QPointF(1, 2), {1, 4}, {3, 2}, {3, 4}}, 2, 0.5f, 1, 0.25f});
        buffers.append({{QPointF(5, 6), {5, 8}, {7, 6}, {7, 8}}, 3, 0.75f, 1, 0.5f});
        using Floats = std::vector<float>;
        QCOMPARE(buffers.dabCount(), 2);
        QCOMPARE(buffers.fanCount(), 0);
        // A corner takes four floats: x, y, flow and half the dab's size, here 2 / 2 = 1 and 3 / 2
        // = 1.5. The texture offsets go into a list of their own, repeated for all four corners.
        QCOMPARE(buffers.vertices, Floats({1, 2, .5,  1,   1, 4, .5,  1,   3, 2, .5,  1,   3, 4, .5,  1,
                                           5, 6, .75, 1.5, 5, 8, .75, 1.5, 7, 6, .75, 1.5, 7, 8, .75, 1.5}));
        QCOMPARE(buffers.texOffsets, Floats({.25, .25, .25, .25, .5, .5, .5, .5}));

        // Through the indices, each dab is the two triangles it always was. The shader takes a corner's side of the
        // square from the two low bits of its index.
        const std::vector<unsigned> &indices = buffers.indicesFor(2);
        // The index list may be longer than asked for, so just the first 12 entries, six per dab,
        // are read.
        QVERIFY(indices.size() >= 12);
        Floats positions;
        Floats sides;
        for (int i = 0; i < 12; ++i) {
            const unsigned vertex = indices[i];
            positions.insert(positions.end(), buffers.vertices.begin() + 4 * vertex,
                             buffers.vertices.begin() + 4 * vertex + 2);
            // Bit 1 tells the side in x and bit 0 the side in y. This works because a dab's
            // vertices begin at a multiple of 4: vertex 5, the second corner of the second dab,
            // gives (0, 1) just as vertex 1 does.
            sides.insert(sides.end(), {float(vertex >> 1 & 1), float(vertex & 1)});
        }
        QCOMPARE(Floats(positions.begin(), positions.begin() + 12), Floats({1, 2, 1, 4, 3, 2, 3, 2, 1, 4, 3, 4}));
        QCOMPARE(Floats(positions.begin() + 12, positions.end()), Floats({5, 6, 5, 8, 7, 6, 7, 6, 5, 8, 7, 8}));
        const Floats corners{0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1};
        QCOMPARE(Floats(sides.begin(), sides.begin() + 12), corners);
        QCOMPARE(Floats(sides.begin() + 12, sides.end()), corners);

        buffers.clear();
        QCOMPARE(buffers.dabCount(), 0);
        // Clearing drops the contents but keeps the memory for the next batch: two dabs of four
        // corners with four floats make 32.
        QVERIFY(buffers.vertices.capacity() >= 32);
    }
};

MORVATELLE_TEST_MAIN(DabPlacerTest)
#include "tst_dabplacer.moc"
