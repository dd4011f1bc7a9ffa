/*
 * Drives the replay window on a small painted document: playing, speed, progress, the bars that
 * step aside, a second window for the same work, and the way in from the main window's menu.
 * initTestCase() paints and saves the document once and keeps its pixels; openWindow() then opens
 * a copy of it for a test. Slow steps are polled for, while tick() feeds the window its timer
 * events by hand, so hiding the bars costs no real seconds. The windows share the map
 * QyxPlayWin::windows, which later tests expect to be empty, so a test must get rid of its own.
 */
#include "app/QyxMainWin.h"
#include "app/QyxPlayWin.h"
#include "app/QyxSaveQuestion.h"
#include "app/QyxStartPage.h"
#include "app/QyxWorkArea.h"
#include "app/Startup.h"
#include "app/UIPlaySpeedMenu.h"
#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/ReplayManager.h"
#include "menus/QyxMenuBar.h"
#include "menus/UIImageDialog.h"
#include "services/Setting.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/ShownCanvas.h"
#include "tests/support/SignedIn.h"
#include "tests/support/TestMain.h"
#include "widgets/CustomWidget.h"
#include "widgets/DragableWidget.h"
#include "widgets/CustomMenu.h"
#include "widgets/QyxMessageBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidgetAction>
#include <QWindow>

#include <memory>

namespace {

// An upper bound for polling, not a pause: the waits end as soon as their condition holds.
constexpr int TimeoutMs = 120000;
// Eight is the most that fits the 300 by 200 canvas: the last stroke has y = 20 + 22 * 7 = 174 and
// reaches down to 189, while a ninth would reach 211. The colours stay in range too, ending at
// qRgb(210, 60, 120).
constexpr int Strokes = 8;

/// Answers the next box of the kind with the button once it is up, since exec() does not return to the test before
/// that, and keeps the box's text.
template <typename Box>
class Answer
{
public:
    // The timer fires inside the box's own event loop, so the object must be made before the call
    // that opens the box and live until that call returns. It waits for the box to be exposed, so
    // that the click meets one that is on the screen.
    explicit Answer(const QString &button)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, button] {
            auto *box = qobject_cast<Box *>(QApplication::activeModalWidget());
            if (box && box->windowHandle() && box->windowHandle()->isExposed()) {
                // Stopped before the click, which may process further events, in which another
                // tick would click again. The text is read before the click as well, because the
                // click can close and destroy the box.
                m_poll.stop();
                if (const auto *text = box->template findChild<QLabel *>("message-text"))
                    m_text = text->text();
                buttonOf(box, button)->click();
            }
        });
        m_poll.start(20);
    }

    QString text() const { return m_text; }

private:
    QTimer m_poll;
    QString m_text;
};

} // namespace

