/*
 * Exercises LayerCanvas and Layer on a real OpenGL context: pixel transfers, dirty rectangles,
 * image export, flips, texture draws, blending and merging. A test typically paints known colours
 * into a canvas, runs one operation and compares pixels read back with values worked out by hand.
 * Alongside the pixels it follows the dirty rectangle, which limits some later operations, and the
 * modified flag. init() makes three fresh canvases and sets an unusual viewport; cleanup() then
 * checks that the test left the viewport and the GL state as they should be.
 */
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/render/DrawingPrograms.h"
#include "engine/render/GlScopes.h"
#include "tests/support/CanvasFixture.h"
#include "tests/support/GlStateCheck.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/TestMain.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

constexpr int Width = 100;
constexpr int Height = 50;
constexpr PixelRect Everything = PixelRect::ofSize(Width, Height);
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Blue = 0xFF0000FF;

// The generator starts from a fixed seed, so calls for the same size return the same bytes and a
// test can call this again instead of keeping a copy. No channel exceeds its alpha, which keeps
// each pixel valid as premultiplied colour.
PixelBuffer noise(const PixelRect &rect)
{
    QRandomGenerator random(7);
    PixelBuffer pixels;
    while (pixels.size() < rect.byteCount()) {
        const int alpha = random.bounded(256);
        for (int channel = 0; channel < 3; ++channel)
            pixels += char(random.bounded(alpha + 1));
        pixels += char(alpha);
    }
    return pixels;
}

// The colour is stored as red, green, blue, alpha bytes, so 0x80800000 becomes 80 00 00 80.
// Writing also dirties the rectangle and marks the canvas modified.
void paint(LayerCanvas &canvas, const PixelRect &rect, QRgb premultiplied)
{
    const char pixel[] = {char(qRed(premultiplied)), char(qGreen(premultiplied)), char(qBlue(premultiplied)),
                          char(qAlpha(premultiplied))};
    canvas.writePixels(QByteArray(pixel, 4).repeated(rect.width() * rect.height()), rect);
}

/// `expected` when `actual` is within rounding of it, so that QCOMPARE can show the two.
QString rounded(QRgb actual, QRgb expected)
{
    // One channel off by more than 1 is enough to return the actual colour and fail the
    // comparison; 0x7F800000 still counts as 0x80800000.
    bool close = true;
    for (const int shift : {0, 8, 16, 24})
        close &= qAbs(int(actual >> shift & 0xFF) - int(expected >> shift & 0xFF)) <= 1;
    return QString::number(close ? expected : actual, 16);
}

#define COMPARE_COLOR(actual, expected) QCOMPARE(rounded(actual, expected), QString::number(QRgb(expected), 16))

bool isBlank(const LayerCanvas &canvas)
{
    return canvas.readPixels() == PixelBuffer(canvas.rect().byteCount(), 0);
}

std::array<GLint, 4> viewport()
{
    std::array<GLint, 4> box{};
    currentGl()->glGetIntegerv(GL_VIEWPORT, box.data());
    return box;
}

} // namespace

class LayerCanvasTest : public QObject
{
    Q_OBJECT

    CanvasFixture m_fixture{Width, Height};
    // Declared after the fixture, so the canvases are destroyed before it, while its GL context
    // still exists.
    std::unique_ptr<LayerCanvas> m_canvas;
    std::unique_ptr<LayerCanvas> m_other;
    std::unique_ptr<LayerCanvas> m_scratch;

    DrawParams paramsFor(const PixelRect &region) const
    {
        const QMatrix4x4 matrix = m_fixture.view.viewMatrix();
        const Quad quad = CanvasView::quadFor(region);
        return {matrix, quad, matrix, quad, {Width, Height}, {Width, Height}};
    }

private slots:
    void init()
    {
        m_fixture.view.setup(Width, Height, 800, 600, 0, 0, true);
        m_canvas = m_fixture.makeCanvas();
        m_other = m_fixture.makeCanvas();
        m_scratch = m_fixture.makeCanvas();
        // No canvas here has this viewport, so an operation that sets its own and forgets to
        // restore it is caught in cleanup().
        currentGl()->glViewport(1, 2, 3, 4);
    }

