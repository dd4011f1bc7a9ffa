/*
 * Composites layered scenes and checks that two shortcuts leave the picture unchanged: putting off
 * what lies outside the view, and merging the layers below a running stroke. For the first, a
 * small view is compared with one that shows the whole canvas, before and after completePicture().
 * For the second, the same stroke frames are drawn with and without merging. The tests alter a
 * canvas or a layer, set the member's dirty region and then composite, so that each frame knows
 * what to redraw.
 */
#include "engine/render/CurrentBrushes.h"
#include "tests/support/SampleStroke.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

#include <QScopeGuard>

#include <functional>

namespace {

constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Blue = 0xFF0000FF;
constexpr QRgb Paper = 0xFFE0D0B0;

constexpr int Width = 400;
constexpr int Height = 300;
/// Shows about a quarter of the canvas at actual size, so that its corners lie off-screen.
constexpr QSize SmallView(120, 90);

// Reads the screen where a canvas point is shown: the view maps it to widget coordinates, and the
// device pixel ratio turns those into pixels of the screen image.
QRgb shownAt(const SceneFixture &f, float canvasX, float canvasY)
{
    const QPointF device = f.view.mapFromCanvas(canvasX, canvasY) * f.scene.devicePixelRatio;
    return pixelAt(f.screen, int(device.x()), int(device.y()));
}

/// Pans so that a canvas point comes to the middle of the widget.
void centreOn(SceneFixture &f, float x, float y)
{
    const QPointF shown = f.view.mapFromCanvas(x, y);
    // The pan is the distance from where the point is shown now to the middle, so it holds for any
    // zoom, angle or mirroring already set.
    f.view.pan(f.view.widgetWidth() / 2 - float(shown.x()), f.view.widgetHeight() / 2 - float(shown.y()));
}

// Returns the layer, so that a call can wrap addLayer() or be followed by another setter.
Layer *styled(Layer *layer, int clipType, float opacity, int mode = LayerInfo::NORMAL)
{
    layer->setClipMaskType(LayerInfo::ClipMaskType(clipType));
    layer->setOpacity(opacity);
    layer->setBlendMode(mode);
    return layer;
}

/// Translucent layers in several modes and a clipping group, so that every way of laying a layer is on the picture.
void addVariedLayers(SceneFixture &f)
{
    f.scene.backgroundColor = Paper;
    f.addLayer(0xB0308060, PixelRect{0, 0, 250, Height});
    styled(f.addLayer(0xC0A04090, PixelRect{100, 50, Width, 250}), LayerInfo::Mask_NONE, 0.7f, LayerInfo::MULTIPLY);
    // This layer and the next form one clipping group, from its bottom to its top.
    styled(f.addLayer(0x9020C0F0, PixelRect{0, 100, Width, 200}), LayerInfo::MASK_BOTTOM, 0.8f);
    styled(f.addLayer(0xD0F0F000, PixelRect{150, 0, 300, Height}), LayerInfo::MASK_TOP, 0.9f, LayerInfo::SCREEN);
}

using Change = std::function<void(SceneFixture &)>;

} // namespace

// Lets a function that alters the scene travel through a test data column.
Q_DECLARE_METATYPE(Change)

