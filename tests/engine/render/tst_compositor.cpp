/*
 * Composites small scenes and compares the resulting pixels with colours computed on the CPU or
 * with a second rendering that must look the same. A fixture supplies the scene, the layer stack
 * and the members' stroke state; a test adds layers, sets scene fields and composites either
 * everything or just what is dirty. The blend tests run once per blend mode, with and without the
 * read back of the destination, because the two paths may differ on transparent pixels. The
 * remaining tests cover clip groups, previews of strokes, filters and transforms, rendering into a
 * solo layer, and the regions that must be redrawn.
 */
#include "engine/render/Compositor.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/DeformationPreview.h"
#include "tests/support/GlStateCheck.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

#include <QScopeGuard>
#include <QVector4D>

namespace {

constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Green = 0xFF00FF00;
constexpr QRgb Blue = 0xFF0000FF;
constexpr QRgb Paper = 0xFFE0D0B0;
// Lower and Upper are partly transparent, with alphas of 176 and 192 out of 255, so a formula that
// forgets to weight by alpha shows up in the result.
constexpr QRgb Lower = 0xB0308060;
constexpr QRgb Upper = 0xC0A04090;

// The reference formulas, on premultiplied colours.

using Color = QVector4D;

Color colorOf(QRgb argb)
{
    // Multiplying the whole vector by the alpha also turns the fourth component, 255 / 255, into
    // the alpha itself, so the result is premultiplied and ready for the formulas below.
    return Color(float(qRed(argb)), float(qGreen(argb)), float(qBlue(argb)), 255) / 255 * float(qAlpha(argb)) / 255;
}

Color over(Color source, Color destination)
{
    return source + destination * (1 - source.w());
}

/// `clipped` keeps the destination's alpha. Without `exact` multiplying loses the source wherever the destination is
/// transparent, as works from before the shader blending look.
Color blended(int mode, Color source, Color destination, bool clipped = false, bool exact = true)
{
    // With the destination's alpha as weight the result's alpha stays put: for source 0.4 on
    // destination 0.5 it is 0.4 * 0.5 + 0.5 * 0.6 = 0.5. With a weight of 1 this line is the same
    // as over().
    const float weight = clipped || (mode == LayerInfo::MULTIPLY && !exact) ? destination.w() : 1;
    Color result = source * weight + destination * (1 - source.w());
    // Only the three colour components depend on the mode; the alpha computed above is kept.
    // Linear dodge can add up to more than the alpha, which a premultiplied colour must not
    // exceed, so the exact form clamps there and the other one merely at 1.
    for (int i = 0; i < 3; ++i) {
        const float s = source[i];
        const float d = destination[i];
        if (mode == LayerInfo::MULTIPLY)
            result[i] = s * d + s * (weight - destination.w()) + d * (1 - source.w());
        else if (mode == LayerInfo::SCREEN)
            result[i] = s * weight + d - s * d;
        else if (mode == LayerInfo::LINEAR_DODGE)
            result[i] = std::min(s * weight + d, exact ? result.w() : 1);
    }
    return result;
}

/// Empty when the pixel is the colour, but for the rounding of each pass to bytes.
QString deviation(const LayerCanvas &canvas, int x, int y, Color expected)
{
    // The pixel is compared as read, without multiplying by its alpha, so the expected colour has
    // to be premultiplied too.
    const QRgb pixel = pixelAt(canvas, x, y);
    const Color actual(float(qRed(pixel)), float(qGreen(pixel)), float(qBlue(pixel)), float(qAlpha(pixel)));
    QString text;
    for (int i = 0; i < 4 && text.isEmpty(); ++i) {
        if (std::abs(actual[i] - expected[i] * 255) > 2)
            QDebug(&text) << actual << "instead of" << expected * 255;
    }
    return text;
}

// Comparing the text with an empty one makes a failure print both colours. QCOMPARE returns from
// the enclosing function when it fails, so use this directly in a test.
#define COMPARE_COLOR(canvas, x, y, expected) QCOMPARE(deviation(canvas, x, y, expected), QString())

void addBlendRows()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("readback");
    // Walks the enum by number, so the modes from NORMAL to LINEAR_DODGE have to stay contiguous.
    // Tests using these rows fetch "mode" and "readback" by name.
    for (int mode = LayerInfo::NORMAL; mode <= LayerInfo::LINEAR_DODGE; ++mode) {
        QTest::addRow("%s, fixed functions", LayerInfo::BlendMode_Name(mode).c_str()) << mode << false;
        QTest::addRow("%s, read back", LayerInfo::BlendMode_Name(mode).c_str()) << mode << true;
    }
}