    void cleanup()
    {
        QCOMPARE(glStateFaults({m_canvas->texture(), m_other->texture(), m_scratch->texture()}).join(", "), "");
        QCOMPARE(viewport(), (std::array<GLint, 4>{1, 2, 3, 4}));
    }

    void newTargets()
    {
        QVERIFY(isBlank(*m_canvas));
        QCOMPARE(m_canvas->dirtyRect(), PixelRect{});
        QVERIFY(!m_canvas->isModified());

        QImage image(10, 4, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The image's top row becomes the target's last, 4 - 1 - 0 = 3, and the colour is
        // premultiplied on the way: red 255 x 128 / 255 = 128, giving 0x80800000.
        image.setPixel(2, 0, 0x80FF0000);
        const LayerCanvas fromImage(&m_fixture.view, m_fixture.context.vao(), std::make_unique<RenderTarget>(image),
                                    nullptr);
        QCOMPARE(fromImage.dirtyRect(), (PixelRect{0, 0, 10, 4}));
        QVERIFY(fromImage.isModified());
        QCOMPARE(pixelAt(fromImage, 2, 3), 0x80800000);
    }

    void resizeLosesThePixelsAndCutsTheDirtyRectangle()
    {
        m_canvas->fill(Red);
        m_canvas->resize(Width, Height);
        QCOMPARE(pixelAt(*m_canvas, 5, 5), Red);

        // Resizing to the same size above kept the pixels. A real change drops them, and the dirty
        // rectangle is cut to the overlap: the new rows 50 to 69 are not added.
        m_canvas->resize(30, 70);
        QVERIFY(isBlank(*m_canvas));
        QCOMPARE(m_canvas->dirtyRect(), (PixelRect{0, 0, 30, Height}));
        QVERIFY(m_canvas->isModified());
    }

    void clearing()
    {
        m_canvas->fill(0x80FF0000);
        COMPARE_COLOR(pixelAt(*m_canvas, 99, 49), 0x80800000);
        // clearDirty() wipes these 10 x 10 pixels, 400 bytes, and leaves the rest. Each remaining
        // pixel holds 0x80 twice, in red and alpha, hence 2 x (5000 - 100).
        m_canvas->setDirty({10, 5, 20, 15}, false);
        m_canvas->clearDirty();
        QCOMPARE(m_canvas->dirtyRect(), PixelRect{});
        QCOMPARE(m_canvas->readPixels(PixelRect{10, 5, 20, 15}), PixelBuffer(400, 0));
        QCOMPARE(m_canvas->readPixels().count('\x80'), 2 * (Width * Height - 100));

        m_canvas->fill(Red);
        m_canvas->clear(false);
        QVERIFY(isBlank(*m_canvas));
        QCOMPARE(m_canvas->dirtyRect(), Everything);
        m_canvas->clear(true);
        QCOMPARE(m_canvas->dirtyRect(), PixelRect{});
        QVERIFY(m_canvas->isModified());
    }

    // A result that overlaps the canvas is clamped to it; one wholly outside is kept as it is,
    // even when it merely touches the border. Clamping follows the union: {150, 0, 160, 10} with
    // {1, 1, 2, 2} spans 1 to 160 and is cut to 100.
    void dirtyRectangle_data()
    {
        QTest::addColumn<PixelRect>("set");
        QTest::addColumn<PixelRect>("added");
        QTest::addColumn<PixelRect>("expected");
        using R = PixelRect;
        QTest::newRow("empty adds nothing") << R{} << R{5, 5, 5, 9} << R{};
        QTest::newRow("added is clamped") << R{} << R{-3, 2, 8, 60} << R{0, 2, 8, 50};
        QTest::newRow("union") << R{10, 10, 20, 20} << R{5, 15, 12, 40} << R{5, 10, 20, 40};
        QTest::newRow("wholly outside stays") << R{} << R{150, 0, 160, 10} << R{150, 0, 160, 10};
        QTest::newRow("outside, then inside") << R{150, 0, 160, 10} << R{1, 1, 2, 2} << R{1, 0, 100, 10};
        QTest::newRow("set is clamped") << R{-10, -10, 150, 40} << R{} << R{0, 0, 100, 40};
        QTest::newRow("set beside the edge") << R{-5, -5, 0, 10} << R{} << R{-5, -5, 0, 10};
    }

    void dirtyRectangle()
    {
        QFETCH(PixelRect, set);
        QFETCH(PixelRect, added);
        m_canvas->setDirty(set, false);
        m_canvas->addDirty(added, false);
        QTEST(m_canvas->dirtyRect(), "expected");
        QVERIFY(!m_canvas->isModified());

        // The flag sets the modified state even for an empty rectangle, and passing false later
        // does not take it back.
        m_canvas->addDirty({}, true);
        m_canvas->setDirty(set, false);
        QVERIFY(m_canvas->isModified());
    }

    void clipToDirty()
    {
        PixelRect rect{0, 0, 10, 10};
        // With nothing dirty the call returns false and leaves the rectangle whole, so a caller
        // has to look at the result before using it.
        QVERIFY(!m_canvas->clipToDirty(rect));
        QCOMPARE(rect, (PixelRect{0, 0, 10, 10}));
        m_canvas->setDirty({5, 8, 50, 50}, false);
        QVERIFY(m_canvas->clipToDirty(rect));
        QCOMPARE(rect, (PixelRect{5, 8, 10, 10}));
    }

    void innerScopeHandsBackToTheOuterOne()
    {
        const TargetScope outer(*m_canvas->target());
        // The temporary target binds itself with a 7 x 7 viewport and is gone by the end of the
        // statement. The outer scope's target and viewport must be current again, or the red would
        // land elsewhere.
        RenderTarget(7, 7).clear(true);
        QCOMPARE(viewport(), (std::array<GLint, 4>{0, 0, Width, Height}));
        outer.clear({1, 0, 0, 1});
        QCOMPARE(pixelAt(*m_canvas, 0, 0), Red);
    }

    void anyContextCanDrawIntoATarget()
    {
        for (const QRgb color : {Red, Blue}) {
            // Commands are finished before another context touches the shared texture, here and
            // before coming back. Each round uses a new visitor, so nothing tied to the first
            // one's context may be relied on in the second.
            currentGl()->glFinish();
            {
                GlTestContext visitor;
                m_canvas->fill(color);
                QCOMPARE(glStateFaults().join(", "), "");
                visitor.gl()->glFinish();
            }
            m_fixture.context.makeCurrent();
            QCOMPARE(pixelAt(*m_canvas, 50, 25), color);
        }
    }

    void canvasWithoutPixelsDoesNothing()
    {
        // With a null target each call has to be a quiet no-op: writes report failure, reads come
        // back empty and the canvas stays unmodified.
        LayerCanvas none(&m_fixture.view, m_fixture.context.vao(), nullptr, nullptr);
        none.fill(Red);
        none.clear();
        none.clearDirty();
        none.flip(*m_scratch, LayerCanvas::FlipVertical);
        none.mergeFrom(*m_canvas, *m_scratch, {});
        none.copyFrom(*m_canvas->target());
        none.drawTexture(*m_canvas->target(), 1, false, BlitProgram::Copy);
        QVERIFY(!none.writePixels(noise({0, 0, 1, 1}), PixelRect{0, 0, 1, 1}));
        QVERIFY(none.readPixels().isEmpty());
        QVERIFY(none.toImage(10, false).isNull());
        QCOMPARE(opaqueBounds(none, true), PixelRect{});
        QVERIFY(!none.isModified());
    }

    void pixelsComeBackExactly()
    {
        QVERIFY(m_canvas->writePixels(noise(Everything)));
        QCOMPARE(m_canvas->readPixels(), noise(Everything));
        QCOMPARE(m_canvas->dirtyRect(), Everything);
        QVERIFY(m_canvas->isModified());

        // The Gl variants count rows from the opposite end: rows 1 to 3 of the rectangle are GL
        // rows 46 to 48, so the block starts at Height - 4 = 46.
        const PixelRect part{2, 1, 7, 4};
        QVERIFY(m_other->writePixels(noise(part), part));
        QCOMPARE(m_other->readPixelsGl(2, Height - 4, 5, 3), noise(part));
        QCOMPARE(m_other->dirtyRect(), part);
        QVERIFY(m_scratch->writePixelsGl(noise(part), 2, Height - 4, 5, 3));
        QCOMPARE(m_scratch->readPixels(), m_other->readPixels());
        // The buffer begins with the bottom row.
        QCOMPARE(m_other->readPixels(PixelRect{2, 3, 7, 4}), noise(part).left(5 * 4));
    }

    void transfersNeverLeaveTheBufferOrTheTexture()
    {
        QVERIFY(!m_canvas->writePixels(noise({0, 0, 4, 4})));
        // Adding 4 to INT_MAX would overflow, so bounds have to be checked without a plain sum.
        // The refused write leaves the canvas unmodified, as does the empty one below, though that
        // one counts as success.
        QVERIFY(!m_canvas->writePixelsGl(noise({0, 0, 4, 4}), INT_MAX, INT_MIN, 4, 4));
        QVERIFY(m_canvas->writePixels({}, PixelRect{}));
        QVERIFY(!m_canvas->isModified());
        QVERIFY(m_canvas->readPixelsGl(0, 0, 100000, 100000).isEmpty());

        // The rectangle is 107 x 57 and overhangs all four sides. The buffer starts with the last
        // rows, so the 55 - 50 = 5 rows beyond the canvas come first, and the canvas part begins
        // at (3, 5).
        const PixelRect around{-3, -2, Width + 4, Height + 5};
        const PixelBuffer pixels = noise(around);
        QVERIFY(m_canvas->writePixels(pixels, around));
        const QImage written(reinterpret_cast<const uchar *>(pixels.constData()), around.width(), around.height(),
                             QImage::Format_RGBA8888_Premultiplied);
        const QImage inside = written.copy(3, 5, Width, Height);
        QCOMPARE(premultipliedImage(*m_canvas), inside.mirrored());

        PixelBuffer reused = pixels;
        QVERIFY(m_canvas->readPixelsInto(reused, around));
        // Copying from negative offsets surrounds the image with zeros. The reused buffer starts
        // full of noise, so the read has to zero the pixels outside the canvas, not skip them.
        const QImage padded = inside.copy(-3, -5, around.width(), around.height());
        QCOMPARE(reused, PixelBuffer(reinterpret_cast<const char *>(padded.constBits()), padded.sizeInBytes()));
    }

    void opaqueBoundsFindsTheContent()
    {
        QCOMPARE(opaqueBounds(*m_canvas, false), PixelRect{});
        // A search limited to the dirty rectangle finds it empty on a fresh canvas, and afterwards
        // the whole canvas counts as dirty.
        QCOMPARE(m_canvas->dirtyRect(), Everything);

        paint(*m_canvas, {3, 7, 4, 8}, 0x01000000);
        QCOMPARE(opaqueBounds(*m_canvas, true), (PixelRect{3, 7, 4, 8}));
        paint(*m_canvas, {90, 40, 100, 50}, Red);
        QCOMPARE(opaqueBounds(*m_canvas, true), (PixelRect{3, 7, 100, 50}));
        // The search is now confined to this rectangle: its overlap with the red block is {90, 40,
        // 95, 45}, and the faint pixel at (3, 7) is not seen.
        m_canvas->setDirty({50, 20, 95, 45}, false);
        QCOMPARE(opaqueBounds(*m_canvas, false), (PixelRect{90, 40, 95, 45}));
    }

    void imagesAreUprightAndNotPremultiplied()
    {
        paint(*m_canvas, {0, 0, 40, 20}, 0x80800000);
        paint(*m_canvas, {40, 20, 80, 40}, Blue);

        // The sample points scale with the width: (20, 10) and (60, 30) at full size become (4, 2)
        // and (12, 6) at a fifth, in the middle of each painted block.
        for (const int width : {Width, 20}) {
            const QImage image = m_canvas->toImage(width, false);
            QCOMPARE(image.size(), QSize(width, width / 2));
            QCOMPARE(image.format(), QImage::Format_RGBA8888);
            COMPARE_COLOR(image.pixel(width * 2 / 10, width / 10), 0x80FF0000);
            COMPARE_COLOR(image.pixel(width * 6 / 10, width * 3 / 10), Blue);
            QCOMPARE(image.pixel(width * 9 / 10, 0), 0u);
        }

        // Cropped to the content, the 80 x 40 bounds scale to 40 x 20, and (35, 15) shows canvas
        // pixel (70, 30). An empty canvas still gives one pixel.
        const QImage content = m_canvas->toImage(40, true);
        QCOMPARE(content.size(), QSize(40, 20));
        COMPARE_COLOR(content.pixel(35, 15), Blue);
        QCOMPARE(m_other->toImage(40, true).size(), QSize(1, 1));
        QCOMPARE(m_canvas->scaledSize(1, false), QSize(1, 1));

        // Rendered rows run the other way, so the last one shows canvas row 0. The bytes are red,
        // green, blue, alpha with the premultiplication undone: 80 becomes ff.
        QCOMPARE(m_canvas->readRendered({0, Height - 1, 1, Height}, *m_scratch), QByteArray::fromHex("ff000080"));
    }

    void fullSizeImageIsExactAndTheInsetIsLeftOut()
    {
        // Full opacity makes premultiplied and plain colours the same, so the comparison can be
        // exact.
        PixelBuffer opaque = noise(Everything);
        for (int alpha = 3; alpha < opaque.size(); alpha += 4)
            opaque[alpha] = char(255);
        m_canvas->writePixels(opaque);
        const QImage expected = premultipliedImage(*m_canvas).convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(m_canvas->toImage(Width, false), expected);

        m_fixture.view.setup(Width, Height, 800, 600, 0.1f, 0, true);
        // An inset of 0.1 hides 10 of the 100 columns on each side. The first copy keeps columns
        // 10 to 89, the second puts them back in place between transparent margins.
        QCOMPARE(m_canvas->toImage(Width, false), expected.copy(10, 0, 80, Height).copy(-10, 0, Width, Height));
        QCOMPARE(m_canvas->readImageScaled({Width, Height}, LayerCanvas::ReadArea::Whole), expected);
    }

    void flipMirrorsPixelsAndDirtyRectangle()
    {
        m_canvas->writePixels(noise(Everything));
        m_canvas->setDirty({10, 5, 20, 15}, false);
        const QImage before = premultipliedImage(*m_canvas);

        m_canvas->flip(*m_scratch, LayerCanvas::FlipVertical);
        QCOMPARE(premultipliedImage(*m_canvas), before.mirrored(false, true));
        // The dirty rectangle is mirrored with the pixels: rows 5 to 15 become 50 - 15 = 35 to 50
        // - 5 = 45. The horizontal flip below turns columns 10 to 20 into 80 to 90.
        QCOMPARE(m_canvas->dirtyRect(), (PixelRect{10, 35, 20, 45}));

        m_canvas->flip(*m_scratch, LayerCanvas::FlipHorizontal);
        QCOMPARE(premultipliedImage(*m_canvas), before.mirrored(true, true));
        QCOMPARE(m_canvas->dirtyRect(), (PixelRect{80, 35, 90, 45}));
        QVERIFY(isBlank(*m_scratch));
    }

    void copiesAreExact()
    {
        m_other->writePixels(noise(Everything));
        m_other->setDirty({1, 2, 3, 4}, false);
        const PixelRect part{20, 5, 50, 15};
        m_canvas->copyFrom(*m_other->target(), part);
        QCOMPARE(m_canvas->readPixels(part), m_other->readPixels(part));
        QCOMPARE(opaqueBounds(*m_canvas, true), part);

        m_canvas->setDirty({}, false);
        m_fixture.view.setImageFit(Width, Height, true);
        // The returned rectangle is one pixel larger on each side than the area drawn, and may lie
        // outside the canvas; the dirty rectangle is clamped.
        QCOMPARE(m_canvas->drawTexture(*m_other->target(), 1, false, BlitProgram::Copy), (PixelRect{-1, -1, 101, 51}));
        QCOMPARE(m_canvas->readPixels(), noise(Everything));
        // All of it was drawn, not only what was dirty in the source.
        QCOMPARE(m_canvas->dirtyRect(), m_canvas->rect());
    }

    void aPlacedTextureDirtiesWhereItLands()
    {
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        image.setPixel(19, 9, Red);
        RenderTarget source(image);
        // The source's dirty corner is kept away from its one opaque pixel. If the canvas took
        // over that rectangle instead of the landing area, the search at the end would miss the
        // pixel.
        source.setDirty({0, 0, 1, 1}, false);
        m_fixture.view.setImageFit(20, 10, false);

        m_canvas->clear();
        m_canvas->setDirty({}, false);
        const PixelRect drawn = m_canvas->drawTexture(source, 1, false, BlitProgram::Copy);
        QVERIFY(!drawn.intersected(m_canvas->rect()).isEmpty());
        QCOMPARE(m_canvas->dirtyRect(), drawn.intersected(m_canvas->rect()));
        QVERIFY(m_canvas->isModified());
        // The opaque bounds look inside the dirty rectangle only, and find the pixel.
        const PixelRect found = opaqueBounds(*m_canvas, false);
        QVERIFY(!found.isEmpty());
        QCOMPARE(found, opaqueBounds(*m_canvas, true));
    }

    void textureDrawsKeepOrReplaceTheContent()
    {
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        image.setPixel(0, 0, Red);
        const RenderTarget source(image);
        m_fixture.view.setImageFit(20, 10, false);

        m_canvas->fill(Blue);
        m_canvas->drawTexture(source, 0.5f, true, BlitProgram::Copy, true);
        // Unscaled and centred, the image starts at (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20.
        // Half red over the kept blue leaves 128 of each at full alpha.
        COMPARE_COLOR(pixelAt(*m_canvas, 40, 20), 0xFF800080);

        m_canvas->drawTextureQuad(source, 1, false, BlitProgram::Copy, CanvasView::quadFor({0, 0, 20, 10}),
                                  CanvasView::defaultTexCoords());
        // In this quad the image's first row lands at row 9. Its transparent pixels overwrite the
        // blue inside the quad, while the canvas outside keeps its colour.
        QCOMPARE(pixelAt(*m_canvas, 0, 9), Red);
        QCOMPARE(pixelAt(*m_canvas, 5, 5), 0u);
        QCOMPARE(pixelAt(*m_canvas, 25, 5), Blue);

        m_canvas->drawTexture(source, 0.5f, false, BlitProgram::Copy, true);
        // Without keeping the content the whole canvas is replaced, so nothing but the half-red
        // pixel is left.
        COMPARE_COLOR(pixelAt(*m_canvas, 40, 20), 0x80800000);
        QCOMPARE(opaqueBounds(*m_canvas, true), (PixelRect{40, 20, 41, 21}));
    }

    void quadDirtiesAllThatItCovers()
    {
        m_other->fill(Red);
        // Fractional corners widen to whole pixels: 10.7 and 20.2 go down to 10 and 20, 30.5 and
        // 40.9 up to 31 and 41. Whole upper corners gain one as well, so the turned quad's 80 and
        // 45 give 81 and 46.
        const Quad upright = CanvasView::quadFromCorners(10.7f, 20.2f, 10.7f, 40.9f, 30.5f, 20.2f, 30.5f, 40.9f);
        QCOMPARE(m_canvas->drawTextureInQuad(*m_other->target(), upright, 1, false, BlitProgram::Copy),
                 (PixelRect{10, 20, 31, 41}));

        m_canvas->setDirty({}, false);
        const Quad turned = CanvasView::quadFromCorners(60, 45, 80, 25, 40, 25, 60, 5);
        m_canvas->drawTextureInQuad(*m_other->target(), turned, 1, false, BlitProgram::Copy);
        QCOMPARE(m_canvas->dirtyRect(), (PixelRect{40, 5, 81, 46}));
        QVERIFY((PixelRect{40, 5, 81, 46}).contains(opaqueBounds(*m_canvas, true)));
    }

    // Replace takes the factor alone, 0.8 x 255 = 204 (CC), and drops what was there. In the other
    // rows opacity and factor multiply to 0.4.
    void blit_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRgb>("expected");
        // Opaque red at opacity 0.5 and factor 0.8 onto half-transparent white.
        QTest::newRow("replace") << int(BlendKind::Replace) << 0 << 0xCCCC0000;
        // Alpha and red are 102 + 128 x 0.6 = 178.8, rounded to 179 (B3); green and blue keep 128
        // x 0.6 = 76.8, rounded to 77 (4D).
        QTest::newRow("normal") << int(BlendKind::Layer) << 0 << 0xB3B34D4D;
        // The source is scaled by what lies below, 102 x 128 / 255 = 51.2, before 76.8 is added,
        // so alpha stays at 128. Clipped scales by the alpha below and agrees here because the
        // backdrop is white; Over ignores the layer's mode.
        QTest::newRow("multiply") << int(BlendKind::Layer) << int(LayerInfo::MULTIPLY) << 0x80804D4D;
        QTest::newRow("over") << int(BlendKind::Over) << int(LayerInfo::MULTIPLY) << 0xB3B34D4D;
        QTest::newRow("clipped") << int(BlendKind::Clipped) << 0 << 0x80804D4D;
    }

