/*
 * Checks the geometry that ties canvas, widget and navigator together by asking where known points
 * land. A view is set up with canvas and widget sizes, changed by fitting, zooming, panning or
 * mirroring, and its mapped points are compared with positions worked out by hand. The matrices
 * are held against the same positions, so that drawing and point mapping cannot drift apart. Later
 * tests turn to image placement, quads, texture coordinates and pixels read back.
 */
#include "engine/render/CanvasView.h"
#include "tests/support/TestMain.h"

#include <QImage>

#define COMPARE_POINTS(actual, expected)                                                                               \
    QVERIFY2(QLineF(actual, expected).length() < 0.01,                                                                 \
             qPrintable(QString("(%1, %2)").arg((actual).x()).arg((actual).y())))

namespace {

/// Where a matrix puts a point in a viewport of that size, y downwards.
QPointF onScreen(const QMatrix4x4 &matrix, QPointF point, QSize viewport)
{
    // Clip space runs from -1 to 1 with y upwards, so x is shifted and halved while y is also
    // flipped: clip (-1, 1) becomes the viewport's top left corner (0, 0).
    const QPointF clip = matrix.map(point);
    return {(clip.x() + 1) / 2 * viewport.width(), (1 - clip.y()) / 2 * viewport.height()};
}

} // namespace

