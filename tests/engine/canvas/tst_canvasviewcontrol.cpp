/*
 * Checks how the view of a canvas widget answers zooming, fitting, scrolling, panning and turning.
 * Apart from the check of the zoom table, each test builds its own ShownCanvas, acts on it by
 * direct calls or by synthetic wheel, mouse and pen events, and reads the result from view(), the
 * cursor or a registered Listener. Placement is checked by mapping a canvas point through toWidget
 * and comparing with isNear. Much of the expected arithmetic rests on the default set-up: a 300 by
 * 200 canvas centred in a 400 by 300 widget, so at zoom 1 the canvas origin sits at (50, 50).
 */
#include "engine/render/CanvasView.h"
#include "engine/util/ImageUtils.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>
#include <QWheelEvent>
#include <QtMath>

namespace {

// Keeps the latest report and counts them all, so a test can tell a change that was announced from
// one that was not.
struct Listener : NotifyCanvasTransform
{
    void canvasTransformChanged(const CanvasTransformInfo &changed) override
    {
        info = changed;
        ++calls;
    }

    CanvasTransformInfo info;
    int calls = 0;
};

void sendWheel(CanvasDriver &canvas, QPointF position, QPoint delta)
{
    // The delta goes in as the angle delta, in eighths of a degree, so 120 is one notch of an
    // ordinary wheel. The pixel delta stays empty.
    QWheelEvent event(position, position, {}, delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas.canvas(), &event);
}

bool isNear(QPointF a, QPointF b)
{
    return QLineF(a, b).length() < 0.01;
}

/// A widget position at that angle, clockwise around the centre of the default widget.
QPointF onDial(double degrees)
{
    // Widget y grows downwards, which makes positive angles run clockwise: 90 degrees gives (200,
    // 250), below the centre.
    return QPointF(200, 150) + 100 * QPointF(qCos(qDegreesToRadians(degrees)), qSin(qDegreesToRadians(degrees)));
}

} // namespace

class CanvasViewControlTest : public QObject
{
    Q_OBJECT

private slots:
    void zoomLevelsGrowByThirtyPercent()
    {
        QCOMPARE(int(zoomLevels().size()), 33);
        // Level 0 times 1.3 to the 18th is about 1, so level 18 serves as zoom 1. The last step is
        // cut short: 30.28743 times 1.3 would be about 39.4, but the table ends at 32.
        QCOMPARE(zoomLevels()[0], 0.0088924f);
        QCOMPARE(zoomLevels()[18], 0.9999978f);
        QCOMPARE(zoomLevels()[31], 30.28743f);
        QCOMPARE(zoomLevels()[32], 32.f);
    }

    void zoomStepsFromAnyZoom()
    {
        ShownCanvas canvas;
        // A zoom that equals a level up to float rounding counts as that level: 1 lies just above
        // 0.9999978, yet a step out gives 0.7692291. From between two levels, as with 0.5, the
        // step goes to the neighbour on that side, and at either end it stays put.
        for (const auto &[from, in, out] : {std::tuple{1.f, 1.299997f, 0.7692291f},
                                            {0.5f, 0.5917147f, 0.4551652f},
                                            {32.f, 32.f, 30.28743f},
                                            {0.0088924f, 0.01156012f, 0.0088924f}}) {
            canvas->setZoom(from);
            QCOMPARE(canvas->zoomStep(true), in);
            QCOMPARE(canvas->view()->zoom(), in);
            canvas->setZoom(from);
            QCOMPARE(canvas->zoomStep(false), out);
        }
    }

    void zoomStaysInItsRange()
    {
        ShownCanvas canvas;
        // NaN fails every ordered comparison, so it can slip through a plain clamp; here it must
        // land on the lowest level, as zero and negative zooms do.
        for (const float scale : {0.f, -3.f, float(qQNaN())}) {
            canvas->setZoom(scale);
            QCOMPARE(canvas->view()->zoom(), 0.0088924f);
        }
        canvas->setZoom(1000);
        QCOMPARE(canvas->view()->zoom(), 32.f);
        // Dragging has a lower bound of its own, 0.01, a little above the lowest level that
        // setZoom accepts.
        canvas->dragZoom(-100);
        QCOMPARE(canvas->view()->zoom(), 0.01f);
        canvas->dragZoom(100);
        QCOMPARE(canvas->view()->zoom(), 32.f);
        // Back at zoom 1 the origin is at (50, 50) again, so the clamped zooms before have not
        // shifted the view.
        canvas->setZoom(1);
        QVERIFY(isNear(canvas.toWidget({0, 0}), {50, 50}));

        // A matrix of zeros holds no scale at all, and the zoom must still come out above zero.
        canvas->applyViewMatrix(0, 0, 0, 0, 0, 0);
        QCOMPARE(canvas->view()->zoom(), 0.0088924f);

        canvas->resize(40, 30); // less than the margin of the fit
        QTRY_COMPARE(canvas->view()->widgetWidth(), 40.f);
        canvas->fitView(CanvasView::FitWithMargin);
        QVERIFY(canvas->view()->zoom() > 0);
    }