/// An 8 x 8 canvas on tinted paper that blends as the row of addBlendRows() says.
struct BlendFixture : SceneFixture
{
    BlendFixture()
        : SceneFixture(8, 8)
    {
        // Fetches from the current data row, so the fixture can only be built inside a test whose
        // data function calls addBlendRows().
        QFETCH(bool, readback);
        // Without the read back object the compositor has to blend by fixed functions alone.
        if (!readback)
            scene.blendReadback.reset();
        scene.backgroundColor = Paper;
    }
};

Layer *styled(Layer *layer, int clipType, float opacity = 1, int mode = LayerInfo::NORMAL)
{
    layer->setClipMaskType(clipType);
    layer->setOpacity(opacity);
    layer->setBlendMode(mode);
    return layer;
}

/// Moves a square of one colour. Without `reportsBounds` it keeps drawing the square but tells nothing of where.
struct FakeDeformation : DeformationPreview
{
    explicit FakeDeformation(LayerCanvas &preview)
        : preview(preview)
    {
    }

    void render(int, int, RenderTarget *target, RenderTarget *) override
    {
        // Clears the target on each call, so a square left behind in the picture comes from the
        // compositor not redrawing the old place, not from this preview.
        target->clear(true);
        paintRect(preview, bounds, Blue);
    }
    PixelRect currentBounds() const override { return reportsBounds ? bounds : PixelRect{}; }
    void drawHandles() override { ++handlesDrawn; }

    // Held by reference, so the canvas must outlive this object.
    LayerCanvas &preview;
    PixelRect bounds;
    bool reportsBounds = true;
    int handlesDrawn = 0;
};

/// Puts the scene into the transform tool, with the controller's preview drawn into the member's stroke canvas.
void startTransform(SceneFixture &f, FakeDeformation &deformation, RenderTarget &source)
{
    f.scene.toolKind = CanvasToolKind::Transform;
    // The scene keeps plain pointers to the caller's objects, which therefore have to live until
    // the last composite.
    f.scene.deformation = &deformation;
    f.scene.transformSource = &source;
    f.scene.strokeOpacity = 1;
}

} // namespace

class CompositorTest : public QObject
{
    Q_OBJECT

private slots:
    void blendsALayerAtItsOpacity_data() { addBlendRows(); }

    void blendsALayerAtItsOpacity()
    {
        QFETCH(int, mode);
        QFETCH(bool, readback);
        BlendFixture f;
        // Lower fills the left half and Upper the top half, so four pixels around the centre show
        // every combination: (3, 3) both layers, (4, 3) Upper alone, (3, 4) Lower alone and (4, 4)
        // bare paper.
        f.addLayer(Lower, PixelRect{0, 0, 4, 8});
        Layer *upper = styled(f.addLayer(Upper, PixelRect{0, 0, 8, 4}), LayerInfo::Mask_NONE, 0.6f, mode);
        // Hidden but opaque and covering everything, so drawing it by mistake would spoil all four
        // pixels.
        f.addLayer(Red)->setVisible(false);

        // Without paper the pixel at (4, 3) has a fully transparent destination, the case in which
        // multiplying differs between the two paths.
        for (const bool paperShown : {true, false}) {
            f.scene.backgroundVisible = paperShown;
            f.compositeAll();
            const Color paper = paperShown ? colorOf(Paper) : Color();
            const Color below = over(colorOf(Lower), paper);
            COMPARE_COLOR(f.picture(), 3, 3, blended(mode, colorOf(Upper) * 0.6f, below, false, readback));
            COMPARE_COLOR(f.picture(), 4, 3, blended(mode, colorOf(Upper) * 0.6f, paper, false, readback));
            COMPARE_COLOR(f.picture(), 3, 4, below);
            COMPARE_COLOR(f.picture(), 4, 4, paper);
        }
        QCOMPARE(glStateFaults({upper->textureId(), f.picture().texture()}), QStringList());
    }