class TestCanvasView : public QObject
{
    Q_OBJECT

private slots:
    void fits_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("forceMargin");
        QTest::addColumn<QRectF>("shown");
        const QSize square(1000, 1000);
        const QSize wide(2000, 1000);
        QTest::newRow("never enlarged") << QSize(1000, 800) << QSize(1200, 900) << 2 << false
                                        << QRectF(100, 50, 1000, 800);
        // The margin takes 25 from each side, leaving 1000 x 800. The tighter ratio, 1000 / 4000 =
        // 0.25, wins over 800 / 3000, and the 750 high result is centred at (850 - 750) / 2 = 50.
        QTest::newRow("margin") << QSize(4000, 3000) << QSize(1050, 850) << 2 << false << QRectF(25, 50, 1000, 750);
        QTest::newRow("actual size") << wide << square << 1 << false << QRectF(-500, 0, 2000, 1000);
        QTest::newRow("cover") << square << wide << 3 << false << QRectF(0, -500, 2000, 2000);
        QTest::newRow("forced margin") << square << wide << 3 << true << QRectF(525, 25, 950, 950);
        QTest::newRow("stretch") << square << wide << 0 << false << QRectF(0, 0, 2000, 1000);
        // Taking the margin off 50 x 20 leaves no room at all, so the canvas is expected to shrink
        // to a single centred pixel and not to a zero or negative size.
        QTest::newRow("widget within the margin") << square << QSize(50, 20) << 2 << false << QRectF(24.5, 9.5, 1, 1);
        QTest::newRow("widget not laid out yet") << square << QSize(0, 0) << 3 << false << QRectF(0, 0, 1, 1);
    }

    void fits()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, widget);
        QFETCH(int, mode);
        QFETCH(bool, forceMargin);
        QFETCH(QRectF, shown);

        CanvasView view;
        view.setup(canvas.width(), canvas.height(), widget.width(), widget.height(), 0, 0, true);
        // Disturbs pan, zoom and rotation first, so the checks below fail if fitting keeps a
        // remnant of the earlier view.
        view.zoomRotateAt(10, 20, 3, 4, 5, 60);
        view.fitToView(mode, forceMargin);
        COMPARE_POINTS(view.mapFromCanvas(0, 0), shown.topLeft());
        COMPARE_POINTS(view.mapFromCanvas(canvas.width(), canvas.height()), shown.bottomRight());
        // The zoom is the horizontal scale, which matters for the stretched row: 2000 / 1000 = 2,
        // although its vertical scale is 1.
        QCOMPARE(view.zoom(), float(shown.width() / canvas.width()));
        QCOMPARE(view.rotation(), 0.0f);
    }

    void zoomsAndRotatesAboutAPointAndPansOnScreen()
    {
        CanvasView view;
        view.setup(4000, 3000, 1050, 850, 0, 0, true);
        const QPointF pivot = view.mapFromCanvas(400, 800);
        view.zoomRotateAt(400, 800, 2, 0, 0, 90);
        COMPARE_POINTS(view.mapFromCanvas(400, 800), pivot);
        // The fitted scale of 0.25 doubled is 0.5, so 100 canvas pixels span 50 on screen, and the
        // quarter turn points them downwards.
        COMPARE_POINTS(view.mapFromCanvas(500, 800), pivot + QPointF(0, 50));

        view.pan(10, 0);
        COMPARE_POINTS(view.mapFromCanvas(400, 800), pivot + QPointF(10, 0));
        COMPARE_POINTS(onScreen(view.composedMatrix(), {400, 800}, {1050, 850}), pivot + QPointF(10, 0));
        // The overlay matrix takes screen positions, so the pan and zoom made above must not move
        // the point.
        COMPARE_POINTS(onScreen(view.overlayMatrix(), pivot, {1050, 850}), pivot);

        const QPointF plain = view.mapToCanvas(300, 200);
        view.setMirrored(true);
        const QPointF mirrored = view.mapToCanvas(300, 200);
        COMPARE_POINTS(mirrored, QPointF(4000 - plain.x(), plain.y()));
        COMPARE_POINTS(view.mapFromCanvas(mirrored.x(), mirrored.y()), QPointF(300, 200));
    }

    void aResizeKeepsTheUsersView()
    {
        CanvasView view;
        view.fitToView(CanvasView::FitWithMargin, true); // a widget does this before it knows any size
        view.setup(4000, 4000, 1050, 1050, 0, 0, true);
        view.zoomRotateAt(2000, 2000, 2, 0, 0, 30);
        view.setup(4000, 4000, 550, 850, 0, 0, true);
        // The user's factor of 2 survives while the fit is worked out anew: the width now allows
        // (550 - 50) / 4000 = 0.125, and twice that is 0.25.
        QCOMPARE(view.zoom(), 0.25f);
        QCOMPARE(view.rotation(), 30.0f);
        view.pan(7, 0);
        COMPARE_POINTS(view.mapFromCanvas(2000, 2000), QPointF(282, 425));
    }

    void theNavigatorContainsThePictureAndPansTheView()
    {
        CanvasView view;
        view.setup(400, 200, 450, 250, 0, 0, true);
        view.setupNavigator(400, 200, 100, 100);
        QCOMPARE(view.navigatorZoom(), 0.25f);
        COMPARE_POINTS(onScreen(view.navigatorMatrix(), {0, 0}, {100, 100}), QPointF(0, 25));
        COMPARE_POINTS(onScreen(view.navigatorMatrix(), {400, 200}, {100, 100}), QPointF(100, 75));
        view.navigatorPan(-10, 1);
        // The picture starts at (25, 25) at scale 1. A step in the navigator counts 1 / 0.25 = 4
        // times as much in the view, so (-10, 1) moves it by (-40, 4).
        COMPARE_POINTS(view.mapFromCanvas(0, 0), QPointF(25 - 40, 25 + 4));
    }

    void placesImages()
    {
        using Points = std::array<float, 4>;
        CanvasView view;
        view.setup(400, 200, 500, 500, 0, 0, true);
        const auto corners = [&](bool keepAspect, int count) {
            Points points{0, 0, 50, 100};
            view.setImageFit(50, 100, keepAspect);
            view.mapImagePoints(points.data(), count);
            return points;
        };
        // Keeping the aspect scales 50 x 100 by 2 to fill the height of 200 and centres it at x =
        // (400 - 100) / 2 = 150. Otherwise the image keeps its own size, and an incomplete pair of
        // points is left as it was.
        QCOMPARE(corners(true, 4), (Points{150, 0, 250, 200}));
        QCOMPARE(corners(false, 4), (Points{175, 50, 225, 150}));
        QCOMPARE(corners(true, 3), (Points{0, 0, 50, 100}));
    }

    void quadsAndTextureCoordinatesAgree()
    {
        CanvasView view;
        view.setup(400, 200, 500, 500, 0.25, 0.125, true);
        const PixelRect frame{100, 25, 300, 175};
        QCOMPARE(view.insetQuad(), (Quad{100, 25, 0, 100, 175, 0, 300, 25, 0, 300, 25, 0, 100, 175, 0, 300, 175, 0}));
        QCOMPARE(CanvasView::quadFor(frame), view.insetQuad());
        QCOMPARE(CanvasView::texCoordsFor(frame, 400, 200), view.insetTexCoords());
        QCOMPARE(CanvasView::texCoordsFor({0, 0, 4, 2}, 4, 2), CanvasView::defaultTexCoords());
        // Swapping an edge with its opposite is how a rectangle asks for mirrored texture
        // coordinates.
        QCOMPARE(CanvasView::texCoordsFor({4, 0, 0, 2}, 4, 2), CanvasView::mirroredTexCoordsX());
        QCOMPARE(CanvasView::texCoordsFor({0, 2, 4, 0}, 4, 2), CanvasView::mirroredTexCoordsY());
    }

    void convertsReadBackPixels()
    {
        const PixelBuffer pixels = QByteArray::fromHex("11223344aabbccdd");
        // The bytes are in RGBA order, so 11 22 33 44 becomes 0x44112233 with the alpha moved to
        // the front. The flip brings the second row to the top.
        QCOMPARE(CanvasView::rgbaToArgb(pixels, 1, 2, false).pixel(0, 0), 0x44112233u);
        QCOMPARE(CanvasView::rgbaToArgb(pixels, 1, 2, true).pixel(0, 0), 0xDDAABBCCu);
        // A 2 x 2 image needs 16 bytes and the buffer holds 8, so a null image must come back.
        QVERIFY(CanvasView::rgbaToArgb(pixels, 2, 2, true).isNull());
    }
};

MORVATELLE_TEST_MAIN(TestCanvasView)
#include "tst_canvasview.moc"
