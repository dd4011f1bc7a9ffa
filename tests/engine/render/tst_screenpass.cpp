/*
 * Composites small scenes into an offscreen screen and reads pixels back to check what the user
 * would see. A test builds a SceneFixture, paints layers, sets zoom, angle or mirroring on its
 * view, composites, and then probes the result at canvas positions. The checks cover two ways of
 * drawing the picture, directly and from reduced tiles, as well as partial frames and member
 * labels. Painting on a layer does not by itself announce the change, so tests that expect a
 * partial update also set the member's dirtyRegion before compositing.
 */
#include "engine/render/PictureTileCache.h"
#include "services/Setting.h"
#include "tests/support/GlStateCheck.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestPictures.h"

#include <QScopedValueRollback>

namespace {

constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Green = 0xFF00FF00;
constexpr QRgb Blue = 0xFF0000FF;

// Goes from canvas to view units, then by the pixel ratio to device pixels, so a probe names the
// same spot of the picture at any zoom, angle or mirroring. The cast cuts off fractions, and the
// spot has to lie on the screen.
QRgb shownAt(const SceneFixture &f, float canvasX, float canvasY)
{
    const QPointF device = f.view.mapFromCanvas(canvasX, canvasY) * f.scene.devicePixelRatio;
    return pixelAt(f.screen, int(device.x()), int(device.y()));
}

void zoomAndTurn(SceneFixture &f, float zoom, float angle = 0)
{
    // The view takes a factor relative to its present zoom, hence the division: going from 0.5 to
    // 0.3 passes 0.6. The canvas centre is the fixed point.
    f.view.zoomRotateAt(f.view.canvasWidth() / 2, f.view.canvasHeight() / 2, zoom / f.view.zoom(), 0, 0, angle);
}

} // namespace

