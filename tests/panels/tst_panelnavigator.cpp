/*
 * Checks the navigator panel against a live engine: its zoom slider, percentage box, fit and
 * mirror buttons and its map have to agree with the shared CanvasView. Zoom goes round a loop: a
 * control asks the work, the work emits canvasZoomed, OneWorkspace passes it on as
 * currentWorkInfoChanged, and the panel shows it. The tests look at both ends, at m_reported for
 * what the work announced and at the controls for what the panel made of it. Workspace and panel
 * last for the whole run, while init() and cleanup() give each test and each data row a new work
 * at 100 %.
 */
#include "app/Startup.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/render/CanvasView.h"
#include "engine/render/NavigatorMap.h"
#include "panels/PanelNavigator.h"
#include "services/Setting.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/ShownWork.h"
#include "tests/support/TestMain.h"
#include "widgets/QyxSlider.h"
#include "widgets/UI.h"
#include "widgets/Workspace.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <memory>
#include <optional>

namespace {

// Longest wait in milliseconds for an answer; a zoom may reach the work and come back only after
// the call that asked for it.
constexpr int WaitMs = 20000;

/// The work area as the panel sees it: one work in front, whose zoom changes it passes on.
class OneWorkspace : public FakeWorkspace
{
public:
    void setWork(EngineWork *work)
    {
        // The old work is disconnected first, so its zoom no longer reaches the panel. A work that
        // has already been destroyed reads as null here and needs no disconnecting.
        if (m_work)
            disconnect(m_work, nullptr, this, nullptr);
        m_work = work;
        if (work)
            connect(work, &EngineWork::canvasZoomed, this, [this](int zoom) { emit currentWorkInfoChanged(zoom, 0); });
    }

    bool hasCurrentTab() const override { return m_work; }
    QObject *currentBook() const override { return m_work; }
    EngineWork *currentWork() const override { return m_work; }

private:
    // Turns null by itself when the work is destroyed, and the workspace then reports that nothing
    // is open.
    QPointer<EngineWork> m_work;
};

// QIcon has no equality operator. Rendered at one fixed size, two icons become images that can be
// compared pixel by pixel.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(18, 18).toImage();
}

} // namespace

