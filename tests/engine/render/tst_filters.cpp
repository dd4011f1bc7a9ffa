/*
 * Runs picture filters on a layer's canvas and checks the pixels that come back. A test draws a
 * small known picture, filtered() writes it to the layer, run() turns a list of floats into the
 * call the filter type needs, and the layer is read back as a premultiplied image. One layer, one
 * scratch canvas and one copy canvas are shared by the tests, so a test has to write its picture
 * before it runs a filter. Table-driven tests build their rows with row(), after
 * addFilterColumns() has declared the columns. cleanup() then checks the GL state that is left
 * behind.
 */
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/FilterRunner.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/GlStateCheck.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr int Width = 203;
constexpr int Height = 150;
constexpr QRgb Black = 0xFF000000;
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Grey = 0xFF808080;

using Values = QVector<float>;

/// A premultiplied colour with a patch of another.
QImage patch(QRgb ground, QRect rect = {}, QRgb color = 0)
{
    // setPixel() stores the value unchanged in this format, so callers must pass colours already
    // premultiplied, with no channel above the alpha. The default rect is null and contains no
    // point, which makes patch(ground) a plain colour.
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, rect.contains(x, y) ? color : ground);
    }
    return image;
}

} // namespace

class TestFilters : public QObject
{
    Q_OBJECT

    CanvasFixture m_fixture{Width, Height};
    // The runner, the layer and the canvases are built from m_fixture, so it has to stay declared
    // above them: members are constructed in declaration order and destroyed in reverse.
    FilterRunner m_runner{&m_fixture.view, m_fixture.context.vao()};
    std::unique_ptr<Layer> m_layer = m_fixture.makeLayer();
    // Used by bloom() alone: it is filled from the layer before the filter runs, and holds the
    // result when the glow is not written into the layer.
    std::unique_ptr<LayerCanvas> m_copy = m_fixture.makeCanvas();
    std::unique_ptr<LayerCanvas> m_scratch = m_fixture.makeCanvas();

    // With intoLayer the glow ends up in the layer; without it the layer keeps its pixels and the
    // glow is left in m_copy. The copy is refreshed on each call because the previous one may have
    // left a result in it.
    void bloom(float lighten, int spread, bool intoLayer)
    {
        FilterAction::BloomParams params;
        params.set_lighten(lighten);
        params.set_spreadten(spread);
        m_copy->copyFrom(*m_layer->canvas()->target());
        m_runner.bloom(m_layer.get(), m_copy.get(), m_scratch.get(), params, intoLayer);
    }

    /// The values are the fields of the filter's parameter message, in their order.
    void run(int type, const Values &v)
    {
        LayerCanvas *target = m_layer->canvas();
        LayerCanvas *scratch = m_scratch.get();
        FilterAction::SimpleParams simple;
        // This line runs for each type, including those called with an empty list. value(0) then
        // yields 0, where v[0] would read out of bounds.
        simple.set_strength(v.value(0));
        // A type without a case leaves the picture as it was and reports nothing, so a new filter
        // needs a case here before its rows test anything.
        switch (type) {
        case FilterAction::ColorElements: {
            FilterAction::ColorElementsParams params;
            params.set_hue(v[0]);
            params.set_brightness(v[1]);
            params.set_saturation(v[2]);
            params.set_contrast(v[3]);
            return m_runner.colorElements(target, scratch, params);
        }
        case FilterAction::GAUSSIAN_BLUR: {
            FilterAction::GaussianBlurParams params;
            params.set_blurstep(int(v[0]));
            params.set_blursize(int(v[1]));
            return m_runner.gaussianBlur(target, scratch, params);
        }
        case FilterAction::Grid: {
            FilterAction::GridParams params;
            params.set_getline(v[0]);
            params.set_edgew(v[1]);
            params.set_griddist(v[2]);
            params.set_colorgrid(v[3]);
            return m_runner.grid(target, scratch, params);
        }
        case FilterAction::Grain: {
            FilterAction::GrainParams params;
            params.set_strength(v[0]);
            return m_runner.grain(target, scratch, params);
        }
        // The list holds the spread first and the lighten value second, while bloom() takes them
        // the other way round.
        case FilterAction::Bloom:
            return bloom(v[1], int(v[0]), true);
        case FilterAction::MOSAIC:
            return m_runner.mosaic(target, scratch, v[0]);
        case FilterAction::OPPOSITION:
            return m_runner.opposition(target, scratch);
        case FilterAction::SHARPEN:
            return m_runner.sharpen(target, scratch, v[0]);
        case FilterAction::BRIGHT_TO_TRANS:
            return m_runner.brightToTrans(target, scratch);
        case FilterAction::DISPERSION:
            return m_runner.dispersion(target, scratch, v[0], 0.5, 0.5, Width, Height);
        case FilterAction::OIL:
            return m_runner.oil(target, scratch, simple, Width, Height);
        case FilterAction::EMBOSS:
            return m_runner.emboss(target, scratch, simple, Width, Height);
        }
    }

