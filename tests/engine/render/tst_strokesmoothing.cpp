/*
 * Checks the polynomial filter on plain numbers and the smoothing of a stroke's tail on drawn
 * lines. The filter rows hold results that can be worked out by hand. The tail tests smooth a copy
 * of a raw line and look at which points moved, so the raw line stays at hand for comparison.
 */
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/PolynomialFit.h"
#include "engine/render/StrokeSmoothing.h"
#include "tests/support/TestMain.h"

#include <cmath>

namespace {

using Samples = std::vector<double>;

DrawLine makeLine(int count, const std::function<QPointF(int)> &position)
{
    DrawLine line;
    for (int i = 0; i < count; ++i) {
        DrawPoint *point = line.add_points();
        point->set_x(float(position(i).x()));
        point->set_y(float(position(i).y()));
        // Uneven pressures (0, 1, 4, 2, 2, ...), so that smoothing them by mistake would show.
        point->set_pressure(float(i * i % 7));
    }
    return line;
}

DrawLine zigzag(int count)
{
    return makeLine(count, [](int i) { return QPointF(10 * i, i % 2 * 30); });
}

} // namespace

class StrokeSmoothingTest : public QObject
{
    Q_OBJECT

private slots:
    void filter_data()
    {
        QTest::addColumn<Samples>("samples");
        QTest::addColumn<int>("halfWidth");
        QTest::addColumn<int>("degree");
        QTest::addColumn<Samples>("expected");
        // Inner values are means of three: (0 + 6 + 0) / 3 = 2. The last comes from the line
        // fitted through 6, 0, 12, with mean 6 and slope 3, which gives 9 at its end.
        QTest::newRow("line") << Samples{0, 6, 0, 12} << 1 << 1 << Samples{2, 2, 6, 9};
        // A single peak as high as the weights' common divisor, 35, brings the weights out as
        // whole numbers.
        QTest::newRow("published quadratic weights")
            << Samples{0, 0, 35, 0, 0} << 2 << 2 << Samples{-3, 12, 17, 12, -3};
        QTest::newRow("published quartic weights")
            << Samples{0, 0, 0, 231, 0, 0, 0} << 3 << 4 << Samples{5, -30, 75, 131, 75, -30, 5};
        // Near the ends the average runs from the edge to the sample itself: (2 + 4) / 2 = 3 and
        // (10 + 22) / 2 = 16.
        QTest::newRow("averages") << Samples{2, 4, 9, 0, 10, 22} << 2 << 0 << Samples{2, 3, 5, 9, 16, 22};
        QTest::newRow("degree beyond the window") << Samples{1, 7, 2} << 1 << 5 << Samples{1, 7, 2};
        // Settings that allow no fit give as many zeros as there are samples; Samples(3) with
        // round brackets is three zeros.
        QTest::newRow("no window") << Samples{1, 2, 3} << 0 << 1 << Samples(3);
        QTest::newRow("negative degree") << Samples{1, 2, 3} << 1 << -1 << Samples(3);
        QTest::newRow("too few samples") << Samples{1, 2, 3, 4} << 2 << 1 << Samples(4);
    }

    void filter()
    {
        QFETCH(Samples, samples);
        QFETCH(int, halfWidth);
        QFETCH(int, degree);
        QFETCH(Samples, expected);
        const Samples result = PolynomialFit::smooth(samples, halfWidth, degree);
        QCOMPARE(result.size(), expected.size());
        for (size_t i = 0; i < result.size(); ++i)
            QVERIFY2(std::abs(result[i] - expected[i]) < 1e-9, qPrintable(QString("%1: %2").arg(i).arg(result[i])));
    }

    void tail_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("final");
        QTest::addColumn<int>("centre");
        QTest::addColumn<QList<int>>("moved");
        QTest::newRow("off") << 9 << 0 << true << -1 << QList<int>{};
        QTest::newRow("negative") << 9 << -1 << true << -1 << QList<int>{};
        QTest::newRow("too short") << 4 << 2 << true << -1 << QList<int>{};
        QTest::newRow("three points") << 3 << 1 << false << 1 << QList<int>{1};
        QTest::newRow("four points") << 4 << 1 << false << 2 << QList<int>{1, 2};
        // The centre is the newest point with a full half window after it: 12 - 1 - 3 = 8. Only
        // the release also moves the points behind it.
        QTest::newRow("while drawing") << 12 << 3 << false << 8 << QList<int>{8};
        QTest::newRow("at the release") << 12 << 3 << true << 8 << QList<int>{8, 9, 10, 11};
    }

    void tail()
    {
        QFETCH(int, count);
        QFETCH(int, level);
        QFETCH(bool, final);
        const DrawLine raw = zigzag(count);
        DrawLine smoothed = raw;
        QTEST(smoothStrokeTail(final, level, smoothed, raw), "centre");

        QList<int> moved;
        for (int i = 0; i < count; ++i) {
            QCOMPARE(smoothed.points(i).pressure(), raw.points(i).pressure());
            // Comparing y is enough, because the zigzag lies evenly in x.
            if (smoothed.points(i).y() != raw.points(i).y())
                moved << i;
        }
        QTEST(moved, "moved");
    }

    void levelOneAveragesThreeRawPoints()
    {
        const DrawLine raw = zigzag(4);
        DrawLine smoothed = raw;
        smoothStrokeTail(false, 1, smoothed, raw);
        // (0 + 30 + 0) / 3 = 10, and for the next point (30 + 0 + 30) / 3 = 20, still taken from
        // the raw 30 and not from the smoothed 10.
        QCOMPARE(smoothed.points(1).y(), 10.0f);
        QCOMPARE(smoothed.points(2).y(), 20.0f);
    }

    // A fitted polynomial of degree one or more reproduces a line, so only rounding could move a
    // point. Floats near 8000 lie about 0.0005 apart, and the serialized bytes would show a single
    // such step.
    void straightLineFarFromTheOriginStaysAtEveryLevel()
    {
        const DrawLine raw = makeLine(40, [](int i) { return QPointF(8000 + 3 * i, 7000 - 2.5 * i); });
        for (int level = 1; level <= 15; ++level) {
            DrawLine smoothed = raw;
            QCOMPARE(smoothStrokeTail(true, level, smoothed, raw), 39 - level);
            QVERIFY(smoothed.SerializeAsString() == raw.SerializeAsString());
        }
    }
};

MORVATELLE_TEST_MAIN(StrokeSmoothingTest)
#include "tst_strokesmoothing.moc"