class TestPanelNavigator : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_folder;
    // Members are destroyed in reverse order: the work first, then the panel, and the workspace
    // last.
    OneWorkspace m_workspace;
    std::unique_ptr<PanelNavigator> m_panel;
    // Optional, so that init() can build a new work and cleanup() can drop it while the panel
    // stays.
    std::optional<ShownWork> m_work;

    /// The zoom that the work reported last, in percent.
    int m_reported = 0;

    /// The panel's picture, once the canvas has composed what the map shows.
    void lookAt(const QString &name)
    {
        m_work->drawFrame();
        QCoreApplication::processEvents();
        QVERIFY(m_panel->grab().save(TestEnvironment::artifactPath(name)));
    }

    /// Zooms the work and waits until the panel shows it.
    void zoomTo(int percent)
    {
        // setZoom() takes a factor, so 250 becomes 2.5. `percent` has to lie between 1 and 3200:
        // the box stops at those ends, and the wait for any other value would run out.
        m_work->work()->setZoom(float(percent / 100.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->zoomSpin()->value(), percent, WaitMs);
    }

private slots:
    void initTestCase()
    {
        startEngine(1);
        CanvasDriver::resetTools();
        UI::applyStyle(qApp);
        useFreshDataFolder(m_folder);
        setAppWorkspace(&m_workspace);
        // The function captures this object, so cleanupTestCase() takes it back before the object
        // goes.
        appEngineRuntime()->setCurrentWorkSource([this] { return m_workspace.currentWork(); });
        // Before any work, which joins the map when it is made.
        m_panel = std::make_unique<PanelNavigator>();
        m_panel->setWindowTitle("navigator");
        m_panel->move(500, 0);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }

    void init()
    {
        m_work.emplace();
        m_work->mouseStroke(QPolygonF() << QPointF(20, 180) << QPointF(150, 20) << QPointF(280, 180));
        m_workspace.setWork(m_work->work());
        // Connected after the workspace, and slots run in the order of their connection, so the
        // workspace has already passed a zoom on when m_reported receives it.
        connect(m_work->work(), &EngineWork::canvasZoomed, this, [this](int zoom) { m_reported = zoom; });
        zoomTo(100);
        // Clears what zoomTo() may have caused. From here on 0 means that the work has reported
        // nothing, as the lowest zoom is 1.
        m_reported = 0;
    }

    void cleanup()
    {
        // The workspace lets go while the work still exists, and only then is the work destroyed.
        m_workspace.setWork(nullptr);
        m_work.reset();
    }

    void cleanupTestCase()
    {
        setAppWorkspace(nullptr);
        appEngineRuntime()->setCurrentWorkSource(nullptr);
    }

    void theScalesMeet_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("percentBack");
        // The rows show three stretches. Up to 100 % a point takes 16 positions (3 % at 48),
        // except that 1 % sits at 0. From there to 1100 % it takes one position (250 % at 1750).
        // Above that, 600 positions share 2100 points, 3.5 each.
        QTest::newRow("1 %") << 1 << 0 << 1;
        QTest::newRow("2 %") << 2 << 32 << 2;
        QTest::newRow("3 %") << 3 << 48 << 3;
        QTest::newRow("100 %") << 100 << 1600 << 100;
        QTest::newRow("101 %") << 101 << 1601 << 101;
        QTest::newRow("250 %") << 250 << 1750 << 250;
        QTest::newRow("500 %") << 500 << 2000 << 500;
        QTest::newRow("1100 %") << 1100 << 2600 << 1100;
        // 1101 lies 1 / 3.5 = 0.3 positions past 2600 and falls back to it, so it returns as 1100.
        // 1104 lies 1.1 past, at 2601, which stands for 1103.5 and is rounded to 1104.
        QTest::newRow("1101 % rounds down") << 1101 << 2600 << 1100;
        QTest::newRow("1104 %") << 1104 << 2601 << 1104;
        QTest::newRow("3200 %") << 3200 << 3200 << 3200;
    }

    void theScalesMeet()
    {
        QFETCH(int, percent);
        QFETCH(int, position);
        QFETCH(int, percentBack);
        QCOMPARE(PanelNavigator::percentToSlider(percent), position);
        QCOMPARE(PanelNavigator::sliderToPercent(position), percentBack);
    }

    void theSliderCoversTheWholeRange()
    {
        // Positions 1 to 15 give 1 %, 16 to 32 give 2 %, and neither mapping ever turns back.
        QCOMPARE(PanelNavigator::sliderToPercent(1), 1);
        QCOMPARE(PanelNavigator::sliderToPercent(15), 1);
        QCOMPARE(PanelNavigator::sliderToPercent(16), 2);
        QCOMPARE(PanelNavigator::sliderToPercent(20), 2);
        QCOMPARE(PanelNavigator::sliderToPercent(32), 2);
        QCOMPARE(PanelNavigator::sliderToPercent(3200), 3200);
        for (int position = 2; position <= 3200; ++position)
            QVERIFY(PanelNavigator::sliderToPercent(position) >= PanelNavigator::sliderToPercent(position - 1));
        // Beyond 1100 several percentages share a position, so the way there and back is exact
        // only up to that point.
        for (int percent = 2; percent <= 3200; ++percent) {
            QVERIFY(PanelNavigator::percentToSlider(percent) >= PanelNavigator::percentToSlider(percent - 1));
            // Every percentage up to 1100 has a position of its own.
            if (percent <= 1100)
                QCOMPARE(PanelNavigator::sliderToPercent(PanelNavigator::percentToSlider(percent)), percent);
        }
    }

    void theControlsFollowTheWork_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("position");
        QTest::newRow("100 %") << 100 << 100 << 1600;
        QTest::newRow("250 %") << 250 << 250 << 1750;
        QTest::newRow("3200 %") << 3200 << 3200 << 3200;
        // The slider stands at 1 here, although percentToSlider(1) gives 0.
        QTest::newRow("1 %") << 1 << 1 << 1;
        // Values outside the range are held at its ends in both controls: 5000 becomes 3200 and 0
        // becomes 1.
        QTest::newRow("beyond the top") << 5000 << 3200 << 3200;
        QTest::newRow("below the bottom") << 0 << 1 << 1;
    }

    void theControlsFollowTheWork()
    {
        QFETCH(int, zoom);
        QFETCH(int, shown);
        QFETCH(int, position);
        // The signal is sent by hand while the work keeps its own zoom, so a report in m_reported
        // could only come from the panel zooming the work in reply.
        emit m_workspace.currentWorkInfoChanged(zoom, 90);
        QCOMPARE(m_panel->zoomSpin()->value(), shown);
        QCOMPARE(m_panel->zoomSpin()->text(), QString::number(shown) + "%");
        QCOMPARE(m_panel->zoomSlider()->value(), position);
        // Showing the work's zoom asks nothing of the work.
        QTest::qWait(50);
        QCOMPARE(m_reported, 0);
    }

    void theSliderZoomsTheWork_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("zoom");
        QTest::newRow("2601") << 2601 << 1104;
        // Position 20 gives 2 %, whose own position is 32, so the last check of this row expects
        // the slider at 32.
        QTest::newRow("20") << 20 << 2;
        QTest::newRow("1750") << 1750 << 250;
        QTest::newRow("3200") << 3200 << 3200;
    }

    void theSliderZoomsTheWork()
    {
        QFETCH(int, position);
        QFETCH(int, zoom);
        m_panel->zoomSlider()->setValue(position, true);
        // The box changes within the call, while the work's own report has to be waited for.
        QCOMPARE(m_panel->zoomSpin()->value(), zoom);
        QTRY_COMPARE_WITH_TIMEOUT(m_reported, zoom, WaitMs);
        // The view holds a factor, and rounding removes the float error before the comparison with
        // whole percent.
        QCOMPARE(qRound(CanvasView::shared()->zoom() * 100), zoom);
        // The work's answer leaves the slider where the user put it.
        QCOMPARE(m_panel->zoomSlider()->value(), PanelNavigator::percentToSlider(zoom));
    }

    void draggingTheSliderZooms()
    {
        QyxSlider *slider = m_panel->zoomSlider();
        const QPoint start(2, slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(slider, QPoint(slider->width() * 3 / 4, start.y()));
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() * 3 / 4, start.y()));
        // Read from the slider after the drag, since the position reached depends on the widget's
        // width. The check against 100, the zoom at the start, shows that the drag took effect.
        const int expected = PanelNavigator::sliderToPercent(slider->value());
        QVERIFY(expected > 100);
        QTRY_COMPARE_WITH_TIMEOUT(m_reported, expected, WaitMs);
        QCOMPARE(m_panel->zoomSpin()->value(), expected);
    }

    void zoomKeysStepByOnePoint_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("zoomIn");
        QTest::addColumn<int>("asked");
        QTest::newRow("in from 100") << 100 << true << 101;
        QTest::newRow("out from 100") << 100 << false << 99;
        QTest::newRow("in from 3199") << 3199 << true << 3200;
        QTest::newRow("in at the top") << 3200 << true << 3200;
        QTest::newRow("out at the bottom") << 1 << false << 1;
        QTest::newRow("out from 2") << 2 << false << 1;
    }

    void zoomKeysStepByOnePoint()
    {
        QFETCH(int, start);
        QFETCH(bool, zoomIn);
        QFETCH(int, asked);
        zoomTo(start);
        m_reported = 0;
        emit appSetting()->runTime.canvasZoom(zoomIn);
        QTRY_COMPARE_WITH_TIMEOUT(qRound(CanvasView::shared()->zoom() * 100), asked, WaitMs);
        QCOMPARE(m_panel->zoomSpin()->value(), asked);
        // Held, the key goes on from there.
        emit appSetting()->runTime.canvasZoom(zoomIn);
        // From 100 the second step expects 102. From 3199 the first step reaches 3200 and the
        // second stays there; downwards the same holds at 1.
        const int further = qBound(1, asked + (zoomIn ? 1 : -1), 3200);
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->zoomSpin()->value(), further, WaitMs);
    }

    void aTypedZoomMovesOnlyTheSlider()
    {
        QSpinBox *spin = m_panel->zoomSpin();
        spin->setFocus();
        // With the old text selected, typing replaces it; otherwise the digits would be added to
        // the number already there.
        spin->selectAll();
        QTest::keyClicks(spin, "500");
        QCOMPARE(spin->value(), 500);
        QCOMPARE(m_panel->zoomSlider()->value(), 2000);
        QTest::qWait(50);
        QCOMPARE(m_reported, 0);
        QCOMPARE(qRound(CanvasView::shared()->zoom() * 100), 100);
    }

    void fitShowsTheWholePicture()
    {
        zoomTo(800);
        m_panel->fitButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->zoomSpin()->value() < 800, WaitMs);
        QCOMPARE(m_panel->zoomSpin()->value(), qRound(CanvasView::shared()->zoom() * 100));
        // The whole canvas lies inside the canvas widget.
        const CanvasView *view = CanvasView::shared();
        const QPointF topLeft = view->mapFromCanvas(0, 0);
        const QPointF bottomRight = view->mapFromCanvas(view->canvasWidth(), view->canvasHeight());
        // The area is widened by one pixel on each side, so that rounding in the fit does not fail
        // the check.
        QVERIFY(QRectF(0, 0, view->widgetWidth(), view->widgetHeight())
                    .adjusted(-1, -1, 1, 1)
                    .contains(QRectF(topLeft, bottomRight)));
    }

    void theMirrorButtonMirrorsTheView()
    {
        QPushButton *mirror = m_panel->mirrorButton();
        const QImage plain = iconImage(QIcon(":/rc/svgs/shuipingfanzhuan.svg"));
        const QImage white = iconImage(QIcon(":/rc/svgs/shuipingfanzhuan#ffffff.svg"));
        // Guards the test itself: were the two images equal, or both empty because they failed to
        // load, the icon checks below could not tell the states apart.
        QVERIFY(plain != white);
        QCOMPARE(iconImage(mirror->icon()), plain);
        QTest::mouseClick(mirror, Qt::LeftButton);
        QVERIFY(mirror->isChecked());
        QCOMPARE(iconImage(mirror->icon()), white);
        QVERIFY(CanvasView::shared()->isMirrored());
        lookAt("panelnavigator.png");
        QTest::mouseClick(mirror, Qt::LeftButton);
        QVERIFY(!mirror->isChecked());
        QCOMPARE(iconImage(mirror->icon()), plain);
        QVERIFY(!CanvasView::shared()->isMirrored());
    }

    void withoutAWorkOnlyTheControlsChange()
    {
        // Only the workspace lets go. The work lives on and still reports to m_reported, so a zoom
        // that reached it would be noticed at the end.
        m_workspace.setWork(nullptr);
        QPushButton *mirror = m_panel->mirrorButton();
        QTest::mouseClick(mirror, Qt::LeftButton);
        QVERIFY(mirror->isChecked());
        QVERIFY(!CanvasView::shared()->isMirrored());
        // The panel is shared with the tests that follow, so the button is put back.
        QTest::mouseClick(mirror, Qt::LeftButton);
        m_panel->fitButton()->click();
        emit appSetting()->runTime.canvasZoom(true);
        m_panel->zoomSlider()->setValue(2000, true);
        QCOMPARE(m_panel->zoomSpin()->value(), 500);
        QTest::qWait(50);
        QCOMPARE(m_reported, 0);
        QCOMPARE(qRound(CanvasView::shared()->zoom() * 100), 100);
    }

    void draggingTheViewFrameMovesTheCanvas()
    {
        zoomTo(400);
        NavigatorMap *map = appEngineRuntime()->navigatorMap();
        // The map is handed out by the engine but sits inside the panel as its child.
        QCOMPARE(map->parentWidget(), m_panel.get());
        QCOMPARE(map->size(), QSize(200, 220));
        QSignalSpy moved(map, &NavigatorMap::viewAreaChanged);
        // Follows one fixed point of the canvas: where it lies in the widget before and after the
        // drag shows which way the picture went.
        const QPointF before = CanvasView::shared()->mapFromCanvas(150, 100);
        const QPoint press(100, 110);
        QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, press);
        // The events are built by hand so that they carry the left button as held. Both offsets
        // count from the press point, so the drag ends 20 right and 10 down, not 30 and 15.
        for (const QPoint by : {QPoint(10, 5), QPoint(20, 10)}) {
            QMouseEvent move(QEvent::MouseMove, press + by, map->mapToGlobal(press + by), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(map, &move);
        }
        QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, press + QPoint(20, 10));
        // One signal for each move; press and release add none.
        QCOMPARE(moved.count(), 2);
        // Moving the frame right and down shows what lies right and below: the picture moves the other way.
        const QPointF after = CanvasView::shared()->mapFromCanvas(150, 100);
        QVERIFY2(
            after.x() < before.x() && after.y() < before.y(),
            qPrintable(QString("(%1, %2) -> (%3, %4)").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
        lookAt("panelnavigator-zoomed.png");
    }
};

MORVATELLE_TEST_MAIN(TestPanelNavigator)
#include "tst_panelnavigator.moc"