    void blit()
    {
        QFETCH(int, kind);
        QFETCH(int, mode);
        QFETCH(QRgb, expected);
        paint(*m_canvas, Everything, 0x80808080);
        m_other->fill(Red);
        m_other->setBlendMode(mode);

        BlitOptions options;
        options.blendKind = BlendKind(kind);
        options.opacity = 0.5f;
        options.factor = 0.8f;
        options.nearest = true;
        const TargetScope scope(*m_canvas->target());
        m_other->blit(m_fixture.view.viewMatrix(), m_fixture.view.quadVertices(), CanvasView::defaultTexCoords(),
                      options);
        COMPARE_COLOR(pixelAt(*m_canvas, 10, 10), expected);
    }

    void blendingInAShaderTouchesOnlyItsRegion()
    {
        const PixelRect region{10, 5, 60, 25};
        const TexCoords texCoords = CanvasView::texCoordsFor(region, Width, Height);
        const LayerBlend multiply{1, 1, false, 3, LayerInfo::MULTIPLY, true};
        // The layer ends at row 20 while the region runs to 25, so rows 20 to 24 test a region
        // without any source pixels.
        paint(*m_other, {0, 0, Width, 20}, 0xFF80FF00);

        m_canvas->fill(0xFFFF8040);
        m_canvas->blendLayer(*m_other, *m_scratch, paramsFor(region), texCoords, multiply, BlitProgram::Copy, false, 1);
        // Multiplying 0xFFFF8040 by 0xFF80FF00 channel by channel gives 80, 80 and 00. The two
        // pixels below stay as they were: one has no source, the other lies left of the region.
        COMPARE_COLOR(pixelAt(*m_canvas, 10, 5), 0xFF808000);
        QCOMPARE(pixelAt(*m_canvas, 10, 20), 0xFFFF8040);
        QCOMPARE(pixelAt(*m_canvas, 9, 5), 0xFFFF8040);

        const auto stroke = m_fixture.makeCanvas();
        const auto antiAlias = m_fixture.makeCanvas();
        paint(*stroke, {30, 0, 40, Height}, Blue);
        const Brush brush = plainBrush(1);
        m_canvas->fill(0xFFFF8040);
        m_canvas->blendLayerWithStroke(*m_other, {*stroke, *antiAlias, brush, DrawLine::NORMAL, 1, Blue, true},
                                       *m_scratch, paramsFor(region), texCoords, multiply);
        COMPARE_COLOR(pixelAt(*m_canvas, 10, 5), 0xFF808000);
        // The blue stroke covers the layer before multiplying, so only the canvas's blue of 40
        // remains. At row 22 the stroke has no layer pixels under it and leaves no trace.
        COMPARE_COLOR(pixelAt(*m_canvas, 35, 10), 0xFF000040);
        QCOMPARE(pixelAt(*m_canvas, 35, 22), 0xFFFF8040);
        QCOMPARE(glStateFaults({stroke->texture(), antiAlias->texture()}).join(", "), "");
    }