    void wheelZoomsAboutThePointer()
    {
        ShownCanvas canvas;
        canvas->setViewMirrored(true);
        const QPointF under = canvas->view()->mapToCanvas(90, 70);
        // A purely horizontal turn must leave the zoom alone.
        sendWheel(canvas, {90, 70}, {120, 0});
        QCOMPARE(canvas->view()->zoom(), 1.f);
        // The pointer counts in whole pixels, cut off rather than rounded: the point under (90,
        // 70) stays there. Zooming about (90.9, 70.9) itself would move it by about a quarter of a
        // pixel, which isNear rejects.
        sendWheel(canvas, {90.9, 70.9}, {0, 120});
        QCOMPARE(canvas->view()->zoom(), 1.299997f);
        QVERIFY(isNear(canvas.toWidget(under), {90, 70}));
        // An eighth of a notch still moves one whole level.
        sendWheel(canvas, {90, 70}, {0, -15});
        QCOMPARE(canvas->view()->zoom(), 0.9999978f);
    }

    void fitModesAndResizing()
    {
        ShownCanvas canvas({700, 400}, {400, 300});
        QCOMPARE(canvas->view()->zoom(), 0.5f);
        // The widget is 400 by 300 and the canvas 700 by 400. Mode 3 gives 300 / 400 = 0.75,
        // filling the height; mode 2 gives 0.5, which agrees with 50 pixels of margin across, (400
        // - 50) / 700. The rotation set before each fit shows that fitting also straightens the
        // view.
        for (const auto &[mode, zoom] : {std::pair{1, 1.f}, {3, 0.75f}, {2, 0.5f}}) {
            canvas->setRotation(20);
            canvas->fitView(mode);
            QCOMPARE(canvas->view()->zoom(), zoom);
            QCOMPARE(canvas->view()->rotation(), 0.f);
            QVERIFY(isNear(canvas.toWidget({350, 200}), {200, 150}));
        }

        Listener listener;
        canvas->addTransformListener(&listener);
        canvas->setZoom(1);
        // With the same margin the fit at width 225 is (225 - 50) / 700 = 0.25. Zoom 1 was twice
        // the old fit of 0.5, and the expected 0.5 is twice the new one.
        canvas->resize(225, 300);
        QTRY_COMPARE(listener.info.horizontalPageStep, 225);
        QCOMPARE(listener.info.zoom, 0.5f);
    }

    void scrollRangesSpanTheCanvasAndOnePage()
    {
        ShownCanvas canvas({800, 700}, {1000, 800});
        Listener listener;
        // A null listener must be tolerated, also when the next change is announced.
        canvas->addTransformListener(nullptr);
        canvas->addTransformListener(&listener);
        QSignalSpy navigator(canvas.canvas(), &CoreFunctionWidget::refreshNavMap);
        canvas->setRotation(0);
        const CanvasTransformInfo &info = listener.info;
        // At zoom 1 a range is the canvas extent plus one page: 800 + 1000 and 700 + 800. A
        // centred canvas sits at half of each.
        QCOMPARE(QList<int>({info.horizontalRange, info.horizontalValue, info.horizontalPageStep, info.verticalRange,
                             info.verticalValue, info.verticalPageStep}),
                 QList<int>({1800, 900, 1000, 1500, 750, 800}));

        canvas->scrollViewTo(true, 900);
        // Going from 750 to 700 moves the canvas down by 50, from y 50 to y 100.
        canvas->scrollViewTo(false, 700);
        QVERIFY(isNear(canvas.toWidget({0, 0}), {100, 100}));
        // Registration, the rotation and both scrolls together reach the listener once, so a
        // scroll is not echoed to whoever asked for it, while refreshNavMap is emitted three
        // times.
        QCOMPARE(listener.calls, 1);
        QCOMPARE(navigator.count(), 3);

        canvas->setRotation(90);
        // A quarter turn lays the canvas height along the horizontal axis: 700 + 1000.
        QCOMPARE(info.horizontalRange, 1700);
        QCOMPARE(info.rotation, 90.f);
    }