    void clipsToTheBase_data() { addBlendRows(); }

    void clipsToTheBase()
    {
        QFETCH(int, mode);
        QFETCH(bool, readback);
        BlendFixture f;
        // Starts with a dirty scratch canvas: if the group were built on top of old contents, red
        // would show through. The last check wants it left empty again.
        f.scene.groupScratch->fill(Red);
        styled(f.addLayer(Lower, PixelRect{0, 0, 4, 8}), LayerInfo::MASK_BOTTOM, 0.8f, mode);
        styled(f.addLayer(Upper), LayerInfo::MASK_MIDDLE, 0.5f, mode);
        styled(f.addLayer(Green, PixelRect{0, 0, 8, 4}), LayerInfo::MASK_TOP, 0.25f);
        f.compositeAll();

        // The clipped layers are blended onto the base at its full strength. The base's own
        // opacity of 0.8 and its mode are applied just once, when the finished group goes onto the
        // paper.
        const Color twoLayers = blended(mode, colorOf(Upper) * 0.5f, colorOf(Lower), true, readback);
        const Color threeLayers = blended(LayerInfo::NORMAL, colorOf(Green) * 0.25f, twoLayers, true);
        COMPARE_COLOR(f.picture(), 3, 3, blended(mode, threeLayers * 0.8f, colorOf(Paper)));
        COMPARE_COLOR(f.picture(), 3, 4, blended(mode, twoLayers * 0.8f, colorOf(Paper)));
        // Outside the base's four columns the clipped layers must show nothing, though both cover
        // this pixel.
        COMPARE_COLOR(f.picture(), 4, 3, colorOf(Paper));
        QCOMPARE(f.scene.groupScratch->readPixels(), PixelBuffer(8 * 8 * 4, 0));
    }

    void groupStructure_data()
    {
        // Bottom first: Base, Middle, Top or None; hidden in lower case; _ is a base without pixels.
        QTest::addColumn<QString>("layers");
        QTest::addColumn<int>("shown");
        QTest::newRow("whole group") << "NBMT" << 3;
        QTest::newRow("hidden base") << "NbMT" << 0;
        QTest::newRow("empty base") << "N_MT" << 0;
        QTest::newRow("hidden top still closes") << "NBMt" << 2;
        QTest::newRow("layer above a hidden group") << "NbTN" << 3;
        QTest::newRow("empty base after another group") << "BT_T" << 1;
        QTest::newRow("clipped without a base") << "NMT" << 0;
        QTest::newRow("plain layer above orphans") << "NMNT" << 2;
        QTest::newRow("unclosed group") << "NBM" << 0;
        QTest::newRow("unclosed group swallows what follows") << "NBN" << 0;
        QTest::newRow("plain layer inside a group") << "N_Nt" << 2;
    }

    void groupStructure()
    {
        QFETCH(QString, layers);
        QFETCH(int, shown);
        // Layer i is filled with colour i, and "shown" is the index of the colour expected on top.
        // The colours are opaque, so a single pixel tells which layer was drawn last. Four colours
        // allow at most four letters in a row.
        const QRgb colors[] = {Red, Green, Blue, Paper};
        SceneFixture f(8, 8);
        for (int i = 0; i < layers.size(); ++i) {
            Layer *layer = f.addLayer(colors[i]);
            // The position of the letter in "NTMB" is used as the mask type, so the string has to
            // follow the numbers of the enum. Lower case letters are raised first, since case only
            // means visibility.
            layer->setClipMaskType(layers[i] == '_' ? LayerInfo::MASK_BOTTOM
                                                    : QString("NTMB").indexOf(layers[i].toUpper()));
            layer->setVisible(!layers[i].isLower());
            if (layers[i] == '_')
                f.stack.clearLayer(layer);
        }
        f.compositeAll();
        QCOMPARE(pixelAt(f.picture(), 1, 1), colors[shown]);
    }

