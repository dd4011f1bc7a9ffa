/*
 * Renders brushes with the real shader and checks the resulting pixels for shape, softness, colour
 * and texture. dab draws a single dab and returns its raw pixels, while painted sends a stroke
 * through a second step that merges it into an empty canvas, as line does for a straight one.
 * Rules about one dab use the first way, and rules about overlapping dabs use the second. Pictures
 * for shapes and textures are written to a temporary folder before the tests run, and brushes
 * refer to them by file name. Positions are mostly given as offsets from the canvas's centre.
 */
#include "engine/render/GlScopes.h"
#include "engine/render/StrokeBuilder.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr int Size = 96;
constexpr int Centre = Size / 2;

int alphaAt(const QImage &image, int dx, int dy)
{
    return qAlpha(image.pixel(Centre + dx, Centre + dy));
}

// Sums the alpha in units of fully covered pixels, so two half covered pixels count as one.
double coveredArea(const QImage &image)
{
    double area = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            area += qAlpha(image.pixel(x, y)) / 255.0;
    }
    return area;
}

Brush withShape(Brush brush, const char *name)
{
    brush.set_useshape(true);
    brush.set_masktexpath(name);
    return brush;
}

Brush withTexture(Brush brush, const char *name, float scale, int depth)
{
    brush.set_usetex(true);
    brush.set_texpath(name);
    brush.set_texscale(scale);
    brush.set_depth(depth);
    brush.set_contrast(0);
    return brush;
}

} // namespace

class TestDabShader : public QObject
{
    Q_OBJECT

    CanvasFixture m_fixture{Size, Size};
    QTemporaryDir m_images;

