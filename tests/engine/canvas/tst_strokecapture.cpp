/*
 * Feeds a StrokeCapture with a start, moves and a release, then compares the recorded line with
 * the raw line kept beside it. The recorded points carry pressures throughout, the raw ones just
 * at both ends, and no raw points are kept without the stabiliser.
 */
#include "engine/canvas/StrokeCapture.h"
#include "tests/support/TestMain.h"

namespace {

QVector<float> pressures(const DrawLine &line)
{
    QVector<float> values;
    for (const DrawPoint &point : line.points())
        values << point.pressure();
    return values;
}

} // namespace

class StrokeCaptureTest : public QObject
{
    Q_OBJECT

private slots:
    void rawPointsOfMovesCarryNoPressure_data()
    {
        QTest::addColumn<double>("pressure");
        QTest::addColumn<QVector<float>>("recorded");
        QTest::addColumn<QVector<float>>("raw");
        // Seven values: the start, five moves and the release.
        QTest::newRow("pen") << 70.0 << QVector<float>{70, 70, 70, 70, 70, 70, 70}
                             << QVector<float>{70, 0, 0, 0, 0, 0, 70};
        // A mouse: the first move and the ends have pressures of their own, the raw moves still none.
        QTest::newRow("mouse") << -1.0 << QVector<float>{20, 50, 100, 100, 100, 100, 20}
                               << QVector<float>{20, 0, 0, 0, 0, 0, 20};
    }

    void rawPointsOfMovesCarryNoPressure()
    {
        QFETCH(double, pressure);
        QFETCH(QVector<float>, recorded);
        QFETCH(QVector<float>, raw);
        // The third argument is 2 here and 0 in the test without the stabiliser.
        StrokeCapture capture(DrawLine::NORMAL, 7, 2, {10, 10}, pressure);
        for (int i = 1; i <= 5; ++i)
            capture.move({10.0 + 4 * i, 10.0 + (i % 2)}, pressure);
        capture.release({40, 12}, pressure);
        QCOMPARE(pressures(capture.line()), recorded);
        QCOMPARE(pressures(capture.rawLine()), raw);
        // Raw points keep the positions as they were put in: x is 10, 14, 18, 22, 26 and 30, then
        // 40 from the release.
        for (int i = 0; i < raw.size(); ++i)
            QCOMPARE(capture.rawLine().points(i).x(), i < 6 ? 10.0f + 4 * i : 40.0f);
    }

    void withoutTheStabiliserNoRawPointsAreKept()
    {
        StrokeCapture capture(DrawLine::NORMAL, 7, 0, {10, 10}, 70);
        capture.move({20, 10}, 70);
        capture.release({30, 10}, 70);
        QCOMPARE(capture.rawLine().points_size(), 0);
        // The start, one move and the release.
        QCOMPARE(capture.line().points_size(), 3);
    }
};

MORVATELLE_TEST_MAIN(StrokeCaptureTest)
#include "tst_strokecapture.moc"