    void onionSkinDimsAllButTheActiveLayer_data() { addBlendRows(); }

    void onionSkinDimsAllButTheActiveLayer()
    {
        QFETCH(int, mode);
        BlendFixture f;
        styled(f.addLayer(Lower), LayerInfo::Mask_NONE, 0.8f, mode);
        f.stack.setActiveLayer(0, f.addLayer(Upper, PixelRect{0, 0, 4, 8}));
        f.scene.onionSkin = true;
        f.scene.onionSkinOpacity = 0.3f;
        f.compositeAll();

        // The onion skin multiplies the layer's own opacity: 0.8 * 0.3 = 0.24. The active layer
        // goes on top at full strength, and the paper is not dimmed.
        const Color dimmed = blended(mode, colorOf(Lower) * 0.8f * 0.3f, colorOf(Paper));
        COMPARE_COLOR(f.picture(), 4, 0, dimmed);
        COMPARE_COLOR(f.picture(), 3, 0, over(colorOf(Upper), dimmed));
    }

    void frameOverridesTheLayersAndTheOnionSkin()
    {
        SceneFixture f(8, 8);
        Layer *listed = f.addLayer(Blue);
        listed->setVisible(false);
        f.addLayer(Red);
        GifFrameData frame;
        // The frame's entry wins over the layer: the hidden blue one is drawn at half strength.
        // The visible red layer above has no entry and must not appear, and the onion skin must
        // not dim anything further.
        VisLayerInfo &entry = (*frame.mutable_allvislayersinfo())[listed->id()];
        entry.set_visible(true);
        entry.set_opacity(0.5f);
        f.scene.frame = &frame;
        f.scene.onionSkin = true;
        f.compositeAll();
        COMPARE_COLOR(f.picture(), 0, 0, over(colorOf(Blue) * 0.5f, colorOf(White)));
    }

