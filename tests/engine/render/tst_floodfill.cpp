/*
 * Checks FloodFill against results the tests work out themselves: hand-computed pixels, a
 * double-precision model of its weighting and edge mixing, and a plain stack-based fill in random
 * mazes. Pixels are held as 32-bit values and converted to a byte buffer and back around a fill.
 * Tests either go through bucket(), which matches the colour under the seed with a tolerance of
 * 10, or build a FloodFill directly to choose the clip or leave the tolerance unset.
 */
#include "engine/render/FloodFill.h"
#include "tests/support/TestMain.h"

#include <QRandomGenerator>

#include <climits>

namespace {

using Pixels = QVector<quint32>;

constexpr quint32 Fill = 0xFF2040C8;
constexpr quint32 Ink = 0xFF000000;

PixelBuffer toBuffer(const Pixels &pixels)
{
    return {reinterpret_cast<const char *>(pixels.data()), pixels.size() * 4};
}

Pixels toPixels(const PixelBuffer &buffer)
{
    const auto *first = reinterpret_cast<const quint32 *>(buffer.constData());
    return {first, first + buffer.size() / 4};
}

/// Fills `dest` as the paint bucket does; without a sample, `dest` is sampled itself.
PixelRect bucket(Pixels &dest, int width, QPoint seed, int version = 3, const Pixels &sample = {})
{
    const int height = dest.size() / width;
    PixelBuffer destBuffer = toBuffer(dest);
    const PixelBuffer allLayers = toBuffer(sample);
    // Without a sample the fill reads the very buffer it paints, so its own paint must not mislead
    // the search. The last argument of fill() says whether the two differ.
    const PixelBuffer &sampleBuffer = sample.isEmpty() ? destBuffer : allLayers;
    FloodFill fill(FloodFill::pixelAt(sampleBuffer, width, seed.x(), seed.y()), Fill, width, height, 0, 0, width,
                   height, version);
    fill.setTolerance(10);
    const PixelRect rect = fill.fill(sampleBuffer, destBuffer, seed.x(), seed.y(), !sample.isEmpty());
    dest = toPixels(destBuffer);
    return rect;
}

/// The colour channel as the fill compares it: weighted by a double quotient of the alpha, truncated.
int weighted(int byte, int alpha)
{
    // At alpha 0 each byte weighs 0, so transparent pixels match whatever their colour bytes hold;
    // at 255 the weight is exactly 1. The quotient is already rounded when it meets the byte.
    const double weight = alpha / 255.0;
    return int(weight * byte);
}

/// The edge colour of `pixel` under `fill`, in the arithmetic recorded fills are replayed with.
quint32 mixed(quint32 pixel, quint32 fill)
{
    // The pixel's own alpha decides how much of it survives. 0x33000A14 under Fill has d = 51 /
    // 255 = 0.2, so its lowest byte becomes 0.2 x 20 + 0.8 x 200 = 164 (A4).
    const double d = (pixel >> 24) / 255.0;
    const double e = 1 - d;
    quint32 result = 0;
    for (int i = 0; i < 3; ++i)
        result |= quint32(int(d * (pixel >> (8 * i) & 0xFF) + e * (fill >> (8 * i) & 0xFF))) << (8 * i);
    return result | quint32(int(e * (fill >> 24) + (pixel >> 24) * d)) << 24;
}

} // namespace