// QtTest runs the tests in the order they are declared, so the one that closes the main window has
// to stay at the end. All of them depend on the document and the pixels that initTestCase() leaves
// behind.
class TestPlayWin : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_document;
    PixelBuffer m_painted;

    /// A replay window on a new copy of the document; shown and with its canvas loaded unless told otherwise.
    QyxPlayWin *openWindow(bool shown = true)
    {
        QString error;
        EngineWork *copy = appEngineRuntime()->openWorkFile(m_document, &error, true);
        // qFatal() and not QVERIFY, which returns without a value on failure and so cannot stand
        // in a function that returns a pointer.
        if (!copy)
            qFatal("Cannot open the document: %s", qPrintable(error));
        // Has no parent, so the caller must close or delete it. The copy belongs to the window and
        // goes with it, unless a second window has taken the work over.
        auto *window = new QyxPlayWin(copy, nullptr);
        if (!shown)
            return window;
        window->show();
        CoreFunctionWidget *canvas = copy->canvas();
        if (!QTest::qWaitForWindowExposed(window, TimeoutMs)
            || !QTest::qWaitFor([canvas] { return !canvas->isLoading() && canvas->replayManager(); }, TimeoutMs))
            qFatal("The replay window did not get ready");
        return window;
    }

    // Useful only once the canvas has loaded, which openWindow() waits for when it shows the
    // window.
    static ReplayManager *replayOf(QyxPlayWin *window) { return window->work()->canvas()->replayManager(); }

    /// Sends the window a tick of its coarse timer.
    static void tick(QyxPlayWin *window, int times = 1)
    {
        // The id of the window's timer is found through the event dispatcher. Exactly one timer is
        // expected, a coarse one of 1000 ms; with a second one, timers[0] could be the wrong timer
        // to imitate.
        const QList<QAbstractEventDispatcher::TimerInfo> timers =
            QAbstractEventDispatcher::instance()->registeredTimers(window);
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers[0].interval, 1000);
        QCOMPARE(timers[0].timerType, Qt::CoarseTimer);
        for (int count = 0; count < times; ++count) {
            // sendEvent() delivers at once, so five ticks do not take five seconds and the tests
            // can count them exactly.
            QTimerEvent event(timers[0].timerId);
            QCoreApplication::sendEvent(window, &event);
        }
    }

    static bool barsShown(QyxPlayWin *window)
    {
        const bool title = window->titleBar()->isVisible();
        // The bars come and go together. One bool could not report a mismatch, so that ends the
        // run.
        if (title != window->controlBar()->isVisible())
            qFatal("Only one of the bars is shown");
        return title;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        startEngine(1);
        CanvasDriver::resetTools();
        appSetting()->menu.lastBuildCanvasWidth = 300;
        appSetting()->menu.lastBuildCanvasHeight = 200;

        // A work painted in long strokes, so that its replay at the slowest speed takes a while.
        m_document = m_folder.filePath("回放.qyx");
        EngineWork *work = appEngineRuntime()->createWork("回放", 300, 200, 300);
        CanvasDriver driver(work->canvas());
        driver.show(ShownCanvas::DefaultWidgetSize);
        for (int stroke = 0; stroke < Strokes; ++stroke) {
            CanvasDriver::setColor(qRgb(30 * stroke, 200 - 20 * stroke, 120));
            const qreal y = 20 + 22 * stroke;
            driver.penStroke(QPolygonF() << QPointF(15, y) << QPointF(150, y + 15) << QPointF(285, y - 5));
        }
        m_painted = driver.layerPixels();
        QVERIFY(work->saveToFile(m_document));
        work->close();
        appEngineRuntime()->releaseWork(work);
    }

    void playsPausesAndFinishesTheReplay()
    {
        QyxPlayWin *window = openWindow();
        const QPointer<EngineWork> work = window->work();
        // A replay copy is not counted among the open works; it is found through
        // QyxPlayWin::windows, which has the work as its key.
        QVERIFY(!EngineWork::openWorks().contains(work));
        QCOMPARE(QyxPlayWin::windows.value(work), window);
        QCOMPARE(window->windowTitle(), "过程回放");
        QCOMPARE(window->findChild<QLabel *>("win-title")->text(), m_document);
        QVERIFY(window->isMaximized());
        QVERIFY(!window->findChild<QPushButton *>("qyx-win-max")->isVisible());
        QVERIFY(window->findChild<QPushButton *>("qyx-win-reduct")->isVisible());
        QCOMPARE(window->minimumSize(), QSize(700, 500));
        QCOMPARE(window->speedButton()->text(), "播放速度 1");
        QCOMPARE(window->work()->canvas()->parentWidget(), window->centralWidget());

        // It plays by itself, and the button offers the pause.
        QVERIFY(window->isPlaying());
        QCOMPARE(window->playButton()->text(), "暂停");
        ReplayManager *replay = replayOf(window);
        QProgressBar *bar = window->progressBar();
        // Far enough on for the picture to show a few of the strokes.
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 40 && bar->value() <= 99, TimeoutMs);
        QVERIFY(replay->isPlaying());

        QTest::mouseClick(window->playButton(), Qt::LeftButton);
        QCOMPARE(window->playButton()->text(), "播放");
        QVERIFY(!window->isPlaying());
        QCOMPARE(replay->state(), ReplayState::Paused);
        // A paused replay must hold its place: the position is read, events run for 200 ms, and it
        // must be the same.
        const int position = replay->position();
        QTest::qWait(200);
        QCOMPARE(replay->position(), position);
        QVERIFY(bar->value() >= 1 && bar->value() <= 99);
        const QString screenshot = TestEnvironment::artifactPath("replay-window.png");
        QVERIFY(window->grab().save(screenshot));

        QSignalSpy completed(window->work(), &EngineWork::playComplete);
        QTest::mouseClick(window->playButton(), Qt::LeftButton);
        QCOMPARE(window->playButton()->text(), "暂停");
        QCOMPARE(replay->state(), ReplayState::Playing);
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, TimeoutMs);
        QCOMPARE(bar->value(), 100);
        QCOMPARE(window->playButton()->text(), "播放");
        QVERIFY(!window->isPlaying());
        // Pausing and going on must lose no stroke, so the whole layer is compared with what was
        // painted at the start.
        QVERIFY(CanvasDriver(window->work()->canvas()).layerPixels() == m_painted);

        // Playing a finished replay starts it over; closing the window in the middle of it lets the copy go.
        QTest::mouseClick(window->playButton(), Qt::LeftButton);
        QCOMPARE(window->playButton()->text(), "暂停");
        QTRY_VERIFY_WITH_TIMEOUT(replay->isPlaying() && replay->position() > 0, TimeoutMs);
        QTest::mouseClick(window->findChild<QPushButton *>("qyx-win-close"), Qt::LeftButton);
        QTRY_VERIFY(!work);
        QVERIFY(!QyxPlayWin::windows.contains(work.data()));
    }

    void choosesTheSpeedInAMenuThatStaysOpen()
    {
        const std::unique_ptr<QyxPlayWin> window(openWindow());
        QPushButton *speed = window->speedButton();
        auto *menu = qobject_cast<UIPlaySpeedMenu *>(speed->menu());
        QVERIFY(menu);
        QCOMPARE(menu->mode(), 4);
        // The star marks the checked button, so one comparison covers the choices, their order and
        // the current one.
        QStringList offered;
        for (QPushButton *button : menu->findChildren<QPushButton *>("speed-button"))
            offered << button->text() + (button->isChecked() ? "*" : "");
        QCOMPARE(offered, QStringList({"1*", "2", "4", "8", "16", "32"}));

        QSignalSpy chosen(menu, &UIPlaySpeedMenu::changed);
        // The dab budget is four times the speed: 32 gives 128, 2 gives 8, 1 gives 4. Speed 1 is
        // checked at the start and so stands last here, where choosing it is a change again.
        const QList<std::pair<int, int>> speedsAndDabBudgets{{32, 128}, {2, 8}, {1, 4}};
        for (const auto &[choice, dabBudget] : speedsAndDabBudgets) {
            // Written inside the menu's event loop and read after the click on the speed button
            // has returned. The lambda takes `choice` through an init capture, because C++17 does
            // not let a lambda capture a structured binding directly.
            bool stayedOpen = false;
            // The button's menu runs its own event loop; it is worked from inside that.
            QTimer::singleShot(0, menu, [&, choice = choice] {
                QVERIFY(QTest::qWaitForWindowExposed(menu->windowHandle()));
                QPushButton *button = buttonOf(menu, QString::number(choice));
                // Sent to the menu's window, with the button's centre in menu coordinates, so that
                // the click passes through the popup's own handling.
                QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                                  button->mapTo(menu, button->rect().center()));
                stayedOpen = menu->isVisible();
                if (choice == 32)
                    QVERIFY(menu->grab().save(TestEnvironment::artifactPath("replay-speed-menu.png")));
                // Ends the menu's event loop; the click on the speed button below returns only
                // after that.
                menu->close();
            });
            QTest::mouseClick(speed, Qt::LeftButton);
            QVERIFY(stayedOpen);
            // takeFirst() also removes the signal, so the next round finds only its own.
            QCOMPARE(chosen.takeFirst(), QVariantList{choice});
            QCOMPARE(speed->text(), QString("播放速度 %1").arg(choice));
            QCOMPARE(replayOf(window.get())->pacing().dabBudget, dabBudget);
            QVERIFY(buttonOf(menu, QString::number(choice))->isChecked());
        }
    }

    // A progress value reaches the bar on the next pass of the event loop, and the latest one
    // wins: 20 then 60 shows 60. Completion shows 100 at once, and a value still on its way must
    // not pull the bar back: 40 followed by completion stays at 100.
    void progressReachesTheBarOnTheNextPass_data()
    {
        QTest::addColumn<QList<int>>("percents");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<int>("shown");
        QTest::newRow("on the way") << QList<int>{20, 60} << false << 60;
        QTest::newRow("completed while a value is on its way") << QList<int>{40} << true << 100;
        QTest::newRow("completed before any value") << QList<int>{} << true << 100;
        // A percentage beyond 100 must still fill the bar: 50 and then 108 ends at 100.
        QTest::newRow("run ahead of the count") << QList<int>{50, 108} << false << 100;
    }

    void progressReachesTheBarOnTheNextPass()
    {
        QFETCH(QList<int>, percents);
        QFETCH(bool, completes);
        QFETCH(int, shown);
        // Never shown, so the copy's own replay stays away.
        const std::unique_ptr<QyxPlayWin> window(openWindow(false));
        EngineWork *work = window->work();
        QProgressBar *bar = window->progressBar();
        for (const int percent : percents)
            emit work->playProgressChanged(percent);
        QCOMPARE(bar->value(), 0);
        if (completes) {
            emit work->playComplete();
            QCOMPARE(bar->value(), 100);
            QCOMPARE(window->playButton()->text(), "播放");
            QVERIFY(!window->isPlaying());
        }
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), shown);
        // Even a window that was never shown counts as playing until the completion arrives.
        QCOMPARE(window->isPlaying(), !completes);
    }

    // The edge zone is 60 pixels deep: at a distance of 59 the bars hide, at 60 they stay. The
    // right and bottom edges are measured from the bottom right pixel, because the size of the
    // maximised window is known only at run time.
    void barsStepAsideNearTheEdgesWhileMaximised_data()
    {
        QTest::addColumn<QPoint>("fromTopLeft");
        QTest::addColumn<QPoint>("fromBottomRight");
        QTest::addColumn<bool>("press");
        QTest::addColumn<bool>("hides");
        // Points are offsets from the top left corner, or, where given, from the bottom right pixel.
        QTest::newRow("middle") << QPoint(300, 200) << QPoint() << false << false;
        QTest::newRow("top left corner of the middle") << QPoint(60, 60) << QPoint() << false << false;
        QTest::newRow("bottom right corner of the middle") << QPoint() << QPoint(60, 60) << false << false;
        QTest::newRow("left edge") << QPoint(59, 200) << QPoint() << false << true;
        QTest::newRow("top edge") << QPoint(300, 10) << QPoint() << false << true;
        QTest::newRow("right edge") << QPoint() << QPoint(59, 200) << false << true;
        QTest::newRow("bottom edge") << QPoint() << QPoint(300, 59) << false << true;
        QTest::newRow("press at the edge") << QPoint(5, 200) << QPoint() << true << true;
        QTest::newRow("press in the middle") << QPoint(300, 200) << QPoint() << true << false;
    }

    void barsStepAsideNearTheEdgesWhileMaximised()
    {
        QFETCH(QPoint, fromTopLeft);
        QFETCH(QPoint, fromBottomRight);
        QFETCH(bool, press);
        QFETCH(bool, hides);
        const std::unique_ptr<QyxPlayWin> window(openWindow());
        QVERIFY(window->isMaximized());
        // A null QPoint stands for "not given", which works because no row needs the offset (0,
        // 0). In a window 1000 pixels wide, an offset of 59 from the right means x = 999 - 59 =
        // 940.
        const QPoint at = fromBottomRight.isNull()
                              ? fromTopLeft
                              : QPoint(window->width() - 1, window->height() - 1) - fromBottomRight;
        // A move in the middle first, so that a row that expects nothing sees the counting stop.
        const QPoint middle = window->rect().center();
        // The move at the end goes to a point one pixel from here, so it is a real move even in
        // the press rows, where the pointer has not left the middle.
        QTest::mouseMove(window->windowHandle(), middle);
        tick(window.get(), 5);
        QVERIFY(barsShown(window.get()));

        if (press) {
            // Handed straight to the window, so that no child widget under the point takes the
            // press first.
            QMouseEvent event(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &event);
        } else {
            QTest::mouseMove(window->windowHandle(), at);
        }
        // Hiding takes three ticks after the pointer's last action near an edge: two change
        // nothing, the third hides the bars. The three further ticks below show that the state
        // then holds.
        tick(window.get(), 2);
        QVERIFY(barsShown(window.get()));
        tick(window.get());
        QCOMPARE(barsShown(window.get()), !hides);
        tick(window.get(), 3);
        QCOMPARE(barsShown(window.get()), !hides);
        QVERIFY(window->progressBar()->isVisible());

        // Any move brings them back; in the middle they stay.
        QTest::mouseMove(window->windowHandle(), middle + QPoint(1, 1));
        QVERIFY(barsShown(window.get()));
        tick(window.get(), 5);
        QVERIFY(barsShown(window.get()));
    }

    // Hides the bars while the window is maximised, then restores it and goes past the three ticks
    // again, near two opposite corners and with both moves and presses, to show that nothing hides
    // them any more. After that it checks the ways to maximise and restore.
    void barsStayWhileNotMaximised()
    {
        const std::unique_ptr<QyxPlayWin> window(openWindow());
        QTest::mouseMove(window->windowHandle(), QPoint(10, 10));
        tick(window.get(), 3);
        QVERIFY(!barsShown(window.get()));

        // Restored by the window system while the bars are away, the window shows them again.
        window->showNormal();
        QVERIFY(!window->isMaximized());
        QVERIFY(barsShown(window.get()));
        QVERIFY(window->findChild<QPushButton *>("qyx-win-max")->isVisibleTo(window.get()));
        QVERIFY(!window->findChild<QPushButton *>("qyx-win-reduct")->isVisibleTo(window.get()));
        tick(window.get(), 5);
        QVERIFY(barsShown(window.get()));

        for (const QPoint at : {QPoint(10, 10), QPoint(window->width() - 5, window->height() - 5)}) {
            QTest::mouseMove(window->windowHandle(), at);
            QMouseEvent event(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &event);
            tick(window.get(), 5);
            QVERIFY(barsShown(window.get()));
        }

        // And through its own buttons.
        QTest::mouseClick(window->findChild<QPushButton *>("qyx-win-max"), Qt::LeftButton);
        QVERIFY(window->isMaximized());
        QVERIFY(window->findChild<QPushButton *>("qyx-win-reduct")->isVisible());
        QTest::mouseClick(window->findChild<QPushButton *>("qyx-win-reduct"), Qt::LeftButton);
        QVERIFY(!window->isMaximized());
        QVERIFY(window->findChild<QPushButton *>("qyx-win-max")->isVisible());

        // And by a double click on the title bar.
        const QPoint onTitle = window->titleBar()->rect().center();
        // The buttons above left the window restored, so the first double click maximises it and
        // the second restores it.
        for (const bool maximized : {true, false}) {
            QTest::mouseDClick(window->titleBar(), Qt::LeftButton, {}, onTitle);
            QCOMPARE(window->isMaximized(), maximized);
            QCOMPARE(window->findChild<QPushButton *>("qyx-win-reduct")->isVisible(), maximized);
            QCOMPARE(window->findChild<QPushButton *>("qyx-win-max")->isVisible(), !maximized);
        }
    }

    void aSecondWindowForTheWorkClosesTheFirst()
    {
        // Nothing here deletes the first window. It goes by itself once the second has taken the
        // work, possibly some event passes later, which is why the QPointer is polled below.
        QPointer<QyxPlayWin> first = openWindow(false);
        const QPointer<EngineWork> work = first->work();
        CoreFunctionWidget *canvas = work->canvas();
        auto *second = new QyxPlayWin(work, nullptr);
        QCOMPARE(QyxPlayWin::windows.value(work), second);
        QTRY_VERIFY(!first);
        // The work went over to the second window with its canvas, and is still there.
        QVERIFY(work);
        QCOMPARE(second->work(), work.data());
        // Child widgets are destroyed with their parent, so the canvas must have moved to the
        // second window before the first one goes.
        QCOMPARE(canvas->window(), second);
        QSignalSpy completed(work.data(), &EngineWork::playComplete);
        emit work->playComplete();
        QCoreApplication::processEvents();
        QCOMPARE(second->progressBar()->value(), 100);

        // Deleting the window that holds the work destroys the work and removes its entry. The map
        // is empty only if the earlier tests have got rid of their windows too.
        delete second;
        QVERIFY(!work);
        QVERIFY(QyxPlayWin::windows.isEmpty());
    }

    // Last, because it closes the main window.
    void theMainWindowPlaysTheSavedDocument()
    {
        const SignedIn account;
        auto *mainWindow = new QyxMainWin;
        mainWindow->resize(1000, 700);
        mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
        QyxWorkArea *area = mainWindow->workArea();

        // 文件 → 观看回放, as the user reaches it: the menu opens, and the row is taken once it is enabled.
        QyxMenuBar *bar = mainWindow->menuBar();
        // Raises aboutToShow before it looks, so that the row's state is that of a menu just
        // opened; this is why it is called anew for each check. It returns the row whether enabled
        // or not, and null if there is none.
        const auto replayRow = [bar]() -> QAction * {
            QMetaObject::invokeMethod(bar->fileMenu(), "aboutToShow");
            for (QAction *action : bar->fileMenu()->actions()) {
                auto *row = qobject_cast<QWidgetAction *>(action);
                if (row && row->defaultWidget()->findChild<QLabel *>("text")->text() == "观看回放")
                    return action;
            }
            return nullptr;
        };
        QVERIFY(replayRow());
        QVERIFY(!replayRow()->isEnabled());
        {
            // Made before the click, which may not return while the dialog is open. The inner
            // scope ends the polling, so this object cannot answer a later dialog.
            const Answer<UIImageDialog> create("创建");
            QTest::mouseClick(area->startPage()->newButton(), Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(area->currentWork(), TimeoutMs);
        QVERIFY(area->isCurrentUntitled());
        QVERIFY(replayRow()->isEnabled());
        {
            // The row is enabled for an untitled work, but choosing it only brings a message and
            // opens no window. The box is answered before trigger() returns, so its text can be
            // compared right after.
            const Answer<QyxMessageBox> answer("确定");
            replayRow()->trigger();
            QCOMPARE(answer.text(), "请先保存草稿后再观看回放");
        }
        QVERIFY(QyxPlayWin::windows.isEmpty());

        {
            // The untitled work is still open and unsaved, so the question about it comes up
            // inside openFile().
            const Answer<QyxSaveQuestion> discard("不保存");
            area->openFile(m_document);
        }
        QTRY_VERIFY_WITH_TIMEOUT(area->currentWork() && !area->isCurrentUntitled(), TimeoutMs);
        EngineWork *edited = area->currentWork();
        QList<QPointer<EngineWork>> copies;
        // Each request opens a window of its own on a copy of its own.
        for (int request = 0; request < 2; ++request) {
            // The keys from before the trigger tell the new copy from the one that is already
            // there.
            const QList<EngineWork *> before = QyxPlayWin::windows.keys();
            replayRow()->trigger();
            QCOMPARE(QyxPlayWin::windows.size(), request + 1);
            for (EngineWork *copy : QyxPlayWin::windows.keys()) {
                if (!before.contains(copy))
                    copies << copy;
            }
            // Only the first replay is watched and paused; the second request just has to open its
            // own window beside it.
            if (request > 0)
                continue;
            // The replay of the saved strokes, as the user watches it.
            QyxPlayWin *window = QyxPlayWin::windows.value(copies.first());
            QVERIFY(QTest::qWaitForWindowExposed(window, TimeoutMs));
            CoreFunctionWidget *canvas = copies.first()->canvas();
            QVERIFY(QTest::qWaitFor(
                [&] { return !canvas->isLoading() && canvas->replayManager() && window->progressBar()->value() >= 40; },
                TimeoutMs));
            QTest::mouseClick(window->playButton(), Qt::LeftButton);
            QCOMPARE(canvas->replayManager()->state(), ReplayState::Paused);
            QVERIFY(window->grab().save(TestEnvironment::artifactPath("replay-from-menu.png")));
        }
        for (EngineWork *copy : copies) {
            QyxPlayWin *window = QyxPlayWin::windows.value(copy);
            QVERIFY(copy != edited);
            QVERIFY(window->isVisible());
            QVERIFY(window->isMaximized());
            QCOMPARE(window->findChild<QLabel *>("win-title")->text(), m_document);
        }
        QCOMPARE(EngineWork::openWorks(), QList<EngineWork *>{edited});

        const Answer<QyxSaveQuestion> discard("不保存");
        // Closing the main window makes the replay windows go as well, though not necessarily at
        // once, so their end and that of both copies are polled for before the main window is
        // deleted.
        QVERIFY(mainWindow->close());
        QTRY_VERIFY(QyxPlayWin::windows.isEmpty());
        QTRY_VERIFY(!copies[0] && !copies[1]);
        delete mainWindow;
    }
};

MORVATELLE_TEST_MAIN(TestPlayWin)
#include "tst_playwin.moc"