    void selectionSplitsALayer()
    {
        const auto layer = m_fixture.makeLayer();
        const auto mask = m_fixture.makeLayer();
        paint(*layer->canvas(), {0, 0, 60, 30}, Red);
        paint(*mask->canvas(), {40, 0, 80, 40}, 0xFF000000);

        // True keeps the part of the layer under the mask, columns 40 to 59, and false keeps the
        // rest. The dirty rectangle spans layer and mask together, wider than what is drawn.
        m_canvas->drawSelection(*layer, *mask, true);
        m_other->drawSelection(*layer, *mask, false);
        QCOMPARE(m_canvas->dirtyRect(), (PixelRect{0, 0, 80, 40}));
        QCOMPARE(opaqueBounds(*m_canvas, true), (PixelRect{40, 0, 60, 30}));
        QCOMPARE(opaqueBounds(*m_other, true), (PixelRect{0, 0, 40, 30}));
    }

    void onlyOldMergesHeedTheAlphaLock()
    {
        paint(*m_other, {20, 0, 60, 10}, Blue);
        for (const int version : {0, 1}) {
            const auto layer = m_fixture.makeLayer();
            paint(*layer->canvas(), {0, 0, 40, 10}, Red);
            layer->setLockAlpha(true);
            layer->mergeFrom(*m_other, *m_scratch, 0.5f, version);

            QCOMPARE(pixelAt(*layer->canvas(), 10, 5), Red);
            COMPARE_COLOR(pixelAt(*layer->canvas(), 30, 5), 0xFF800080);
            // Here the layer is empty: version 0 honours the lock and leaves it so, version 1 adds
            // half-opaque blue. The dirty rectangle grows to the union either way.
            COMPARE_COLOR(pixelAt(*layer->canvas(), 50, 5), version == 0 ? 0 : 0x80000080);
            QCOMPARE(layer->dirtyRect(), (PixelRect{0, 0, 60, 10}));
        }
    }