    void redrawsOnlyTheDirtyRegion()
    {
        SceneFixture f(8, 8);
        Layer *layer = f.addLayer(Red);
        f.compositeAll();
        layer->canvas()->fill(Blue);
        // Reaches beyond the left edge on purpose. Right and bottom are exclusive, so what remains
        // on the canvas is x from 0 to 2 in row 1; the other pixels must keep the old red although
        // the layer is now blue.
        f.member().dirtyRegion = {-5, 1, 3, 2};
        f.composite();

        QVERIFY(f.member().dirtyRegion.isEmpty());
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                QCOMPARE(pixelAt(f.picture(), x, y), x < 3 && y == 1 ? Blue : Red);
        }
    }

    void strokeInProgressLooksAsCommitted_data() { addBlendRows(); }

    void strokeInProgressLooksAsCommitted()
    {
        QFETCH(int, mode);
        BlendFixture f;
        f.addLayer(Lower);
        Layer *plain = styled(f.addLayer(Upper, PixelRect{0, 0, 4, 8}), LayerInfo::Mask_NONE, 0.7f, mode);
        // A base without pixels: the stroke in progress is all that its group has to be clipped
        // to.
        Layer *base = styled(f.addLayer(0, PixelRect{}), LayerInfo::MASK_BOTTOM, 0.7f, mode);
        Layer *top = styled(f.addLayer(Upper, PixelRect{0, 0, 4, 8}), LayerInfo::MASK_TOP, 0.7f, mode);

        Brush brush = plainBrush(1);
        brush.set_color(int(0xFF20A0E0));
        brush.set_alpha(0.6f);
        CurrentBrushes::instance().setPenBrush(0, &brush);
        // The shared instance holds a pointer to the local brush. The guard takes it back even
        // when a failed check leaves the test early.
        const auto forget = qScopeGuard([] { CurrentBrushes::instance().setPenBrush(0, nullptr); });
        MemberStroke &member = f.member();
        paintRect(*member.strokeCanvas, {2, 2, 6, 5}, 0xD0000000);

        // The merged strokes stay in the layers from one round to the next. The pen goes first, so
        // that the base, empty at the start, has something for the eraser to remove.
        for (const bool eraser : {false, true}) {
            for (Layer *layer : {plain, base, top}) {
                brush.set_eraser(eraser);
                f.stack.setActiveLayer(0, layer);
                f.compositeAll();
                const QImage before = premultipliedImage(f.picture());

                member.toolKind = CanvasToolKind::Stroke;
                f.compositeAll();
                const QImage inProgress = premultipliedImage(f.picture());
                // Guards against a comparison that passes because the stroke was not drawn at all.
                QVERIFY(inProgress != before);

                // Leaves the stroke tool before merging, so the next composite shows the layer's
                // new pixels and not the stroke on top of them once more.
                member.toolKind = CanvasToolKind::Paint;
                f.stack.mergeStrokeIntoLayer(brush, layer, member.strokeCanvas.get(), member.antiAliasCanvas.get(),
                                             f.scene.groupScratch.get(), f.picture().rect(), DrawLine::NORMAL);
                f.compositeAll();
                QVERIFY(largestDifference(premultipliedImage(f.picture()), inProgress) <= 1);
            }
        }
    }

    void activeLayerStaysWithoutABrush_data()
    {
        // 0 stands for the screen's picture, other sizes for a frame or an export rendered into a solo layer.
        QTest::addColumn<int>("soloSize");
        QTest::newRow("screen") << 0;
        QTest::newRow("solo layer of the canvas size") << 8;
        QTest::newRow("solo thumbnail") << 4;
    }

    void activeLayerStaysWithoutABrush()
    {
        QFETCH(int, soloSize);
        SceneFixture f(8, 8);
        f.stack.setActiveLayer(0, f.addLayer(Red));
        // The stroke is marked as shown and its canvas is full of blue, but no brush is set to
        // draw it with. The active layer must then appear as it is, not vanish or turn blue.
        f.member().strokeShown = true;
        f.member().strokeCanvas->fill(Blue);
        const std::unique_ptr<Layer> solo = f.makeLayer();
        if (soloSize) {
            solo->resize(soloSize, soloSize);
            f.scene.soloLayer = solo.get();
            f.scene.sameSizeTarget = soloSize == 8;
        }
        f.compositeAll();

        const LayerCanvas &target = soloSize ? *solo->canvas() : f.picture();
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x)
                QCOMPARE(pixelAt(target, x, y), Red);
        }
    }

    void selectionIsCutOutOfAVeil()
    {
        SceneFixture f(8, 8);
        f.stack.setActiveLayer(0, f.addLayer(Red));
        Brush brush = plainBrush(1);
        brush.set_eraser(true);
        MemberStroke &member = f.member();
        member.selectionPainting = member.strokeShown = true;
        member.strokeBrush = &brush;
        member.selectionLayer->canvas()->fill(0xFF000000);
        member.selectionLayer->setOpacity(0.4f);
        paintRect(*member.strokeCanvas, {0, 0, 4, 8}, Blue);
        f.compositeAll();
        // The erasing stroke opens the veil on the left, so the red there is untouched. On the
        // right, black at 0.4 leaves 255 * 0.6 = 153, which is 0x99.
        QCOMPARE(pixelAt(f.picture(), 3, 0), Red);
        COMPARE_COLOR(f.picture(), 4, 0, colorOf(0xFF990000));
    }

    void filterPreviewLooksAsApplied_data() { addBlendRows(); }

    void filterPreviewLooksAsApplied()
    {
        QFETCH(int, mode);
        BlendFixture f;
        Layer *plain = styled(f.addLayer(Red), LayerInfo::Mask_NONE, 0.7f, mode);
        Layer *base = styled(f.addLayer(Green), LayerInfo::MASK_BOTTOM, 0.7f, mode);
        Layer *top = styled(f.addLayer(Blue), LayerInfo::MASK_TOP, 0.7f, mode);
        // Stands for the filter's result and covers just the left half. As the layer is not shown
        // under the preview, its own pixels must not fill the right half.
        paintRect(*f.member().strokeCanvas, {0, 0, 4, 8}, Upper);
        f.member().showLayerUnderPreview = false;
        // Equal to the layers' own opacity, so that preview and applied result can be compared
        // byte for byte.
        f.scene.strokeOpacity = 0.7f;

        for (Layer *layer : {plain, base, top}) {
            f.stack.setActiveLayer(0, layer);
            f.scene.toolKind = CanvasToolKind::FilterPreview;
            f.compositeAll();
            const PixelBuffer previewed = f.picture().readPixels();

            // Applies the filter by copying the preview into the layer; nothing else changes but
            // the tool.
            layer->canvas()->copyFrom(*f.member().strokeCanvas->target());
            f.scene.toolKind = CanvasToolKind::Paint;
            f.compositeAll();
            QCOMPARE(previewed, f.picture().readPixels());
        }
    }

    void transformPreviewLeavesNoTrail()
    {
        SceneFixture f(8, 8);
        styled(f.addLayer(Red, PixelRect{0, 0, 4, 8}), LayerInfo::MASK_BOTTOM);
        f.stack.setActiveLayer(0, styled(f.addLayer(0, PixelRect{}), LayerInfo::MASK_TOP));
        f.compositeAll();
        FakeDeformation deformation(*f.member().strokeCanvas);
        RenderTarget source(1, 1);
        startTransform(f, deformation, source);

        // Covers columns 3 and 4, while the base ends at column 3, so the clipped preview shows on
        // one side of that edge only.
        deformation.bounds = {3, 0, 5, 2};
        f.composite();
        QCOMPARE(pixelAt(f.picture(), 3, 0), Blue);
        QCOMPARE(pixelAt(f.picture(), 4, 0), White);

        // Bound for a new layer above the group, it is no longer clipped.
        f.scene.previewOnTop = true;
        deformation.bounds = {3, 6, 5, 8};
        // Nothing is marked dirty by hand here. The compositor itself has to restore the place the
        // square left as well as draw the new one.
        f.composite();
        QCOMPARE(pixelAt(f.picture(), 3, 0), Red);
        QCOMPARE(pixelAt(f.picture(), 4, 7), Blue);
        // One drawing of the handles for each of the two composites.
        QCOMPARE(deformation.handlesDrawn, 2);
    }

    void transformPreviewWithoutBoundsKeepsTheLastOnes()
    {
        SceneFixture f(8, 8);
        f.stack.setActiveLayer(0, f.addLayer(Red));
        f.compositeAll();
        FakeDeformation deformation(*f.member().strokeCanvas);
        RenderTarget source(1, 1);
        startTransform(f, deformation, source);

        deformation.bounds = {0, 0, 2, 2};
        f.composite();
        QCOMPARE(pixelAt(f.picture(), 1, 1), Blue);

        // The square is still painted in the same place, but the reported bounds are now empty.
        // Taking them literally would lose track of the area to redraw later.
        deformation.reportsBounds = false;
        f.composite();
        QCOMPARE(pixelAt(f.picture(), 1, 1), Blue);
        QCOMPARE(f.scene.transformBounds, (PixelRect{0, 0, 2, 2}));

        // Where the square stood unannounced is redrawn once it moves on.
        deformation.reportsBounds = true;
        deformation.bounds = {6, 6, 8, 8};
        f.composite();
        QCOMPARE(pixelAt(f.picture(), 1, 1), Red);
        QCOMPARE(pixelAt(f.picture(), 7, 7), Blue);
        QCOMPARE(f.scene.transformBounds, (PixelRect{6, 6, 8, 8}));
    }

    void soloLayerOfAnySizeGetsThePicture_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("flipY");
        QTest::addColumn<bool>("team");
        QTest::newRow("canvas size") << 32 << false << false;
        QTest::newRow("canvas size, flipped") << 32 << true << false;
        QTest::newRow("thumbnail") << 8 << false << false;
        QTest::newRow("thumbnail, flipped") << 8 << true << false;
        QTest::newRow("thumbnail in a room") << 8 << false << true;
    }

    void soloLayerOfAnySizeGetsThePicture()
    {
        QFETCH(int, size);
        QFETCH(bool, flipY);
        QFETCH(bool, team);
        SceneFixture f(32, 32);
        f.scene.teamMode = team;
        f.addMember(0);
        styled(f.addLayer(Lower, PixelRect{0, 0, 16, 24}), LayerInfo::MASK_BOTTOM);
        styled(f.addLayer(Upper, PixelRect{0, 0, 32, 8}), LayerInfo::MASK_TOP, 1, LayerInfo::SCREEN);
        // A line thinner than a thumbnail's pixel.
        Layer *ink =
            styled(f.addLayer(0xFF000000, PixelRect{24, 0, 25, 32}), LayerInfo::Mask_NONE, 1, LayerInfo::MULTIPLY);
        f.compositeAll();
        // The screen's picture, scaled down smoothly, is the reference. At 32 to 8 a thumbnail
        // pixel averages 4 x 4 canvas pixels, so the line one pixel wide must darken its column by
        // a quarter; sampling single pixels would miss it or make it too dark.
        const QImage expected = premultipliedImage(f.picture())
                                    .mirrored(false, flipY)
                                    .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

        const std::unique_ptr<Layer> solo = f.makeLayer();
        solo->resize(size, size);
        f.scene.soloLayer = solo.get();
        f.scene.sameSizeTarget = size == 32;
        // Both were off when the reference was made, so the solo rendering has to come out the
        // same with them on.
        f.scene.antialias = f.scene.onionSkin = true;
        f.scene.flipY = flipY;
        f.composite();
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                COMPARE_COLOR(*solo->canvas(), x, y, colorOf(expected.pixel(x, y)));
        }

        // What the screen is kept up to date from is neither overwritten nor taken for done.
        const PixelBuffer kept = f.member().compositeLayer->readPixels();
        // Hiding the line would change the screen's picture, so a composite that wrote to the
        // member's layer would show in the comparison. The dirty region must also stay whole for
        // the next rendering to the screen.
        ink->setVisible(false);
        f.compositeAll();
        QCOMPARE(f.member().compositeLayer->readPixels(), kept);
        QCOMPARE(f.member().dirtyRegion, f.picture().rect());
    }

    void roomMembersAreStackedByKey()
    {
        SceneFixture f(8, 8);
        f.scene.teamMode = true;
        f.addMember(0);
        f.addMember(7);
        // Added before the other layer but for member 7, so it ends up on top only if the key
        // decides and not the order of creation.
        Layer *upper = f.addLayer(Upper, std::nullopt, 7);
        f.addLayer(Lower);
        f.compositeAll();
        const Color below = over(colorOf(Lower), colorOf(White));
        COMPARE_COLOR(f.picture(), 0, 0, over(colorOf(Upper), below));

        // What a member paints while hidden is there once they are shown again.
        f.member(7).compositeLayer->setVisible(false);
        upper->canvas()->fill(Blue);
        f.member(7).dirtyRegion = f.picture().rect();
        f.composite();
        COMPARE_COLOR(f.picture(), 0, 0, below);
        f.member(7).compositeLayer->setVisible(true);
        // Names one corner pixel only. The blue at (0, 0) can appear only if the region that came
        // in while the member was hidden was not dropped.
        f.member(7).dirtyRegion = {7, 7, 8, 8};
        f.composite();
        QCOMPARE(pixelAt(f.picture(), 0, 0), Blue);
    }

    void regionsMergeWhenThatIsNoMoreWork()
    {
        using Regions = std::vector<PixelRect>;
        // Two areas of 100 make 200, less than the 15 x 15 = 225 of the box around both, so they
        // stay apart. In the next case the box has 100 against 100 + 50, so they merge.
        QCOMPARE(mergedRegions({{0, 0, 10, 10}, {5, 5, 15, 15}}), (Regions{{0, 0, 10, 10}, {5, 5, 15, 15}}));
        QCOMPARE(mergedRegions({{0, 0, 10, 10}, {0, 0, 10, 5}}), (Regions{{0, 0, 10, 10}}));
        QCOMPARE(mergedRegions({}), Regions());
    }
};

MORVATELLE_TEST_MAIN(CompositorTest)
#include "tst_compositor.moc"
