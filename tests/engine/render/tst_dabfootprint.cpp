/*
 * Paints one seeded wave per brush over a prepared ground and compares a digest of the whole
 * canvas with a stored one. A row of the table pairs a brush, built by tuned or jitteryBrush, with
 * its digest. The test lays the ground first, resets the builder and then lays the wave, so brush,
 * seeds, path and drawing order all go into the digest. A change to any of them, or to a single
 * byte of a pixel, fails the row.
 */
#include "engine/render/StrokeBuilder.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/TestMain.h"

#include <QCryptographicHash>

#include <functional>

namespace {

constexpr int Size = 256;

/// A digest of the canvas's bytes, short enough to keep in a table.
QByteArray digestOf(const LayerCanvas &canvas)
{
    // The image needs a name because fromRawData wraps its bytes without copying them, so they
    // must live until the hash is done. The 16 hex digits kept are the first 64 of the digest's
    // 128 bits.
    const QImage image = premultipliedImage(canvas);
    return QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char *>(image.constBits()),
                                                            int(image.sizeInBytes())),
                                    QCryptographicHash::Md5)
        .toHex()
        .left(16);
}

// The change runs after the common values are set, so a row can override them as well as add to
// them.
Brush tuned(float diameter, float hardness, const std::function<void(Brush &)> &change = [](Brush &) {})
{
    Brush brush = plainBrush(diameter);
    brush.set_hardness(hardness);
    brush.set_brushflow(0.7f);
    brush.set_spacing(0.15f);
    brush.set_color(int(0xFF3366CC));
    change(brush);
    return brush;
}

} // namespace

// The table carries brushes through QVariant, for which QTest::addColumn and QFETCH need the type
// declared. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Brush)

/// Drawing a dab touches no pixel outside its footprint and the pixels inside come out as they always have: the
/// digests were taken from strokes painted over a soft, half covered ground, before the dab's geometry and shader
/// were tightened. Every replayed work depends on them.
class TestDabFootprint : public QObject
{
    Q_OBJECT

    CanvasFixture m_fixture{Size, Size};

private slots:
    void strokesKeepTheirPixels_data()
    {
        QTest::addColumn<Brush>("brush");
        QTest::addColumn<QByteArray>("digest");

        QTest::newRow("8 px, hard") << tuned(8, 1) << QByteArray("571a62e0ecd22701");
        QTest::newRow("8 px, half hard, turned at random")
            << tuned(8, 0.5f, [](Brush &b) { b.set_dynamicrot(180); }) << QByteArray("873886bdfb3e63a1");
        QTest::newRow("3 px, soft") << tuned(3, 0) << QByteArray("8dd0521657a9d09a");
        QTest::newRow("32 px, half hard, turned")
            << tuned(32, 0.5f, [](Brush &b) {
                   b.set_rotation(30);
                   b.set_dynamicrot(180);
               })
            << QByteArray("ce649430090cea69");
        QTest::newRow("61 px, soft, flat, along the stroke")
            << tuned(61, 0.1f, [](Brush &b) {
                   b.set_roundness(0.35f);
                   b.set_rotation(20);
                   b.set_rotflowfinger(true);
               })
            << QByteArray("45e349f5db6fbd66");
        QTest::newRow("128 px, half hard") << tuned(128, 0.5f) << QByteArray("ace1c4dc37f739f8");
        QTest::newRow("200 px, nearly hard, flat, turned at random")
            << tuned(200, 0.9f, [](Brush &b) {
                   b.set_roundness(0.6f);
                   b.set_dynamicrot(90);
               })
            << QByteArray("c31478759cc4c310");
        QTest::newRow("40 px, hollow") << tuned(40, 0.8f, [](Brush &b) { b.set_hollowval(0.3f); }) << QByteArray("e49f76f0355d5efb");
        QTest::newRow("24 px, transmitting") << tuned(24, 0.3f, [](Brush &b) { b.set_transmit(true); })
                                             << QByteArray("9a02dd1bb2253112");
        QTest::newRow("30 px, square") << tuned(30, 0.6f, [](Brush &b) { b.set_square(true); }) << QByteArray("6f37362349aa7188");
        QTest::newRow("20 px, jittery") << jitteryBrush(20) << QByteArray("0823ea06789fab5d");
    }

    void strokesKeepTheirPixels()
    {
        QFETCH(Brush, brush);
        QFETCH(QByteArray, digest);

        const auto canvas = m_fixture.makeCanvas();
        // A wide brush with no hardness and a flow of 0.4 leaves partly covered pixels, so the
        // digest also depends on how a dab blends with paint already there, not just on its own
        // colour.
        Brush ground = tuned(90, 0, [](Brush &b) { b.set_brushflow(0.4f); });
        StrokeBuilder builder;
        builder.setSeed(3, false);
        builder.setStartPoint(0, 40, 100);
        builder.addPoint(Size, Size - 60);
        canvas->drawDabs(builder, ground);

        // The same builder goes on to hold the second stroke, so the ground's samples have to go
        // first or they would be painted again with the tested brush.
        builder.reset();
        layWave(builder, 7, QRectF(20, 20, Size - 40, Size - 40), 2, 40);
        canvas->drawDabs(builder, brush);
        QCOMPARE(digestOf(*canvas), digest);
    }
};

MORVATELLE_TEST_MAIN(TestDabFootprint)
#include "tst_dabfootprint.moc"