    void newLayers()
    {
        const auto layer = m_fixture.makeLayer();
        const QRegularExpression uuid("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$");
        QVERIFY(uuid.match(QString::fromStdString(layer->id())).hasMatch());
        QVERIFY(layer->id() != m_fixture.makeLayer()->id());
        QVERIFY(layer->isVisible());
        QCOMPARE(layer->opacity(), 1.0f);

        layer->setBlendMode(LayerInfo::MULTIPLY);
        QCOMPARE(layer->blendMode(), int(LayerInfo::MULTIPLY));
        const auto copy = Layer::createFromInfo(&m_fixture.view, m_fixture.context.vao(), layer->info(), nullptr);
        QCOMPARE(copy->id(), layer->id());
        QCOMPARE(copy->info().blendmodel(), LayerInfo::MULTIPLY);
        // The info carries the multiply mode along, but the canvas's own blend mode starts at
        // normal. Without a target the copy has no size.
        QCOMPARE(copy->blendMode(), int(LayerInfo::NORMAL));
        QCOMPARE(copy->width(), 0);
    }

    void layerAnnouncesOnlyRealChangesOfVisibility()
    {
        const auto layer = m_fixture.makeLayer();
        QSignalSpy spy(layer.get(), &Layer::layerHideShow);
        // The layer is already visible, so this must not emit. Hiding it and the first infos each
        // do; applying the same infos again does not, which leaves one false and one true.
        layer->setVisible(true);
        layer->setVisible(false);

        CanNotRedoInfos infos;
        infos.set_visible(true);
        infos.set_islock(true);
        infos.set_name("sky");
        layer->applyCanNotRedoInfos(infos);
        layer->applyCanNotRedoInfos(infos);

        QCOMPARE(QList<QVariantList>(spy), (QList<QVariantList>{{false}, {true}}));
        QVERIFY(layer->isLocked() && !layer->isLockAlpha());
        QCOMPARE(layer->name(), std::string("sky"));
    }
};

MORVATELLE_TEST_MAIN(LayerCanvasTest)
#include "tst_layercanvas.moc"
