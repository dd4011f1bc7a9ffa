/*
 * Checks what the navigator paints, that it repaints when the canvas changes, and that a drag in
 * it moves the canvas view. A SceneFixture plays the canvas and owns the picture;
 * navigatorSource() lends its tiles and composite to the map, and the shared CanvasView tells the
 * map which part is visible. init() builds scene, source, view and map in that order for each
 * test, and cleanup() takes them down so that the source does not outlive the scene.
 */
#include "engine/render/GlScopes.h"
#include "engine/render/NavigatorMap.h"
#include "engine/render/NavigatorSource.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>

namespace {

constexpr QRgb Surround = qRgb(235, 236, 237);
constexpr QRgb Red = 0xFFE03020;
constexpr QRgb Blue = 0xFF2040C0;

void sendMouse(QWidget &widget, QEvent::Type type, QPoint position)
{
    // A move has no button that caused it, but the left one is reported as held in all these
    // events, even before the press and after the release. The map therefore has to go by press
    // and release to know whether a drag is on.
    QMouseEvent event(type, position, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

/// The navigator shows an 800 x 400 picture at a quarter of its size, 60 pixels below its own top; the canvas shows
/// the middle 400 x 200 of it at full size.
class NavigatorMapTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SceneFixture> m_work;
    std::unique_ptr<NavigatorMap> m_map;
    CanvasView *m_view = CanvasView::shared();

    void repaintPicture(const PixelRect &rect, QRgb color)
    {
        // The map is a QOpenGLWidget with a context of its own, so the scene's context has to be
        // made current before painting.
        m_work->context.makeCurrent();
        paintRect(*m_work->stack.layerAt(0, 0)->canvas(), rect, color);
        m_work->compositeAll();
        // Waits until the drawing is done, since the navigator reads the result from another
        // context.
        m_work->context.gl()->glFinish();
    }

private slots:
    void init()
    {
        m_work = std::make_unique<SceneFixture>(800, 400, QSize(400, 200));
        m_work->view.fitToView(CanvasView::ActualSize, false);
        m_work->addLayer(Blue, PixelRect{500, 150, 700, 400});
        repaintPicture({0, 0, 400, 200}, Red);
        navigatorSource() = {m_work->scene.tilePool.get(), m_work->scene.compositeLayer.get()};
        // As the canvas does: its frames leave what lies outside its view for later.
        navigatorSource().completePicture = [this] {
            // Returns whether there was anything to complete. When it returns true, the scene's
            // context is the current one.
            if (!m_work->stack.isPictureIncomplete())
                return false;
            m_work->context.makeCurrent();
            m_work->stack.completePicture(m_work->scene);
            return true;
        };

        m_view->setup(800, 400, 400, 200, 0, 0, true);
        m_view->fitToView(CanvasView::ActualSize, false);
        m_view->setMirrored(false);
        m_map = std::make_unique<NavigatorMap>();
        m_map->setFixedSize(200, 220);
        m_map->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_map.get()));
    }

    void cleanup()
    {
        // The source holds plain pointers into the scene and a callback that uses it, so it is
        // emptied first. The scene goes last, with its own context current for releasing its
        // OpenGL objects.
        clearNavigatorSource();
        m_map.reset();
        m_work->context.makeCurrent();
        m_work.reset();
    }

    void showsThePictureAndTheVisibleArea()
    {
        const QImage image = m_map->grabFramebuffer();
        image.save(TestEnvironment::artifactPath("navigator.png"));
        QCOMPARE(currentGl()->glGetError(), GLenum(GL_NO_ERROR));
        // A widget point (x, y) shows picture point (4x, 4(y - 60)). So (10, 70) is (40, 40) in
        // the red part, (160, 150) is (640, 360) in the blue part, and (10, 150) is (40, 360) on
        // bare paper. The visible area, 200 to 600 by 100 to 300, gets a frame from (50, 85) to
        // (150, 135).
        QCOMPARE(image.pixel(100, 55), Surround);
        QCOMPARE(image.pixel(10, 70), Red);
        QCOMPARE(image.pixel(160, 150), Blue);
        QCOMPARE(image.pixel(10, 150), 0xFFFFFFFF);
        // The frame's lower edge, on white paper.
        QVERIFY(std::min(qGray(image.pixel(75, 134)), qGray(image.pixel(75, 135))) < 200);

        clearNavigatorSource();
        QCOMPARE(m_map->grabFramebuffer().pixel(10, 70), Surround);
    }

    void followsACanvasThatRepaintsAfterIt()
    {
        // Handles the events left over from showing the widget, so that the frame awaited below is
        // less likely to be one of those.
        QCoreApplication::processEvents();
        m_map->grabFramebuffer();
        repaintPicture({0, 0, 400, 200}, Blue);
        // Nothing here asks the map to update; it has to notice the new picture and schedule a
        // frame by itself.
        QSignalSpy painted(m_map.get(), &QOpenGLWidget::frameSwapped);
        QVERIFY(painted.wait(30000));
    }

    void visibleAreaFollowsADrag_data()
    {
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<float>("angle");
        QTest::newRow("plain") << false << 0.0f;
        QTest::newRow("mirrored") << true << 0.0f;
        QTest::newRow("turned") << false << 90.0f;
    }

    void visibleAreaFollowsADrag()
    {
        QFETCH(bool, mirrored);
        QFETCH(float, angle);
        m_view->setMirrored(mirrored);
        m_view->zoomRotateAt(400, 200, 1, 0, 0, angle);
        m_map->grabFramebuffer();
        QSignalSpy moved(m_map.get(), &NavigatorMap::viewAreaChanged);

        sendMouse(*m_map, QEvent::MouseMove, {10, 10});
        sendMouse(*m_map, QEvent::MouseButtonPress, {100, 110});
        sendMouse(*m_map, QEvent::MouseMove, {110, 105});
        sendMouse(*m_map, QEvent::MouseButtonRelease, {110, 105});
        sendMouse(*m_map, QEvent::MouseMove, {10, 10});
        // Only the move between press and release counts. It goes 10 right and 5 up, which is 40
        // and -20 in the picture, so the view's middle goes from (400, 200) to (440, 180), whether
        // the view is mirrored, turned or plain.
        QCOMPARE(moved.count(), 1);
        QCOMPARE(m_view->mapToCanvas(200, 100).toPoint(), QPoint(440, 180));
    }
};

MORVATELLE_TEST_MAIN(NavigatorMapTest)
#include "tst_navigatormap.moc"