class FloodFillTest : public QObject
{
    Q_OBJECT

private slots:
    void tolerance_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<quint32>("neighbour");
        QTest::addColumn<bool>("passes");
        // The limit of 10 is inclusive. Here alpha differs by 10, while the colour bytes weigh
        // int(10 x 10 / 255) = 0.
        QTest::newRow("alpha at the limit") << 0u << 0x0A0A0A0Au << true;
        QTest::newRow("alpha beyond") << 0u << 0x0B000000u << false;
        QTest::newRow("all colours at the limit") << 0xFF808080u << 0xFF8A768Au << true;
        QTest::newRow("first byte above") << 0xFF808080u << 0xFF80808Bu << false;
        QTest::newRow("second byte below") << 0xFF808080u << 0xFF807580u << false;
        QTest::newRow("third byte above") << 0xFF808080u << 0xFF8B8080u << false;
        // At alpha 128 a byte of 21 weighs 10.54, cut to 10, and passes; 22 weighs 11.04 and
        // fails.
        QTest::newRow("colour weighted by alpha") << 0x80000000u << 0x80000015u << true;
        QTest::newRow("weighted colour beyond") << 0x80000000u << 0x80000016u << false;
    }

    void tolerance()
    {
        QFETCH(quint32, seed);
        QFETCH(quint32, neighbour);
        QFETCH(bool, passes);
        // The third pixel can be reached through the neighbour alone, so its colour tells whether
        // the neighbour matched. The neighbour's own colour would not, since a mismatch is still
        // painted as an edge.
        Pixels pixels{seed, neighbour, seed};
        bucket(pixels, 3, {0, 0});
        QCOMPARE(pixels[0], Fill);
        QCOMPARE(pixels[2], passes ? Fill : seed);
    }

    void weighsEveryByteAndAlphaAsRecordedFillsDo()
    {
        // A seed and a neighbour of the same alpha, one step apart in one colour byte, with no tolerance: they match
        // exactly when their weighted bytes are equal.
        int differences = 0;
        for (int alpha = 0; alpha < 256; ++alpha) {
            for (int byte = 0; byte < 256; ++byte) {
                // One step either way is enough: the weight is at most 1, so adjacent bytes weigh
                // the same or one apart, and a misplaced jump shows up.
                for (const int seedByte : {byte - 1, byte + 1}) {
                    if (seedByte < 0 || seedByte > 255)
                        continue;
                    for (const int shift : {0, 8, 16}) {
                        const quint32 seed = quint32(alpha) << 24 | quint32(seedByte) << shift;
                        const quint32 other = quint32(alpha) << 24 | quint32(byte) << shift;
                        PixelBuffer buffer = toBuffer({seed, other});
                        FloodFill fill(seed, Fill, 2, 1, 0, 0, 2, 1, 1);
                        fill.fill(buffer, buffer, 0, 0, false);
                        const bool passes = weighted(byte, alpha) == weighted(seedByte, alpha);
                        // A mismatch is mixed as an edge but cannot come out as Fill: alpha 0
                        // matches regardless, alphas 1 to 254 mix to less than 255, and an opaque
                        // edge keeps its colour.
                        if (passes != (toPixels(buffer)[1] == Fill))
                            QFAIL(qPrintable(
                                QStringLiteral("byte %1 next to %2 at alpha %3").arg(byte).arg(seedByte).arg(alpha)));
                    }
                }
                differences += weighted(byte, alpha) != byte * alpha / 255;
            }
        }
        // Where the double product falls just short of a whole number, the byte is weighted one lower than the
        // integer product would have it.
        QCOMPARE(weighted(85, 147), 48);
        QCOMPARE(differences, 12);
    }

    void mixesEveryEdgeAsRecordedFillsDo()
    {
        // The seed is opaque black and nothing else matches it, so the second pixel is always an edge.
        for (int alpha = 0; alpha < 255; ++alpha) {
            // Alpha stops at 254 because an opaque pixel of byte 0 would equal the seed and be
            // filled, not mixed.
            for (int byte = 0; byte < 256; ++byte) {
                const quint32 edge = quint32(alpha) << 24 | quint32(byte) * 0x010101u;
                const quint32 fillColor =
                    0xFF000000u | quint32((byte + alpha) & 0xFF) << 16 | quint32(255 - byte) << 8 | quint32(byte);
                PixelBuffer buffer = toBuffer({0xFF000000u, edge});
                FloodFill fill(0xFF000000u, fillColor, 2, 1, 0, 0, 2, 1, 1);
                fill.fill(buffer, buffer, 0, 0, false);
                if (toPixels(buffer)[1] != mixed(edge, fillColor))
                    QFAIL(qPrintable(QStringLiteral("byte %1 at alpha %2").arg(byte).arg(alpha)));
            }
        }
        // Two equal bytes can mix to one less.
        QCOMPARE(mixed(0x05030303, 0xFF030303) & 0xFF, 2u);
    }

    // With a separate sample the version decides how an edge is painted: 1 mixes the layer's
    // pixel, 2 mixes the sample's, 3 paints it solid. Without one, 1 and 3 agree.
    void edge_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("allLayers");
        QTest::addColumn<quint32>("expected");
        // The layer's edge pixel is a fifth opaque, the picture's three fifths.
        const quint32 fromLayer = 0xD61935A4;
        QTest::newRow("1") << 1 << false << fromLayer;
        QTest::newRow("1, all layers") << 1 << true << fromLayer;
        // Here d = 153 / 255 = 0.6: the red byte is 0.6 x 100 + 0.4 x 32 = 72.8, cut to 72 (48),
        // and alpha 102 + 91.8, cut to 193 (C1).
        QTest::newRow("2, all layers") << 2 << true << 0xC1481950u;
        QTest::newRow("3") << 3 << false << fromLayer;
        QTest::newRow("3, all layers") << 3 << true << Fill;
    }

    void edge()
    {
        QFETCH(int, version);
        QFETCH(bool, allLayers);
        QFETCH(quint32, expected);
        // The centre borders filled pixels on all four sides and still is mixed only once.
        Pixels layer(9, 0);
        layer[4] = 0x33000A14;
        Pixels picture(9, 0);
        picture[4] = 0x99640000;
        bucket(layer, 3, {0, 0}, version, allLayers ? picture : Pixels());
        QCOMPARE(layer[4], expected);
        QCOMPARE(layer.count(Fill), expected == Fill ? 9 : 8);
    }

    void rectangle_data()
    {
        QTest::addColumn<QRect>("hole");
        QTest::addColumn<PixelRect>("expected");
        // The result reaches 3 past the first and last filled pixel, clamped to the picture, with
        // rows counted from the other end. Columns 8 to 10 give 8 - 3 = 5 and 10 + 3 = 13; rows 5
        // to 6 give 30 - 9 = 21 and 30 - 2 = 28.
        QTest::newRow("inside") << QRect(8, 5, 3, 2) << PixelRect{5, 21, 13, 28};
        QTest::newRow("first row and column") << QRect(0, 0, 2, 2) << PixelRect{0, 26, 4, 30};
        QTest::newRow("last row and column") << QRect(19, 29, 1, 1) << PixelRect{16, 0, 20, 4};
    }

    void rectangle()
    {
        QFETCH(QRect, hole);
        QFETCH(PixelRect, expected);
        Pixels pixels(20 * 30);
        for (int i = 0; i < pixels.size(); ++i)
            pixels[i] = hole.contains(i % 20, i / 20) ? 0 : Ink;
        QCOMPARE(bucket(pixels, 20, hole.topLeft()), expected);
        QCOMPARE(pixels.count(Fill), hole.width() * hole.height());
    }

    void everySeedInsideFillsAndNoneOutside()
    {
        // Each axis needs its own bound check: seed (4, 0) would otherwise index pixel 4, the
        // start of the next row. The int limits would overflow y x width.
        for (const int y : {INT_MIN, -1, 0, 1, 2, 3, INT_MAX}) {
            for (const int x : {INT_MIN, -1, 0, 1, 2, 3, 4, INT_MAX}) {
                const bool inside = x >= 0 && x < 4 && y >= 0 && y < 3;
                Pixels pixels(4 * 3, 0);
                QCOMPARE(bucket(pixels, 4, {x, y}), inside ? PixelRect::ofSize(4, 3) : PixelRect{});
                QCOMPARE(pixels, Pixels(4 * 3, inside ? Fill : 0));
            }
        }
    }

    void staysInsideTheClipAndTheBuffer()
    {
        PixelBuffer buffer = toBuffer(Pixels(4 * 3, 0));
        QCOMPARE(FloodFill(0, Fill, 4, 4, 0, 0, 4, 4, 3).fill(buffer, buffer, 0, 0, false), PixelRect{});
        // The clip runs from (1, -5) up to but excluding (99, 2), which leaves columns 1 to 3 of
        // rows 0 and 1. A seed at (0, 0) lies outside it.
        QCOMPARE(FloodFill(0, Fill, 4, 3, 1, -5, 99, 2, 3).fill(buffer, buffer, 0, 0, false), PixelRect{});
        QCOMPARE(FloodFill(0, Fill, 4, 3, 1, -5, 99, 2, 3).fill(buffer, buffer, 1, 0, false), (PixelRect{1, 1, 4, 3}));
        QCOMPARE(toPixels(buffer), (Pixels{0, Fill, Fill, Fill, 0, Fill, Fill, Fill, 0, 0, 0, 0}));
    }

    void agreesWithAPixelByPixelFillInMazes()
    {
        constexpr int width = 37;
        constexpr int height = 29;
        QRandomGenerator random(1);
        for (int round = 0; round < 50; ++round) {
            Pixels maze(width * height);
            for (quint32 &pixel : maze)
                pixel = random.bounded(100) < 35 ? Ink : 0;
            const QPoint seed(random.bounded(width), random.bounded(height));

            // With a solid edge, exactly the connected pixels and their four neighbours are painted.
            Pixels expected(maze.size(), 0);
            QVector<QPoint> open{seed};
            while (!open.isEmpty()) {
                const QPoint p = open.takeLast();
                const int index = p.y() * width + p.x();
                // A point may be pushed more than once, so bounds and earlier visits are checked
                // on taking it off, bounds first because the index is meaningless outside.
                if (!QRect(0, 0, width, height).contains(p) || expected[index])
                    continue;
                // Painting comes before the colour test, so a wall is coloured as an edge but not
                // walked through. A seed on ink fills the connected ink.
                expected[index] = Fill;
                if (maze[index] == maze[seed.y() * width + seed.x()])
                    open << p + QPoint(1, 0) << p - QPoint(1, 0) << p + QPoint(0, 1) << p - QPoint(0, 1);
            }

            Pixels layer(maze.size(), 0);
            bucket(layer, width, seed, 3, maze);
            QCOMPARE(layer, expected);
        }
    }
};

MORVATELLE_TEST_MAIN(FloodFillTest)
#include "tst_floodfill.moc"