    void panFollowsThePointerAndBringsALostCanvasBack()
    {
        ShownCanvas canvas;
        canvas->enterPaintInput();
        canvas->setViewMode(CanvasViewMode::Pan);
        canvas.sendMouse(QEvent::MouseButtonPress, {10, 10});
        QCOMPARE(canvas->cursor().shape(), Qt::ClosedHandCursor);
        canvas.sendMouse(QEvent::MouseMove, {900, 30});
        canvas.sendMouse(QEvent::MouseButtonRelease, {900, 30});
        QCOMPARE(canvas->cursor().shape(), Qt::OpenHandCursor);
        QVERIFY(isNear(canvas.toWidget({0, 0}), {940, 70}));

        // The pan left the origin at x 940, beyond the 400 pixel wide widget. The next press pulls
        // it back to the edge at x 400 and leaves y alone.
        canvas.sendMouse(QEvent::MouseButtonPress, {10, 10});
        QVERIFY(isNear(canvas.toWidget({0, 0}), {400, 70}));
        canvas->leaveViewMode(true);
        QCOMPARE(canvas->cursor().shape(), Qt::BlankCursor);
    }

    void thePanKeyLendsPressesToTheViewAndGivesThemBack()
    {
        ShownCanvas canvas;
        canvas->enterRotateMode(false);
        // The rotate cursor is a bitmap without a shape of its own, so its image is kept to
        // recognise it later.
        const QImage rotateCursor = canvas->cursor().pixmap().toImage();
        const auto cursorIsRotate = [&] {
            return canvas->cursor().shape() == Qt::BitmapCursor && canvas->cursor().pixmap().toImage() == rotateCursor;
        };
        const QPointF corner = canvas.toWidget({0, 0});

        canvas->holdPan(true);
        QCOMPARE(canvas->cursor().shape(), Qt::OpenHandCursor);
        // The second argument is a distance, not an end point: the corner moves by (50, 30).
        canvas.drag({10, 10}, {50, 30});
        QVERIFY(isNear(canvas.toWidget({0, 0}), corner + QPointF(50, 30)));
        QCOMPARE(canvas->view()->rotation(), 0.f);
        canvas->holdPan(false);
        QVERIFY(cursorIsRotate());

        // A press that began before the key keeps turning the view; the key's pan starts at its release.
        canvas.sendMouse(QEvent::MouseButtonPress, onDial(0));
        canvas->holdPan(true);
        QVERIFY(cursorIsRotate());
        canvas.sendMouse(QEvent::MouseMove, onDial(30));
        canvas.sendMouse(QEvent::MouseButtonRelease, onDial(30));
        QCOMPARE(qRound(canvas->view()->rotation()), 30);
        QCOMPARE(canvas->cursor().shape(), Qt::OpenHandCursor);
        // Let go during a pan, the pan ends with the press.
        canvas.sendMouse(QEvent::MouseButtonPress, {100, 100});
        canvas->holdPan(false);
        canvas.sendMouse(QEvent::MouseMove, {110, 100});
        canvas.sendMouse(QEvent::MouseButtonRelease, {110, 100});
        QCOMPARE(qRound(canvas->view()->rotation()), 30);
        QVERIFY(cursorIsRotate());

        // A tool picked while the key is down is what the user has after it.
        canvas->holdPan(true);
        canvas->leaveViewMode(true);
        canvas->enterPaintInput();
        canvas->holdPan(false);
        QCOMPARE(canvas->cursor().shape(), Qt::BlankCursor);
        const QPointF before = canvas.toWidget({0, 0});
        // The stroke is given in canvas coordinates, so it hits pixel (150, 120) although the view
        // is turned and shifted by now.
        canvas.mouseStroke(QPolygonF() << QPointF(100, 100) << QPointF(150, 120));
        QVERIFY(isNear(canvas.toWidget({0, 0}), before));
        QCOMPARE(qAlpha(canvas.layerPixel({150, 120})), 255);
    }