class ViewCompositeTest : public QObject
{
    Q_OBJECT

private slots:
    void changesOffScreenShowOnceTheyComeIntoView_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QSize>("size");
        QTest::newRow("actual size") << 1.0f << QSize(Width, Height);
        // At this zoom the view spans 120 / 0.4 = 300 by 225 canvas pixels, so the canvas is made
        // three times larger to keep its corners outside.
        QTest::newRow("from tiles") << 0.4f << QSize(3 * Width, 3 * Height);
    }

    void changesOffScreenShowOnceTheyComeIntoView()
    {
        QFETCH(float, zoom);
        QFETCH(QSize, size);
        SceneFixture f(size.width(), size.height(), SmallView);
        f.view.fitToView(CanvasView::ActualSize, false);
        // Zooms about the middle of the canvas. At actual size the view then spans 140 to 260
        // across and 105 to 195 down, well away from the corner painted below.
        f.view.zoomRotateAt(size.width() / 2.0f, size.height() / 2.0f, zoom, 0, 0, 0);
        Layer *layer = f.addLayer(Red);
        f.compositeAll();
        QCOMPARE(shownAt(f, size.width() / 2.0f, size.height() / 2.0f), Red);

        // The corner is far outside the view: the frame leaves it for later.
        paintRect(*layer->canvas(), {0, 0, 30, 30}, Blue);
        f.member().dirtyRegion = {0, 0, 30, 30};
        f.composite();
        QVERIFY(f.stack.isPictureIncomplete());
        // Reads the composited picture, not the screen, to show that the work was really put off.
        QVERIFY(pixelAt(f.picture(), 10, 10) != Blue);

        // The test marks no new region here: the pan alone has to bring in the change that was
        // left waiting.
        centreOn(f, 30, 30);
        f.composite();
        QCOMPARE(pixelAt(f.picture(), 10, 10), Blue);
        QCOMPARE(shownAt(f, 15, 15), Blue);
        // Outside the blue square but now in view, so this shows that the frame did not spread the
        // change beyond its rectangle.
        QCOMPARE(shownAt(f, 50, 50), Red);
        // What the first frame left of the whole-canvas change shows too.
        QCOMPARE(shownAt(f, 60, 10), Red);
        QCOMPARE(shownAt(f, 10, 60), Red);

        // The far corner still waits, until the picture is asked for as a whole.
        const int right = size.width() - 5;
        const int bottom = size.height() - 5;
        QVERIFY(f.stack.isPictureIncomplete());
        QVERIFY(pixelAt(f.picture(), right, bottom) != Red);
        f.stack.completePicture(f.scene);
        QVERIFY(!f.stack.isPictureIncomplete());
        QCOMPARE(pixelAt(f.picture(), right, bottom), Red);
    }

    void completedPictureEqualsAWholeComposite_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<float>("angle");
        QTest::addColumn<bool>("mirrored");
        QTest::newRow("actual size") << 1.0f << 0.0f << false;
        QTest::newRow("magnified and turned") << 3.0f << 35.0f << false;
        QTest::newRow("reduced and mirrored") << 0.3f << 0.0f << true;
    }

    void completedPictureEqualsAWholeComposite()
    {
        QFETCH(float, zoom);
        QFETCH(float, angle);
        QFETCH(bool, mirrored);

        // The reference sees the whole canvas in every frame.
        SceneFixture whole(Width, Height, {2 * Width, 2 * Height});
        addVariedLayers(whole);
        whole.compositeAll();

        SceneFixture f(Width, Height, SmallView);
        // The zoom, turn and mirroring have to be set before the layers are composited, since the
        // view decides what the first frame puts off.
        f.view.fitToView(CanvasView::ActualSize, false);
        f.view.setMirrored(mirrored);
        f.view.zoomRotateAt(Width / 2.0f, Height / 2.0f, zoom, 0, 0, angle);
        // Brings the second rectangle painted below into view and keeps the first one outside in
        // all three rows; at 0.3, for instance, the view starts at 320 - 200 = 120, to the right
        // of its edge at 90.
        centreOn(f, 320, 60);
        addVariedLayers(f);
        f.compositeAll();
        // Without something put off, the comparison at the end would prove nothing.
        QVERIFY(f.stack.isPictureIncomplete());

        // Changes on and off the screen, in both.
        for (SceneFixture *fixture : {&whole, &f}) {
            for (const PixelRect &rect : {PixelRect{10, 200, 90, 290}, PixelRect{300, 40, 340, 80}}) {
                // Half transparent paint on the multiplying layer, so that blending a region twice
                // or in the wrong order would change the colour.
                paintRect(*fixture->stack.layerAt(0, 1)->canvas(), rect, 0x80FF8000);
                // One frame for each rectangle, so the small view puts off one change and draws
                // the other.
                fixture->member().dirtyRegion = rect;
                fixture->composite();
            }
        }
        // The pictures have to differ before completion; otherwise the equality below could hold
        // without completePicture() doing anything.
        QVERIFY(premultipliedImage(f.picture()) != premultipliedImage(whole.picture()));
        f.stack.completePicture(f.scene);
        QCOMPARE(premultipliedImage(f.picture()), premultipliedImage(whole.picture()));
    }

    /// Stroke frames drawn over the layers merged below the active layer, against the walk of every layer.
    void mergedLayersBelowAStrokeLookAsTheWalk_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<Change>("arrange");
        QTest::addColumn<Change>("midStroke");
        const Change none = [](SceneFixture &) {};
        // The changes stored in the rows run long after this function has returned. They therefore
        // capture this helper by copy; a reference would dangle.
        const auto layer = [](SceneFixture &f, int index) { return f.stack.layerAt(0, index); };

        // With five layers and index 2 active, there are two layers below the stroke and two above
        // it.
        QTest::newRow("normal") << 2 << none << none;
        // The lambdas are wrapped in Change because a test row accepts only the exact type of its
        // column.
        QTest::newRow("active layer multiplies")
            << 2 << Change([=](SceneFixture &f) { layer(f, 2)->setBlendMode(LayerInfo::MULTIPLY); }) << none;
        QTest::newRow("multiply above")
            << 2 << Change([=](SceneFixture &f) { layer(f, 3)->setBlendMode(LayerInfo::MULTIPLY); }) << none;
        QTest::newRow("screen below")
            << 2 << Change([=](SceneFixture &f) { layer(f, 1)->setBlendMode(LayerInfo::SCREEN); }) << none;
        QTest::newRow("clipping group below") << 2 << Change([=](SceneFixture &f) {
            styled(layer(f, 0), LayerInfo::MASK_BOTTOM, 0.9f);
            styled(layer(f, 1), LayerInfo::MASK_TOP, 0.8f, LayerInfo::MULTIPLY);
        }) << none;
        QTest::newRow("clipping group above") << 2 << Change([=](SceneFixture &f) {
            styled(layer(f, 3), LayerInfo::MASK_BOTTOM, 0.9f);
            styled(layer(f, 4), LayerInfo::MASK_TOP, 0.8f);
        }) << none;
        // The group spans the active layer, so its bottom lies among the layers below the stroke
        // and its top above them.
        QTest::newRow("active layer in a clipping group") << 2 << Change([=](SceneFixture &f) {
            styled(layer(f, 1), LayerInfo::MASK_BOTTOM, 0.9f);
            styled(layer(f, 2), LayerInfo::MASK_MIDDLE, 1);
            styled(layer(f, 3), LayerInfo::MASK_TOP, 0.8f);
        }) << none;
        QTest::newRow("hidden layers") << 2 << Change([=](SceneFixture &f) {
            layer(f, 1)->setVisible(false);
            styled(layer(f, 4), LayerInfo::Mask_NONE, 1, LayerInfo::MULTIPLY)->setVisible(false);
        }) << none;
        // The next rows change a layer between stroke frames, below the active layer first and
        // then above it, so a merge made for earlier frames must not show through.
        QTest::newRow("opacity below changes mid-stroke")
            << 2 << none << Change([=](SceneFixture &f) { layer(f, 1)->setOpacity(0.3f); });
        QTest::newRow("opacity above changes mid-stroke")
            << 2 << none << Change([=](SceneFixture &f) { layer(f, 3)->setOpacity(0.4f); });
        QTest::newRow("layer above hidden mid-stroke")
            << 2 << none << Change([=](SceneFixture &f) { layer(f, 4)->setVisible(false); });
        QTest::newRow("blend mode above changes mid-stroke")
            << 2 << none << Change([=](SceneFixture &f) { layer(f, 3)->setBlendMode(LayerInfo::MULTIPLY); });
        // At the two ends of the stack there is either no layer below the stroke or none above it.
        QTest::newRow("bottom layer active") << 0 << none << none;
        QTest::newRow("top layer active") << 4 << none << none;
    }

    void mergedLayersBelowAStrokeLookAsTheWalk()
    {
        QFETCH(int, active);
        QFETCH(Change, arrange);
        QFETCH(Change, midStroke);

        Brush brush = plainBrush(1);
        brush.set_color(int(0xFF20A0E0));
        brush.set_alpha(0.6f);
        CurrentBrushes::instance().setPenBrush(0, &brush);
        // The brushes are shared by the whole process. The guard is declared after the brush and
        // so runs first, taking the pointer back before the brush is destroyed, even when a check
        // returns early.
        const auto forget = qScopeGuard([] { CurrentBrushes::instance().setPenBrush(0, nullptr); });

        // Plays the whole stroke in a fresh scene and returns the picture after each frame, so
        // that the two runs differ only in the merging switch.
        const auto frames = [&](bool merges) {
            SceneFixture f(Width, Height, {2 * Width, 2 * Height});
            f.stack.setMergesBelowStroke(merges);
            f.scene.backgroundColor = Paper;
            for (int i = 0; i < 5; ++i) {
                // Each layer is shifted by 40 and 25 from the one before; the last ends exactly at
                // 400 by 300. All five overlap from (160, 100) to (240, 200), where an error in
                // any of them would show.
                const PixelRect rect{40 * i, 25 * i, 240 + 40 * i, 200 + 25 * i};
                styled(f.addLayer(qRgba(50 * i, 200 - 40 * i, 90 + 30 * i, 90 + 30 * i), rect), LayerInfo::Mask_NONE,
                       1 - 0.1f * float(i));
            }
            arrange(f);
            // The active layer is chosen after the scene is arranged and before the first whole
            // composite, so the stroke starts from a finished picture.
            f.stack.setActiveLayer(0, f.stack.layerAt(0, active));
            f.compositeAll();

            MemberStroke &member = f.member();
            member.toolKind = CanvasToolKind::Stroke;
            QVector<QImage> shown;
            // Adds to the stroke canvas without clearing it, as a growing stroke does, and marks
            // only the new rectangle.
            const auto frame = [&](const PixelRect &rect) {
                paintRect(*member.strokeCanvas, rect, 0xB0000000);
                member.dirtyRegion = rect;
                f.composite();
                shown << premultipliedImage(f.picture());
            };
            // Far apart, so that the merged layers are made ready piece by piece.
            frame({10, 10, 20, 40});
            frame({18, 30, 350, 38});
            midStroke(f);
            // A changed opacity or mode affects the layer everywhere, so the whole picture is
            // marked and not just the path of the stroke.
            member.dirtyRegion = f.picture().rect();
            f.composite();
            shown << premultipliedImage(f.picture());
            // Drawn after the change, in a region that the earlier stroke frames did not reach.
            frame({300, 200, 390, 290});
            member.toolKind = CanvasToolKind::Paint;
            return shown;
        };

        const QVector<QImage> walked = frames(false);
        const QVector<QImage> merged = frames(true);
        QCOMPARE(merged.size(), walked.size());
        // The index tells the stage: 0 and 1 come before the mid-stroke change, 2 is the change
        // itself and 3 the stroke going on. Equality is exact; the largest difference only helps
        // to read a failure.
        for (int i = 0; i < walked.size(); ++i) {
            if (merged[i] != walked[i])
                QFAIL(qPrintable(QStringLiteral("frame %1 differs by up to %2")
                                     .arg(i)
                                     .arg(largestDifference(merged[i], walked[i]))));
        }
    }
};

MORVATELLE_TEST_MAIN(ViewCompositeTest)
#include "tst_viewcomposite.moc"