    // Rewrites the whole layer first, so results do not depend on earlier calls and two calls can
    // be compared within one expression. The fixed output format lets tests compare raw
    // premultiplied pixels.
    QImage filtered(const QImage &image, int type, const Values &values = {})
    {
        writeImage(*m_layer->canvas(), image);
        run(type, values);
        return premultipliedImage(*m_layer->canvas()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // The running number keeps tags distinct when a filter has several rows. The row is returned
    // with type and values filled in, so a caller streams only the further columns, in the order
    // they were added.
    static QTestData &row(int type, const Values &values)
    {
        static int number = 0;
        return QTest::addRow("%d %s", ++number, FilterAction::FilterType_Name(type).c_str()) << type << values;
    }

    static void addFilterColumns()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Values>("values");
    }

private slots:
    // QtTest calls this after each test function and each data row, so a state fault is reported
    // against the case that caused it.
    void cleanup() { QCOMPARE(glStateFaults({m_layer->textureId(), m_scratch->texture()}), QStringList()); }

    void gaussianWeights()
    {
        QCOMPARE(FilterRunner::gaussianWeights(0), std::vector<float>{1});
        // Entry 0 is the centre weight and entry 1 applies to both sides, so the sum is 0.348959 +
        // 2 * 0.325521, or 1 within rounding, and a blur keeps the overall brightness.
        QCOMPARE(FilterRunner::gaussianWeights(1)[0], 0.348959f);
        QCOMPARE(FilterRunner::gaussianWeights(1)[1], 0.325521f);
        QCOMPARE(FilterRunner::gaussianWeights(12)[0], 0.19947114f);
        // A huge size must not allocate a huge table: the list stops at the centre and 32 side
        // weights.
        QCOMPARE(int(FilterRunner::gaussianWeights(INT_MAX).size()), 33);
    }

    void neutralParametersChangeNothing_data()
    {
        addFilterColumns();
        row(FilterAction::ColorElements, {0, 0, 1, 1});
        // A hue of 2 pi is a full turn and has to land exactly where 0 does.
        row(FilterAction::ColorElements, {6.2831855f, 0, 1, 1});
        row(FilterAction::GAUSSIAN_BLUR, {0, 1});
        row(FilterAction::GAUSSIAN_BLUR, {3, 0});
        row(FilterAction::GAUSSIAN_BLUR, {-1, 1});
        // Lighten acts as a brightness threshold, and nothing is brighter than 1, so no pixel
        // glows whatever the spread.
        row(FilterAction::Bloom, {5, 1});
        row(FilterAction::MOSAIC, {1});
        for (const int type : {FilterAction::Grain, FilterAction::MOSAIC, FilterAction::SHARPEN,
                               FilterAction::DISPERSION, FilterAction::OIL, FilterAction::EMBOSS})
            row(type, {0});
    }

    void neutralParametersChangeNothing()
    {
        QFETCH(int, type);
        QFETCH(Values, values);
        const QImage image = noisePicture(Width, Height);
        // The tolerance is 0, so even a rounding step in a neutral pass would fail.
        QCOMPARE(largestDifference(filtered(image, type, values), image), 0);
    }

    void wildParametersAreLimited_data()
    {
        addFilterColumns();
        QTest::addColumn<Values>("limited");
        row(FilterAction::GAUSSIAN_BLUR, {2e9f, 1}) << Values{15, 1};
        row(FilterAction::GAUSSIAN_BLUR, {1, 2e9f}) << Values{1, 32};
        row(FilterAction::Bloom, {2e9f, NAN}) << Values{20, 0.6f};
        row(FilterAction::Bloom, {-4, -INFINITY}) << Values{5, 0};
        row(FilterAction::OIL, {INFINITY}) << Values{10};
        row(FilterAction::Grid, {0, INFINITY, 0, 0}) << Values{0, 3, 5, 0};
        row(FilterAction::ColorElements, {NAN, NAN, NAN, INFINITY}) << Values{0, 0, 1, 2};
    }

    void storedValuesBeyondTheDialogsAreRunAsStored_data()
    {
        addFilterColumns();
        // Holds the same parameters pulled into the dialog's range, such as a mosaic of 60 for a
        // stored 90. If the runner limited its input to that range, both pictures would be equal
        // and the test would fail.
        QTest::addColumn<Values>("dialog");
        row(FilterAction::Bloom, {3, 0.3f}) << Values{5, 0.3f};
        row(FilterAction::Bloom, {30, 0.3f}) << Values{20, 0.3f};
        row(FilterAction::Bloom, {5, -0.5f}) << Values{5, 0};
        row(FilterAction::GAUSSIAN_BLUR, {20, 1}) << Values{15, 1};
        row(FilterAction::MOSAIC, {90}) << Values{60};
        row(FilterAction::SHARPEN, {5}) << Values{3};
        row(FilterAction::Grid, {0, 5, 150, 0}) << Values{0, 3, 100, 0};
        row(FilterAction::Grid, {0, 1, 2, 0}) << Values{0, 1, 5, 0};
        row(FilterAction::ColorElements, {0, 0, 1, 3}) << Values{0, 0, 1, 2};
        row(FilterAction::ColorElements, {0, 0, 3, 1}) << Values{0, 0, 2, 1};
        row(FilterAction::Grain, {90}) << Values{60};
        row(FilterAction::DISPERSION, {40}) << Values{20};
        row(FilterAction::OIL, {14}) << Values{10};
        row(FilterAction::EMBOSS, {5}) << Values{3};
    }

    void storedValuesBeyondTheDialogsAreRunAsStored()
    {
        // The dialogs' ranges bound what a dialog sets; an older or another program's record keeps its values.
        QFETCH(int, type);
        QFETCH(Values, values);
        QFETCH(Values, dialog);
        const QImage image = shapesPicture(Width, Height);
        QVERIFY(largestDifference(filtered(image, type, values), filtered(image, type, dialog)) > 0);
    }

    void aGlowOfFewerPassesThanTheDialogOffersSpreadsLess()
    {
        const QImage image = patch(Black, {90, 60, 20, 20}, White);
        int previous = 0;
        for (const int spread : {1, 3, 4, 5}) {
            const QImage glow = filtered(image, FilterAction::Bloom, {float(spread), 0.6f});
            int reach = 0;
            // Counts the lit columns along row 70, which crosses the white square. The 20 columns
            // of the square count too, so only the growth from one spread to the next matters.
            for (int x = 0; x < Width; ++x)
                reach += qRed(glow.pixel(x, 70)) > 0;
            QVERIFY2(reach > previous, qPrintable(QStringLiteral("%1 passes reach %2").arg(spread).arg(reach)));
            previous = reach;
        }
    }

    void changesOneColour_data()
    {
        addFilterColumns();
        QTest::addColumn<QRgb>("before");
        QTest::addColumn<QRgb>("after");
        // Inverting premultiplied colour subtracts each channel from the alpha, not from 255: 0x80
        // - 0x10 = 0x70, 0x80 - 0x20 = 0x60, 0x80 - 0x70 = 0x10.
        row(FilterAction::OPPOSITION, {}) << 0x80102070u << 0x80706010u;
        row(FilterAction::BRIGHT_TO_TRANS, {}) << White << 0u;
        // The brightness is taken out of the alpha, 0xFF - 0x40 = 0xBF, and black remains.
        row(FilterAction::BRIGHT_TO_TRANS, {}) << 0xFF404040u << 0xBF000000u;
        // A third of a turn moves red to green, green to blue and blue to red.
        row(FilterAction::ColorElements, {float(2 * M_PI / 3), 0, 1, 1}) << 0x80702010u << 0x80107020u;
        // Without saturation pure red becomes its luma, 0.299 * 255 = 76 = 0x4C.
        row(FilterAction::ColorElements, {0, 0, 0, 1}) << 0xFFFF0000u << 0xFF4C4C4Cu;
        // Full brightness gives white at the same alpha, so the premultiplied channels stop at
        // 0x80.
        row(FilterAction::ColorElements, {0, 1, 1, 1}) << 0x80102030u << 0x80808080u;
        row(FilterAction::ColorElements, {0, -0.5, 1, 1}) << 0xFF204060u << 0xFF102030u;
        // Contrast stretches around the middle: 0x60 is 96, and (96 - 127.5) * 2 + 127.5 = 64.5,
        // stored as 0x41. 0x20 would fall below zero and becomes 0.
        row(FilterAction::ColorElements, {0, 0, 1, 2}) << 0xFF2060A0u << 0xFF0041C1u;
        // 0x40 is 0.251 of full brightness. It lies above the threshold 0.2 and is doubled to
        // 0x80, but below the 0.3 of the next row, where it stays unchanged.
        row(FilterAction::Bloom, {5, 0.2f}) << 0xFF404040u << Grey;
        row(FilterAction::Bloom, {5, 0.3f}) << 0xFF404040u << 0xFF404040u;
    }

    void changesOneColour()
    {
        QFETCH(int, type);
        QFETCH(Values, values);
        QFETCH(QRgb, before);
        QFETCH(QRgb, after);
        // One level of difference is allowed for rounding to 8 bits.
        QVERIFY(largestDifference(filtered(patch(before), type, values), patch(after)) <= 1);
    }

    void aBlurPassSpreadsAPixelByItsWeights()
    {
        writeImage(*m_layer->canvas(), patch(0, {50, 50, 1, 1}, White));
        m_runner.gaussianBlur(m_layer->canvas(), m_scratch.get(), 4, 1, true);
        QCOMPARE(pixelAt(*m_layer->canvas(), 50, 50), 0x1F1F1F1Fu); // 0.349 * 0.349, and still white
        // Four pixels away on both axes, the side weight applies twice: 0.3255 * 0.3255 * 255 = 27
        // = 0x1B. Column 49 lies between the samples, which are 4 apart, and gets nothing.
        QCOMPARE(pixelAt(*m_layer->canvas(), 46, 54), 0x1B1B1B1Bu);
        QCOMPARE(pixelAt(*m_layer->canvas(), 49, 50), 0u);
    }

    // One pass with step 2 reaches only every second column, as the single pass above shows with
    // step 4. The full filter has to fill the columns between, so both odd and even ones are
    // checked.
    void aBlurredLineIsNoComb()
    {
        const QImage blurred = filtered(patch(0, {100, 0, 1, Height}, Black), FilterAction::GAUSSIAN_BLUR, {2, 1});
        for (int x = 94; x <= 106; ++x)
            QVERIFY(qAlpha(blurred.pixel(x, 70)) >= 10);
    }

    void aGlowPreviewEqualsTheAppliedGlow()
    {
        const QImage image = patch(Black, {90, 60, 20, 20}, White);
        const QImage applied = filtered(image, FilterAction::Bloom, {5, 0.6f});
        QVERIFY(qRed(applied.pixel(86, 70)) > 30);
        QCOMPARE(applied.pixel(60, 70), Black);

        // The layer holds the applied glow by now, so the picture is written again before the
        // preview run.
        writeImage(*m_layer->canvas(), image);
        bloom(0.6f, 5, false);
        QCOMPARE(largestDifference(premultipliedImage(*m_copy), applied), 0);
        QCOMPARE(largestDifference(premultipliedImage(*m_layer->canvas()), image), 0);
    }

    void mosaicCellsStartAtTheTopLeft()
    {
        // The white area fills half of the cell from (20, 20) to (39, 39), which therefore
        // averages to grey. Height 150 is no multiple of 20, so cells counted from the bottom edge
        // would have borders at 10 and 30 and fail here.
        const QImage cells = filtered(patch(Black, {20, 20, 10, 20}, White), FilterAction::MOSAIC, {20});
        QVERIFY(largestDifference(cells, patch(Black, {20, 20, 20, 20}, Grey)) <= 1);
    }

    void sharpenAndEmbossFollowTheirKernels()
    {
        const QImage dot = patch(Grey, {50, 50, 1, 1}, 0xFF909090);
        const QImage sharp = filtered(dot, FilterAction::SHARPEN, {2});
        // The dot is 16 above its surroundings. Sharpening adds strength times that contrast, 144
        // + 2 * 16 = 176 = 0xB0, and each side neighbour loses a quarter as much, 128 - 2 * 16 / 4
        // = 120 = 0x78.
        QCOMPARE(sharp.pixel(50, 50), 0xFFB0B0B0);
        QCOMPARE(sharp.pixel(49, 50), 0xFF787878);

        const QImage relief = filtered(dot, FilterAction::EMBOSS, {1});
        // The kernel weighs the lower right neighbour 2, the upper one -1 and the lower left one
        // 0. This gives 128 + 32 = 0xA0, 128 - 16 = 0x70 and an unchanged grey.
        QCOMPARE(relief.pixel(49, 49), 0xFFA0A0A0);
        QCOMPARE(relief.pixel(50, 51), 0xFF707070);
        QCOMPARE(relief.pixel(51, 49), Grey);
    }

    void theGridFilterDrawsOutlinesAndAGrid()
    {
        const QImage image = patch(0xFFFF0000, {55, 55, 40, 40}, Black);
        const QImage lines = filtered(image, FilterAction::Grid, {1, 1, 10, 0});
        QCOMPARE(lines.pixel(55, 73), Black);
        // (70, 70) would be a crossing of the 10-pixel grid, so white here shows that the outline
        // mode draws no grid.
        QCOMPARE(lines.pixel(70, 70), White);
        QCOMPARE(filtered(image, FilterAction::Grid, {0, 1, 10, 0}).pixel(13, 20), 0xFF999999);
        const QImage coloured = filtered(image, FilterAction::Grid, {0, 1, 10, 1});
        // With the last value at 1, grid lines take the picture's colour instead of grey. Column
        // 20 is a line and column 21 is not, so the line is one pixel wide.
        QCOMPARE(coloured.pixel(20, 13), 0xFFFF0000);
        QCOMPARE(coloured.pixel(21, 13), White);
    }

    void grainKeepsTheMeanAndRepeats()
    {
        const QImage grainy = filtered(patch(Grey), FilterAction::Grain, {40});
        QVERIFY(qAbs(largestDifference(grainy, patch(Grey)) - 51) <= 1);
        // Smooth scaling to a single pixel averages the picture, which must stay near 128: the
        // grain may not brighten or darken it.
        QVERIFY(qAbs(qRed(grainy.scaled(1, 1, {}, Qt::SmoothTransformation).pixel(0, 0)) - 128) <= 2);
        QCOMPARE(filtered(patch(Grey), FilterAction::Grain, {40}), grainy);
    }

    void dispersionMovesRedOutAndBlueIn()
    {
        // The patch lies right of the middle at x 101.5, so outwards means a larger x. Row 75 is
        // level with the centre, which keeps the shift practically horizontal.
        const QImage spread = filtered(patch(Black, {150, 70, 4, 10}, White), FilterAction::DISPERSION, {20});
        QCOMPARE(spread.pixel(164, 75), 0xFFFF0000);
        QCOMPARE(spread.pixel(152, 75), 0xFF00FF00);
        QCOMPARE(spread.pixel(143, 75), 0xFF0000FF);

        const QImage line = filtered(patch(0, {150, 70, 4, 10}, Black), FilterAction::DISPERSION, {20});
        // A black line on transparency takes away only red where its red part lands, leaving
        // opaque cyan.
        QCOMPARE(line.pixel(164, 75), 0xFF00FFFF);
    }

    void oilRemovesSpecksAndKeepsEdges()
    {
        const QImage halves = patch(Black, {100, 0, Width, Height}, White);
        QImage specked = halves;
        specked.setPixel(30, 30, Grey);
        // The speck differs from its surroundings by 128, and a softened border at x 100 would
        // also exceed 9, so this one limit covers both demands.
        QVERIFY(largestDifference(filtered(specked, FilterAction::OIL, {3}), halves) <= 9);
    }

    /// Also leaves a sheet of all results among the artifacts.
    void resultsStayPremultiplied()
    {
        // Indexed by the filter type's number, so the entries must follow the enum's order, with
        // an empty list for a filter without parameters.
        const Values strong[] = {
            {2, 0.1f, 1.5, 1.3f}, {3, 1}, {0, 1, 10, 1}, {30}, {8, 0.6f}, {9}, {}, {3}, {}, {8}, {6}, {1}};
        QImage sheet(4 * Width, 3 * Height, QImage::Format_RGB32);
        sheet.fill(0xFFDDEEDD);
        for (int type = 0; type < FilterAction::FilterType_ARRAYSIZE; ++type) {
            const QImage result = filtered(shapesPicture(Width, Height), type, strong[type]);
            // Pixels of 4 bytes leave no padding at the end of a line, so the image can be read as
            // one run of Width * Height values.
            const auto *pixels = reinterpret_cast<const QRgb *>(result.constBits());
            QVERIFY(std::all_of(pixels, pixels + Width * Height, [](QRgb pixel) {
                return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) <= qAlpha(pixel);
            }));
            // Four results per row: type 6 goes to column 2, row 1, at (406, 150). The temporary
            // painter ends with the statement and so releases the sheet for the next one and for
            // save().
            QPainter(&sheet).drawImage(type % 4 * Width, type / 4 * Height, result);
        }
        sheet.save(TestEnvironment::artifactPath("filters.png"));
    }

    // Covers both a simple filter and the blur: with a scratch canvas that has nothing to draw
    // into, they must return without touching the target.
    void aScratchWithoutPixelsLeavesTheTargetAlone()
    {
        writeImage(*m_layer->canvas(), patch(Grey, {5, 5, 5, 5}, White));
        const PixelBuffer before = m_layer->canvas()->readPixels();
        LayerCanvas empty(&m_fixture.view, m_fixture.context.vao(), nullptr, nullptr);
        m_runner.opposition(m_layer->canvas(), &empty);
        m_runner.gaussianBlur(m_layer->canvas(), &empty, 3, 1, true);
        QCOMPARE(m_layer->canvas()->readPixels(), before);
    }
};

MORVATELLE_TEST_MAIN(TestFilters)
#include "tst_filters.moc"