    // The default position is the middle of a pixel, half a pixel past the whole coordinate, which
    // makes the dab symmetric around the pixel that alphaAt reads at offset 0.
    QImage dab(const Brush &brush, float x = Centre + 0.5f, float y = Centre + 0.5f)
    {
        StrokeBuilder builder;
        builder.appendPoint(x, y, 100);
        const auto canvas = m_fixture.makeCanvas();
        canvas->drawDabs(builder, brush, m_images.path());
        return premultipliedImage(*canvas).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    /// The stroke as it would be merged into an empty layer.
    QImage painted(const Brush &brush, StrokeBuilder &builder)
    {
        const auto dabs = m_fixture.makeCanvas();
        const auto result = m_fixture.makeCanvas();
        dabs->drawDabs(builder, brush, m_images.path());
        // The preview is set up before the target is bound, and the target is bound just for the
        // merge. The brush goes in a second time because the merge depends on it too.
        m_fixture.view.setupPreview(result->width(), result->height());
        {
            const TargetScope scope(*result->target());
            dabs->drawPreview(0, brush);
        }
        return premultipliedImage(*result);
    }

    QImage line(const Brush &brush)
    {
        StrokeBuilder builder;
        // The stroke starts and ends 20 pixels outside the canvas, so the centre sees an even line
        // and not its ends.
        builder.setStartPoint(-20, Centre + 0.5f, 100);
        builder.addPoint(Size + 20, Centre + 0.5f);
        return painted(brush, builder);
    }

private slots:
    void initTestCase()
    {
        // Black and red above, white and transparent below.
        QImage quarters(128, 128, QImage::Format_ARGB32);
        quarters.fill(Qt::transparent);
        // The temporary painter ends with the statement, so the picture is no longer being painted
        // when it is saved.
        QPainter(&quarters).fillRect(0, 0, 64, 64, Qt::black);
        QPainter(&quarters).fillRect(64, 0, 64, 64, Qt::red);
        QPainter(&quarters).fillRect(0, 64, 64, 64, Qt::white);
        // The name has no suffix from which Qt could tell the format, so the format is given.
        QVERIFY(quarters.save(m_images.filePath("quarters"), "PNG"));

        QImage stripes(4, 4, QImage::Format_RGB32);
        stripes.fill(Qt::white);
        QPainter(&stripes).fillRect(0, 0, 2, 4, QColor(64, 64, 64));
        // Enlarging 4 pixels to 64 makes a dark half and a white half of 32 pixels each. The
        // default scaling does not smooth, so the edge stays sharp.
        QVERIFY(stripes.scaled(64, 64).save(m_images.filePath("stripes"), "PNG"));

        QImage paper =
            noisePicture(128, 128).convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
        QVERIFY(paper.save(m_images.filePath("paper"), "PNG"));
    }

    void aHardDabIsASmoothDisc()
    {
        const QImage disc = dab(plainBrush(60));
        QCOMPARE(alphaAt(disc, 28, 0), 255);
        QVERIFY(alphaAt(disc, 29, 0) > 0 && alphaAt(disc, 29, 0) < 255);
        // The point (22, 22) is about 31.1 pixels from the centre, just outside the radius of 30.
        QCOMPARE(alphaAt(disc, 22, 22), 0);
        // The radius is worked back from the area, r = sqrt(area / pi). The soft rim brings it to
        // about 29.5, a little less than half the width.
        QVERIFY(qAbs(qSqrt(coveredArea(disc) / M_PI) - 29.5) < 0.4);
    }

    void aThinDabKeepsItsWeightBetweenPixels()
    {
        for (const float width : {2.0f, 3.0f, 5.0f}) {
            const double centred = coveredArea(dab(plainBrush(width)));
            // Here the dab is centred on the corner between four pixels, the worst case for a thin
            // one. Its total weight may differ by less than a fifth, or a thin line would seem to
            // pulse along its way.
            const double between = coveredArea(dab(plainBrush(width), Centre, Centre));
            QVERIFY2(qAbs(between / centred - 1) < 0.2, qPrintable(QString("%1 %2").arg(centred).arg(between)));
        }
    }

    void hardnessWidensTheCore()
    {
        Brush brush = plainBrush(80);
        double area = 0;
        for (const float hardness : {0.0f, 0.5f, 0.9f}) {
            brush.set_hardness(hardness);
            const QImage soft = dab(brush);
            // The radius is 40, so full alpha has to reach 0, 20 and 36 pixels from the centre.
            QCOMPARE(alphaAt(soft, int(hardness * 40), 0), 255);
            for (int x = 0; x < 41; ++x)
                QVERIFY(alphaAt(soft, x + 1, 0) <= alphaAt(soft, x, 0) + 1);
            QVERIFY(coveredArea(soft) > area);
            area = coveredArea(soft);
        }
    }

    void flowScalesTheDab()
    {
        Brush brush = plainBrush(40);
        brush.set_color(int(0xFFFF0000));
        brush.set_brushflow(0.4f);
        // A flow of 0.4 gives an alpha of 0.4 * 255 = 102, or 0x66, and the premultiplied red is
        // the same.
        QCOMPARE(dab(brush).pixel(Centre, Centre), 0x66660000u);
    }

    void aTranslucentColourCountsOnce()
    {
        Brush brush = plainBrush(40);
        brush.set_color(int(0x80FF0000));
        // Many dabs overlap at the centre, yet the alpha stays 0x80. If the colour's alpha counted
        // for every dab, two of them would already give 0xC0.
        QCOMPARE(line(brush).pixel(Centre, Centre), 0x80800000u);
    }

    void tipsAreFlatSquareOrWholePixels()
    {
        Brush brush = plainBrush(60);
        brush.set_roundness(0.5);
        QCOMPARE(alphaAt(dab(brush), 0, 27), 255);
        // Half roundness narrows the tip in x to 15 pixels on either side and leaves its height
        // alone, so 16 pixels out is clear.
        QCOMPARE(alphaAt(dab(brush), 16, 0), 0);
        brush.set_square(true);
        // The point (13, 27) lies outside the ellipse, since (13/15)^2 + (27/30)^2 is about 1.56,
        // but inside the rectangle of the square tip.
        QCOMPARE(alphaAt(dab(brush), 13, 27), 255);

        Brush pen = plainBrush(4);
        pen.set_pixelpen(true);
        pen.set_hardness(0);
        // A pixel pen fills 4 * 4 whole pixels although its hardness is 0.
        QCOMPARE(coveredArea(dab(pen)), 16.0);
    }

    void aShapeCutsAndColoursTheDab()
    {
        Brush brush = withShape(plainBrush(60), "quarters");
        brush.set_color(int(0xFF0000FF));
        const auto quarters = [&] {
            const QImage image = dab(brush);
            // The four pixels lie 10 to either side of the centre at 48, one in each quarter of
            // the picture.
            return QVector<QRgb>{image.pixel(38, 38), image.pixel(58, 38), image.pixel(38, 58), image.pixel(58, 58)};
        };
        QCOMPARE(quarters(), (QVector<QRgb>{0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0}));
        brush.set_shapecolor(true);
        QCOMPARE(quarters(), (QVector<QRgb>{0xFF000000, 0xFFFF0000, 0xFFFFFFFF, 0}));
        brush.set_shapecolor(false);
        brush.set_reverseshape(true);
        QCOMPARE(quarters(), (QVector<QRgb>{0, 0, 0, 0xFF0000FF}));
        brush.set_reverseshape(false);
        brush.mutable_rgbtoalpha()->set_value(true);
        QCOMPARE(quarters()[0], 0xFF0000FF);
        // With light turned into transparency, the black quarter still paints in full and the
        // white one vanishes.
        QCOMPARE(quarters()[2], 0u);
    }

    void theTextureStaysOnTheCanvas()
    {
        // A period of 32 pixels, dark first.
        Brush brush = withTexture(plainBrush(80), "stripes", 1 / 16.0f, 20);
        const auto alphas = [&](float x = Centre) {
            const QImage image = dab(brush, x);
            // Both points are fixed on the canvas, whatever the dab's position. Column 40 falls
            // into the dark half of its period (32 to 47) and column 56 into the light one, so
            // moving the dab by 13 must not change them.
            return QPoint(alphaAt(image, -8, 0), alphaAt(image, 8, 0));
        };
        QCOMPARE(alphas(), QPoint(64, 255));
        QCOMPARE(alphas(Centre + 13), QPoint(64, 255));
        brush.set_reversetex(true);
        // Reversed, the dark grey of 64 lets 255 - 64 = 191 through and white lets nothing
        // through.
        QVERIFY((alphas() - QPoint(191, 0)).manhattanLength() <= 1);
        brush.set_reversetex(false);
        brush.set_contrast(100);
        QVERIFY((alphas() - QPoint(0, 255)).manhattanLength() <= 1);
        brush.set_depth(0);
        // At depth 0 the texture has no effect, even with the contrast still at 100.
        QCOMPARE(alphas(), QPoint(255, 255));
    }

    void aHollowStrokeIsATube()
    {
        Brush brush = plainBrush(40);
        brush.set_hollowval(0.25);
        const QImage tube = line(brush);
        QCOMPARE(alphaAt(tube, 0, 0), 0);
        // The wall of the tube begins between 8 and 11 pixels from the middle and is fully opaque
        // at 11 and 18, although the dabs overlap along the line.
        QCOMPARE(alphaAt(tube, 0, 8), 0);
        QCOMPARE(tube.pixel(Centre, Centre + 11), 0xFF000000);
        QCOMPARE(tube.pixel(Centre, Centre - 18), 0xFF000000);
    }

    /// A sheet of strokes among the artifacts, to judge a change to the shader by eye.
    void everyKindOfBrushPaints()
    {
        const auto brush = [](float width, float hardness, float flow = 1) {
            Brush result = plainBrush(width);
            result.set_hardness(hardness);
            result.set_brushflow(flow);
            result.set_smallbrushflow(flow);
            result.set_spacing(0.06f);
            return result;
        };
        std::vector<Brush> brushes{brush(2, 1),
                                   brush(3, 0),
                                   brush(5, 1),
                                   brush(24, 1),
                                   brush(40, 0.6f),
                                   brush(40, 0),
                                   brush(60, 0, 0.03f),
                                   withTexture(brush(30, 0.8f), "paper", 0.3f, 100),
                                   withShape(brush(30, 1, 0.3f), "quarters"),
                                   brush(24, 1),
                                   brush(24, 1),
                                   brush(4, 1)};
        // The special brushes are picked by their position in the list above, so inserting an
        // entry there means shifting these indices.
        brushes[8].set_shapecolor(true);
        brushes[9].set_hollowval(0.35f);
        brushes[10].set_roundness(0.2f);
        brushes[10].set_rotation(40);
        brushes[11].set_pixelpen(true);

        const QSize cell(240, 110);
        m_fixture.view.setup(cell.width(), cell.height(), 500, 500, 0, 0, true);
        QImage sheet(3 * cell.width(), 4 * cell.height(), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        for (int i = 0; i < int(brushes.size()); ++i) {
            StrokeBuilder builder;
            layWave(builder, 1, QRectF(30, 35, 180, 40), 1, 30);
            const QImage stroke = painted(brushes[i], builder);
            QVERIFY(coveredArea(stroke) > 100);
            // Three strokes go into a row: number 7 lands in column 1, row 2, at (240, 220).
            QPainter(&sheet).drawImage(i % 3 * cell.width(), i / 3 * cell.height(), stroke);
        }
        sheet.save(TestEnvironment::artifactPath("dabs.png"));
        // The slots share one fixture, so its view returns to the test size once the sheet is
        // done.
        m_fixture.view.setup(Size, Size, 500, 500, 0, 0, true);
    }
};

MORVATELLE_TEST_MAIN(TestDabShader)
#include "tst_dabshader.moc"