    void rotationFollowsThePointerOrSnaps_data()
    {
        QTest::addColumn<bool>("snapping");
        QTest::addColumn<float>("start");
        QTest::addColumn<QList<float>>("pointer");
        QTest::addColumn<QList<float>>("expected");
        using Angles = QList<float>;
        // The pointer angles are counted from the press at 0. When snapping, the view changes only
        // as start plus pointer angle passes a multiple of 15. In the last row 7.3 + 7 = 14.3
        // changes nothing, 7.3 + 8 = 15.3 gives 15, going back to 7.3 keeps 15, and 7.3 - 8 = -0.7
        // has passed 0 and gives 0.
        QTest::newRow("free") << false << 0.f << Angles{10, -25} << Angles{10, -25};
        QTest::newRow("keeps the remainder") << true << 0.f << Angles{10, 16, 29, 30.5f} << Angles{0, 15, 15, 30};
        QTest::newRow("several steps") << true << 0.f << Angles{50, 59, 61} << Angles{45, 45, 60};
        QTest::newRow("backwards") << true << 0.f << Angles{-14, -33} << Angles{0, -30};
        QTest::newRow("from an odd angle") << true << 7.3f << Angles{7, 8, 0, -8} << Angles{7.3f, 15, 15, 0};
    }

    void rotationFollowsThePointerOrSnaps()
    {
        QFETCH(bool, snapping);
        QFETCH(float, start);
        QFETCH(QList<float>, pointer);
        QFETCH(QList<float>, expected);
        ShownCanvas canvas;
        canvas->setRotation(start);
        canvas->enterRotateMode(snapping);
        canvas.sendPen(QEvent::TabletPress, onDial(0), 1);
        for (int i = 0; i < pointer.size(); ++i) {
            canvas.sendPen(QEvent::TabletMove, onDial(pointer[i]), 1);
            // Comparing whole hundredths gives an absolute tolerance; the relative one of QCOMPARE
            // allows nothing when 0 is expected.
            QCOMPARE(qRound(canvas->view()->rotation() * 100), qRound(expected[i] * 100));
        }
        QVERIFY(isNear(canvas.toWidget({150, 100}), {200, 150}));
    }

    void magnifierStepsOnAClickAndGlidesOnADrag()
    {
        ShownCanvas canvas;
        canvas->setViewMode(CanvasViewMode::Magnifier);
        canvas->setMagnifierDirection(true);
        canvas.sendMouse(QEvent::MouseButtonPress, {100, 100});
        // Two pixels of travel still count as a click. Qt delivers the second press of a double
        // click as MouseButtonDblClick, and it must step as well: two levels up from 18 is 20.
        canvas.sendMouse(QEvent::MouseMove, {102, 100});
        canvas.sendMouse(QEvent::MouseButtonRelease, {102, 100});
        canvas.sendMouse(QEvent::MouseButtonDblClick, {102, 100});
        canvas.sendMouse(QEvent::MouseButtonRelease, {102, 100});
        QCOMPARE(canvas->view()->zoom(), zoomLevels()[20]);

        canvas->setZoom(1);
        canvas.sendMouse(QEvent::MouseButtonPress, {100, 100});
        canvas.sendMouse(QEvent::MouseMove, {140, 100});
        canvas.sendMouse(QEvent::MouseButtonRelease, {140, 100});
        // A real drag leaves the levels and follows the distance, here 40 pixels from zoom 1.
        QCOMPARE(canvas->view()->zoom(), float(1 + 40 / pointsToPixels(4) / 500 * std::pow(11, 1.3)));
    }

    void recordedViewMatrixIsApplied()
    {
        ShownCanvas canvas;
        // The last pair, -2 and 2 with zeros before, is a quarter turn at double size. The middle
        // pair is an offset from the origin's place at zoom 1: (50, 50) + (10, 20).
        canvas->applyViewMatrix(0, 0, 10, 20, -2, 2);
        QCOMPARE(canvas->view()->zoom(), 2.f);
        QCOMPARE(canvas->view()->rotation(), 90.f);
        QVERIFY(isNear(canvas.toWidget({0, 0}), {60, 70}));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included after it.
MORVATELLE_TEST_MAIN(CanvasViewControlTest)
#include "tst_canvasviewcontrol.moc"