class ScreenPassTest : public QObject
{
    Q_OBJECT

private slots:
    void showsThePictureOnTheBackdrop_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<float>("angle");
        QTest::addColumn<bool>("mirrored");
        // The path follows from the zoom: the rows at 0.4 are drawn from tiles, those at 0.8 and 1
        // directly.
        QTest::newRow("direct") << 1.0f << 0.0f << false;
        QTest::newRow("direct, mirrored and turned") << 0.8f << 30.0f << true;
        QTest::newRow("tiles") << 0.4f << 0.0f << false;
        QTest::newRow("tiles, mirrored and turned") << 0.4f << 30.0f << true;
    }

    void showsThePictureOnTheBackdrop()
    {
        QFETCH(float, zoom);
        QFETCH(float, angle);
        QFETCH(bool, mirrored);
        SceneFixture f(300, 200, {400, 400});
        f.addLayer(Red, PixelRect{0, 0, 100, 100});
        zoomAndTurn(f, zoom, angle);
        f.view.setMirrored(mirrored);
        f.compositeAll();
        // The probes lie inside the red square, to its right, below it, and outside the canvas.
        // They are canvas positions, so the same colours are expected in each row.
        QCOMPARE(shownAt(f, 50, 50), Red);
        QCOMPARE(shownAt(f, 250, 50), White);
        QCOMPARE(shownAt(f, 50, 150), White);
        QCOMPARE(shownAt(f, -10, 50), SceneFixture::Backdrop);
        QCOMPARE(glStateFaults({f.picture().texture()}), QStringList());

        // Hidden paper gives way to an opaque checkerboard.
        f.scene.backgroundVisible = false;
        f.compositeAll();
        QSet<QRgb> cells;
        // The samples start beyond the red square, which ends at 100. A set ignores the size and
        // order of the cells, yet a blended or translucent pixel would add a third colour and
        // fail.
        for (int x = 110; x < 290; x += 5)
            cells << shownAt(f, float(x), 100);
        QCOMPARE(cells, QSet<QRgb>({White, 0xFFCCCCCC}));
        QCOMPARE(shownAt(f, 50, 50), Red);
    }

    void mirroredFrameKeepsItsScale()
    {
        SceneFixture f(100, 100);
        f.view.setup(100, 100, 200, 150, 0.25f, 0, true);
        f.view.setMirrored(true);
        f.addLayer(Red, PixelRect{0, 0, 35, 100});
        f.compositeAll();
        // The probes sit two canvas pixels either side of the edge at 35, so a mirrored frame
        // drawn at a slightly wrong scale pushes the edge past one of them.
        QCOMPARE(shownAt(f, 33, 50), Red);
        QCOMPARE(shownAt(f, 37, 50), White);
    }

    void tilesAtHalfSizeMatchTheDirectPicture()
    {
        SceneFixture f(520, 300, {310, 200});
        Layer *layer = f.addLayer(0, PixelRect{});
        // The patches step by 13 and 7, so their edges fall on odd and even pixels alike, which is
        // where halving is delicate. The last one ends at 516, 294, still inside the canvas.
        for (int i = 0; i < 40; ++i)
            paintRect(*layer->canvas(), {13 * i, 7 * i, 13 * i + 9, 7 * i + 21}, qRgb(6 * i, 255 - 5 * i, i % 2 * 255));
        // Half size is the largest zoom that still uses tiles, and the rest of the test depends on
        // starting exactly there.
        QCOMPARE(f.view.zoom(), 0.5f);
        f.compositeAll();
        const QImage fromTiles = premultipliedImage(f.screen);

        // Just above one half the direct path takes over, while the picture moves by only about
        // 0.0005 pixels over its 520 pixels of width. Any larger difference therefore comes from
        // the path and not from the geometry.
        zoomAndTurn(f, 0.500001f);
        f.composite();
        QVERIFY(largestDifference(premultipliedImage(f.screen), fromTiles) <= 2);

        // Only the direct path sees a change that the tiles were not told of.
        f.scene.compositeLayer->canvas()->fill(Red);
        f.composite();
        QCOMPARE(shownAt(f, 400, 50), Red);
        // Back at half size the old picture has to return unchanged, which shows that the tiles
        // were kept and that the two zooms really take different paths.
        f.view.fitToView(CanvasView::FitWithMargin, true);
        f.composite();
        QCOMPARE(premultipliedImage(f.screen), fromTiles);
    }

    void changesMadeWhileZoomedInReachTheTiles()
    {
        SceneFixture f(520, 300, {310, 200});
        Layer *layer = f.addLayer(Red);
        f.compositeAll();
        zoomAndTurn(f, 2);
        paintRect(*layer->canvas(), {500, 280, 520, 300}, Blue);
        // This frame is drawn directly at zoom 2 and uses up the region. The tiles must take note
        // of it all the same, or the zoom to 0.3 would show the old red. The piece touches the far
        // corner of the canvas, where the last tile ends.
        f.member().dirtyRegion = {500, 280, 520, 300};
        f.composite();
        zoomAndTurn(f, 0.3f);
        f.composite();
        QCOMPARE(shownAt(f, 510, 290), Blue);
    }

    void partialFrameEqualsAFullOne_data()
    {
        QTest::addColumn<float>("ratio");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<float>("angle");
        QTest::newRow("plain") << 1.0f << 1.0f << 0.0f;
        QTest::newRow("dense screen") << 2.0f << 1.0f << 0.0f;
        QTest::newRow("fractional ratio, turned") << 1.5f << 0.9f << 50.0f;
        QTest::newRow("magnified") << 1.0f << 3.3f << 10.0f;
        QTest::newRow("tiles") << 2.0f << 0.2f << 0.0f;
    }

    // Draws a partial frame over the last one, then a full frame from nothing, and requires the
    // two to be identical pixel for pixel.
    void partialFrameEqualsAFullOne()
    {
        QFETCH(float, ratio);
        QFETCH(float, zoom);
        QFETCH(float, angle);
        SceneFixture f(120, 90, {200, 150}, ratio);
        Layer *layer = f.addLayer(Red);
        zoomAndTurn(f, zoom, angle);
        f.view.setMirrored(angle != 0);
        f.compositeAll();

        // A piece of a stroke, and the cursor of the last frame. The corner pixel tells whether all was drawn.
        const PixelRect piece{65, 30, 75, 38};
        paintRect(*layer->canvas(), piece, Blue);
        f.member().dirtyRegion = piece;
        f.scene.toolKind = CanvasToolKind::Stroke;
        // The rectangle is in view units while the screen is painted in device pixels, so at ratio
        // 1.5 the green runs from 30, 150 to 60, 180. It stands for an old cursor that the next
        // frame has to wipe out.
        f.scene.pendingWidgetRect = {20, 100, 40, 120};
        paintRect(f.screen, {int(20 * ratio), int(100 * ratio), int(40 * ratio), int(120 * ratio)}, Green);
        const QRgb corner = pixelAt(f.screen, 0, 0);
        // A marker outside both areas to be redrawn: it survives a partial frame, and a full one
        // would paint over it.
        paintRect(f.screen, {0, 0, 1, 1}, Green);
        f.composite();
        QCOMPARE(pixelAt(f.screen, 0, 0), Green);
        QVERIFY(f.scene.pendingWidgetRect.isEmpty());
        QCOMPARE(glStateFaults(), QStringList());

        // The partial frame rightly left the marker alone, so the true colour goes back before the
        // comparison.
        paintRect(f.screen, {0, 0, 1, 1}, corner);
        const PixelBuffer partial = f.screen.readPixels();
        // Clearing removes the old pixels, so the second frame cannot match by leaving them in
        // place; invalidateScreen makes it draw everything.
        f.screen.clear();
        f.stack.invalidateScreen();
        f.composite();
        QVERIFY(partial == f.screen.readPixels());
    }

    void frameIsFullWhenTheLastOneIsOfNoUse_data()
    {
        QTest::addColumn<QString>("cause");
        // The test compares these names as text to choose what to disturb, so a name changed here
        // has to change there too.
        for (const char *cause : {"pan", "mirror", "shape outline", "frame that went elsewhere"})
            QTest::newRow(cause) << cause;
    }

    void frameIsFullWhenTheLastOneIsOfNoUse()
    {
        QFETCH(QString, cause);
        SceneFixture f(120, 90);
        if (cause == "shape outline") {
            // The outline has to be part of the first frame; the switch to another tool below then
            // leaves it behind on the screen.
            f.scene.toolKind = CanvasToolKind::Stroke;
            f.member().brushType = DrawLine::ELLIPSE;
        }
        f.compositeAll();
        if (cause == "frame that went elsewhere")
            f.stack.composite(f.scene);

        f.scene.toolKind = CanvasToolKind::Paint;
        f.view.pan(cause == "pan" ? 3 : 0, 0);
        f.view.setMirrored(cause == "mirror");
        // Gives the frame a small area to redraw, away from the corner. If it redrew only that,
        // the corner would keep the green of the fill.
        f.scene.pendingWidgetRect = {100, 100, 110, 110};
        f.screen.fill(Green);
        f.composite();
        QCOMPARE(pixelAt(f.screen, 0, 0), SceneFixture::Backdrop);
    }

    void labelsStandUprightOnTheirPlace()
    {
        SceneFixture f(120, 90);
        QImage name(20, 10, QImage::Format_RGB32);
        name.fill(Blue);
        // One red pixel marks the top left of the label, so a flipped or shifted label shows at
        // once.
        name.setPixel(0, 0, Red);
        MemberLabel &label = f.scene.memberLabels[42];
        label.labelCanvas =
            std::make_unique<LayerCanvas>(&f.view, f.context.vao(), std::make_unique<RenderTarget>(name), nullptr);
        label.userId = 42;
        label.posX = 30;
        // The position is the lower left corner of the label: at 20 by 10 it covers x 30 to 49 and
        // y 15 to 24. The red pixel is thus expected at 30, 15.
        label.posY = 25;
        label.visible = true;
        const auto topLeftOnScreen = [&f] {
            f.compositeAll();
            return shownAt(f, 30.5f, 15.5f);
        };
        QCOMPARE(topLeftOnScreen(), Red);

        // The user's own name shows only in replays and pictures.
        const QScopedValueRollback user(appSetting()->user.id, 42);
        QCOMPARE(topLeftOnScreen(), White);
        const std::unique_ptr<LayerCanvas> sheet = f.makeCanvas();
        f.stack.drawMemberLabels(sheet.get(), f.scene);
        QCOMPARE(pixelAt(*sheet, 30, 15), Red);
        QCOMPARE(pixelAt(*sheet, 49, 24), Blue);
        f.scene.replaying = true;
        QCOMPARE(topLeftOnScreen(), Red);

        // The label goes with the member's layer: hiding the layer hides the name, even in a
        // replay.
        f.member().compositeLayer->setVisible(false);
        QCOMPARE(topLeftOnScreen(), White);
    }
};

MORVATELLE_TEST_MAIN(ScreenPassTest)
#include "tst_screenpass.moc"
