/*
 * Drives dialogs, message and waiting boxes, a menu, a resizable window and a title bar with
 * synthetic input, then checks answers, geometry, focus and pixels. Tests that need a dialog's
 * answer hand an Action to runWith, which performs it inside the modal loop and returns the
 * result: 1 when accepted, 0 when rejected, 42 when the action left the dialog open. Slots ending
 * in _data fill a table whose column names must match the QFETCH names in the slot they belong to.
 * The main window registered with FramelessDialog outlives a single dialog, so the test that sets
 * it also resets it.
 */
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "widgets/CustomMenu.h"
#include "widgets/DragableWidget.h"
#include "widgets/FramelessDialog.h"
#include "widgets/FramelessWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <functional>

namespace {
using Action = std::function<void(FramelessDialog &)>;

/// Runs the dialog modally and does the action once its loop runs; the dialog is rejected if the action left it open.
int runWith(FramelessDialog &dialog, const Action &action, bool *stayedOpen = nullptr)
{
    // exec() is passed as a callable because it blocks: the action has to be arranged before the
    // loop starts. Capturing by reference is fine here, as the call returns only after the dialog
    // has closed.
    return runModal<FramelessDialog>(
        dialog, [&] { return dialog.exec(); }, action, stayedOpen);
}

/// Delivers a key the way the keyboard does: to the focused widget, from where it travels up while ignored.
void press(FramelessDialog &dialog, Qt::Key key)
{
    // Asks the dialog rather than the application, so the answer does not depend on the window
    // being active. It is null while no child has taken focus, and then the dialog itself gets the
    // key.
    QWidget *focused = dialog.focusWidget();
    QTest::keyClick(focused ? focused : &dialog, key);
}

// Looks the button up by object name and gives null if the dialog has none, which
// footerHoldsCancelLeftOfOk relies on.
QPushButton *closeButton(FramelessDialog &dialog)
{
    return dialog.findChild<QPushButton *>("dialog-close");
}

// Sends a mouse event synchronously and straight to the widget, without hit testing, so positions
// outside its rectangle such as x = -29 still arrive. The global position is worked out at the
// time of the call: once a drag has moved the window, the same local point maps to another place
// on the screen. "buttons" is what is held after the event, hence none on a release.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &position, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, widget->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
} // namespace

// Lets a std::function travel through a test table as a column. The macro specialises a Qt
// template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { appUI(); }

    void messageBoxAnswers_data()
    {
        QTest::addColumn<bool>("withCancel");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("result");
        const Action ok = [](FramelessDialog &box) { box.okButton()->click(); };
        const Action cancel = [](FramelessDialog &box) { box.cancelButton()->click(); };
        const Action close = [](FramelessDialog &box) { closeButton(box)->click(); };
        const Action escape = [](FramelessDialog &box) { press(box, Qt::Key_Escape); };
        const Action enter = [](FramelessDialog &box) { press(box, Qt::Key_Enter); };
        // Rows that click cancel need withCancel set, since cancelButton() is null without it.
        // Closing by the title bar button must answer 0 like a cancel, even in a box that offers
        // only OK.
        QTest::newRow("ok") << false << ok << 1;
        QTest::newRow("ok of a question") << true << ok << 1;
        QTest::newRow("cancel") << true << cancel << 0;
        QTest::newRow("close button") << false << close << 0;
        QTest::newRow("escape") << true << escape << 0;
        QTest::newRow("enter") << true << enter << 1;
    }

    void messageBoxAnswers()
    {
        QFETCH(bool, withCancel);
        QFETCH(Action, action);
        QFETCH(int, result);
        QyxMessageBox box("请先停止播放动画！", "提示", withCancel);
        QVERIFY(!box.parent());
        QCOMPARE(box.windowTitle(), "提示");
        QCOMPARE(box.okButton()->text(), "确定");
        // Compares presence with the flag, so both a missing and an unwanted cancel button fail.
        QCOMPARE(box.cancelButton() != nullptr, withCancel);
        QCOMPARE(box.findChild<QLabel *>("message-text")->text(), "请先停止播放动画！");
        QCOMPARE(runWith(box, action), result);
    }

    void footerHoldsCancelLeftOfOk()
    {
        FramelessDialog dialog;
        QCOMPARE(dialog.width(), 560);
        // The second argument selects the narrow width: true gives 420, and false goes back to 560
        // on the next call.
        dialog.setTitle("重命名图层", true, false);
        QCOMPARE(dialog.width(), 420);
        dialog.setTitle("键盘快捷键", false, true);
        QCOMPARE(dialog.width(), 560);
        // A size fixed by the caller has to survive a later setTitle, which would otherwise bring
        // the width back to 560.
        dialog.setFixedSize(720, 440);
        dialog.setTitle("键盘快捷键", false, false);
        QCOMPARE(dialog.size(), QSize(720, 440));
        dialog.setButtons("确定", "取消");
        QCOMPARE(dialog.okButton()->objectName(), "ok");
        QCOMPARE(dialog.cancelButton()->objectName(), "cancel");
        QCOMPARE(dialog.okButton()->size(), QSize(65, 25));
        QHBoxLayout *footer = dialog.footerLayout();
        QCOMPARE(footer->contentsMargins(), QMargins(0, 18, 24, 20));
        QCOMPARE(footer->spacing(), 14);
        // A lower index in the horizontal footer means further left in a left-to-right layout.
        QVERIFY(footer->indexOf(dialog.cancelButton()) < footer->indexOf(dialog.okButton()));
        // The last setTitle passed false as its third argument, so the close button the earlier
        // call asked for must be gone.
        QVERIFY(!closeButton(dialog));

        FramelessDialog single;
        single.setButtons("提交反馈", "", true, false);
        QVERIFY(!single.cancelButton());
        // The third argument of setButtons makes OK manual: the click is delivered but does not
        // end the loop, so the answer is 42 and not 1.
        QCOMPARE(runWith(single, [](FramelessDialog &d) { d.okButton()->click(); }), 42); // manual: stays open
    }

    void bodyGoesBelowTheTitleBar()
    {
        FramelessDialog dialog;
        // The footer is made before the title and the body on purpose: both must be inserted above
        // it, where simply appending them would put them below.
        dialog.setButtons("确定");
        auto *body = new QLabel("内容");
        dialog.setTitle("关于");
        dialog.setBody(body);
        QVBoxLayout *content = dialog.contentLayout();
        // The footer is a nested layout, so it is found through the layout() of each item, which
        // is null for widgets. If it is not found, -1 remains and the check that it comes after
        // the body fails.
        int footer = -1;
        for (int i = 0; i < content->count(); ++i)
            if (content->itemAt(i)->layout() == dialog.footerLayout())
                footer = i;
        QCOMPARE(content->indexOf(body), 2); // after the title bar and the gap
        QVERIFY(footer > content->indexOf(body));
        // With a stretch of 1 the body takes the spare height.
        QCOMPARE(content->stretch(2), 1);
        QCOMPARE(body->parent(), &dialog);
        // Showing the dialog activates the layout; the geometries compared next are not settled
        // before that.
        dialog.show();
        // bottom() is the last row inside the bar: with a bar ending at row 41 the body must begin
        // at row 59 or lower.
        QVERIFY(body->geometry().top() >= dialog.findChild<QWidget *>("dialog-title-bar")->geometry().bottom() + 18);
        QVERIFY(body->geometry().bottom() < dialog.okButton()->geometry().top());
    }

    // The keys of a dialog with a line edit and a second push button in its body.
    void keysFollowTheFocus_data()
    {
        // Besides 0, 1 and 42 the result can be 7, the code the second button closes with.
        // okClicks tells an accept that went through the OK button from one that bypassed it,
        // which the result alone cannot show.
        QTest::addColumn<QString>("focus"); // "edit", "other" or "ok"
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("okManual");
        QTest::addColumn<bool>("ignoreEscape");
        QTest::addColumn<bool>("ignoreEnter");
        QTest::addColumn<int>("result"); // 42: left open
        QTest::addColumn<int>("okClicks");
        QTest::newRow("return in the edit accepts")
            << "edit" << int(Qt::Key_Return) << false << false << false << 1 << 1;
        QTest::newRow("enter in the edit accepts") << "edit" << int(Qt::Key_Enter) << false << false << false << 1 << 1;
        QTest::newRow("escape in the edit rejects")
            << "edit" << int(Qt::Key_Escape) << false << false << false << 0 << 0;
        // The focused button wins over OK: the dialog ends with 7 and OK is not clicked at all.
        QTest::newRow("return on a button clicks it")
            << "other" << int(Qt::Key_Return) << false << false << false << 7 << 0;
        QTest::newRow("return on ok") << "ok" << int(Qt::Key_Return) << false << false << false << 1 << 1;
        // Return still clicks a manual OK once, so its handlers run, but the dialog stays open.
        QTest::newRow("manual ok runs its checks")
            << "edit" << int(Qt::Key_Return) << true << false << false << 42 << 1;
        QTest::newRow("escape switched off") << "edit" << int(Qt::Key_Escape) << false << true << false << 42 << 0;
        QTest::newRow("enter switched off") << "edit" << int(Qt::Key_Return) << false << false << true << 42 << 0;
        // The two switches are independent: ignoring Enter must not disable Escape.
        QTest::newRow("escape on with enter off") << "edit" << int(Qt::Key_Escape) << false << false << true << 0 << 0;
    }

    void keysFollowTheFocus()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, okManual);
        QFETCH(bool, ignoreEscape);
        QFETCH(bool, ignoreEnter);
        QFETCH(int, result);
        QFETCH(int, okClicks);

        FramelessDialog dialog;
        dialog.setTitle("设置", false, true);
        auto *body = CustomWidget::create();
        QVBoxLayout *rows = UI::vbox(0, 0, body);
        auto *edit = new QLineEdit;
        auto *other = new QPushButton("复制");
        rows->addWidget(edit);
        rows->addWidget(other);
        dialog.setBody(body);
        dialog.setButtons("确定", "取消", okManual, false);
        dialog.ignoreKeys(ignoreEscape, ignoreEnter);
        // Ends the loop with a code that neither accept, reject nor a dialog left open produces.
        connect(other, &QPushButton::clicked, &dialog, [&] { dialog.done(7); });
        QSignalSpy clicks(dialog.okButton(), &QPushButton::clicked);
        QSignalSpy returns(edit, &QLineEdit::returnPressed);

        const int answer = runWith(dialog, [&](FramelessDialog &d) {
            // The cast gives the branches a common type; a QLineEdit pointer and a QPushButton
            // pointer do not convert to each other.
            QWidget *target = focus == "edit" ? static_cast<QWidget *>(edit) : focus == "other" ? other : d.okButton();
            target->setFocus();
            // A failing QCOMPARE returns from this lambda only. The key is then not sent, and the
            // test function goes on to its own checks after the loop ends.
            QCOMPARE(d.focusWidget(), target);
            press(d, Qt::Key(key));
        });
        QCOMPARE(answer, result);
        QCOMPARE(clicks.count(), okClicks);
        // The edit must still see Return or Enter and emit returnPressed once, even when the
        // dialog ignores the key. Escape never emits it, so those rows are left out.
        if (focus == "edit" && key != Qt::Key_Escape)
            QCOMPARE(returns.count(), 1);
    }

    void okTakesTheFocus()
    {
        FramelessDialog dialog;
        dialog.setBody(new QLineEdit);
        dialog.setButtons("确定", "取消");
        // The focus is checked once the loop runs, against a line edit in the body that could take
        // it as well. The action leaves the dialog open, so runWith closes it.
        runWith(dialog, [](FramelessDialog &d) { QCOMPARE(d.focusWidget(), d.okButton()); });
    }

    void withoutButtonsTheKeysStillAnswer()
    {
        FramelessDialog dialog;
        dialog.setTitle("关于");
        // Without an OK button Return has nothing to click and must accept the dialog directly.
        // The same dialog then runs again, so the first answer must not leak into the second.
        QCOMPARE(runWith(dialog, [](FramelessDialog &d) { press(d, Qt::Key_Return); }), 1);
        QCOMPARE(runWith(dialog, [](FramelessDialog &d) { press(d, Qt::Key_Escape); }), 0);
    }

    void activationRaisesTheMainWindowFirst_data()
    {
        QTest::addColumn<bool>("raising");
        QTest::newRow("raising") << true;
        QTest::newRow("on its own") << false;
    }

    void activationRaisesTheMainWindowFirst()
    {
        QFETCH(bool, raising);
        QWidget main;
        main.show();
        FramelessDialog::setMainWindow(&main);
        FramelessDialog dialog(raising, nullptr);
        dialog.show();
        QStringList raised;
        // Notes the order in which the two windows are raised. Only a virtual function is
        // overridden, so this local class needs no Q_OBJECT, which a local class could not have.
        struct Recorder : QObject
        {
            QStringList *raised;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::ZOrderChange)
                    raised->append(watched->objectName());
                // Returning false lets the event continue to the window, so watching does not
                // change the behaviour.
                return false;
            }
        } recorder;
        recorder.raised = &raised;
        // The filters go in after both windows are shown and named: changes in stacking from
        // show() are not recorded, and each entry carries a usable name.
        main.setObjectName("main");
        dialog.setObjectName("dialog");
        main.installEventFilter(&recorder);
        dialog.installEventFilter(&recorder);
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(&dialog, &activation);
        // The main window comes first so that the dialog ends up above it. Without raising, the
        // activation must not touch the stacking of either window.
        QCOMPARE(raised, raising ? QStringList({"main", "dialog"}) : QStringList());
        // The registered pointer is cleared while the local window still exists, or later dialogs
        // would hold a dangling one.
        FramelessDialog::setMainWindow(nullptr);
    }

    void frameHasBorderAndFadingShadow()
    {
        FramelessDialog dialog;
        dialog.setTitle("提示");
        dialog.setBody(new QLabel("边框"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage picture = dialog.grab().toImage();
        // Samples along the middle row, away from the corners. From the left: pixel 0 is
        // transparent, 1 to 9 are shadow, 10 is the border and 11 the white inside. On the right,
        // width - 11 mirrors pixel 10.
        const int y = picture.height() / 2;
        QCOMPARE(picture.pixelColor(10, y).name(), "#aaaaaa");
        QCOMPARE(picture.pixelColor(picture.width() - 11, y).name(), "#aaaaaa");
        QCOMPARE(picture.pixelColor(0, y).alpha(), 0);
        QCOMPARE(picture.pixelColor(11, y), QColor(Qt::white));
        // Larger than any alpha, so the first pixel only has to be above 0; each one further out
        // must then be fainter.
        int previous = 256;
        for (int x = 9; x >= 1; --x) {
            const int alpha = picture.pixelColor(x, y).alpha();
            QVERIFY2(alpha > 0 && alpha < previous, qPrintable(QString::number(x)));
            previous = alpha;
        }
        // The shadow gains one percent per pixel towards the border: 255 * 0.09 = 22.95 rounds to
        // 23 at pixel 9, and 255 * 0.01 = 2.55 rounds to 3 at pixel 1.
        QCOMPARE(picture.pixelColor(9, y).alpha(), qRound(255 * 0.09));
        QCOMPARE(picture.pixelColor(1, y).alpha(), qRound(255 * 0.01));
    }

    void messageBoxPicture()
    {
        QyxMessageBox box("关闭房间后不能再进入此房间，请确认是否做好保存工作。确定现在关闭房间吗？", "茶绘", true);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Saves a picture to look at; only the saving itself is checked, not what it shows.
        QVERIFY(box.grab().save(TestEnvironment::artifactPath("messagebox.png")));
    }

    void waitingBoxStartsTheWorkOnceItIsOpen_data()
    {
        QTest::addColumn<bool>("showDone");
        QTest::newRow("closing at once") << false;
        QTest::newRow("showing that it is done") << true;
    }

    void waitingBoxStartsTheWorkOnceItIsOpen()
    {
        QFETCH(bool, showDone);
        QElapsedTimer clock;
        // Started before the box is built, so the time measured in the handler covers the whole
        // delay wherever the box starts counting.
        clock.start();
        // With true as the last argument the box closes by itself after go, so exec() returns
        // without a call to finish(). waitingBoxWaitsForFinish passes false and has to call it.
        WaitingDialog box("保存中...", nullptr, showDone, true);
        QCOMPARE(box.size(), QSize(160, 80));
        int goes = 0;
        connect(&box, &WaitingDialog::go, this, [&] {
            // Counted before the checks, because a failing one leaves the lambda early.
            ++goes;
            QVERIFY(box.isVisible());
            QVERIFY(clock.elapsed() >= 45);
            QCOMPARE(box.text(), "保存中...");
        });
        QString textWhenClosed;
        // The text is taken at the moment of closing, which shows whether the done message was set
        // before the box went away.
        connect(&box, &QDialog::finished, this, [&] { textWhenClosed = box.text(); });
        box.exec();
        QCOMPARE(goes, 1);
        QCOMPARE(textWhenClosed, showDone ? "完成！" : "保存中...");
        // Leaves time for a stray second go to arrive after closing.
        QTest::qWait(100);
        QCOMPARE(goes, 1);
    }

    void waitingBoxWaitsForFinish()
    {
        WaitingDialog box("上传中...", nullptr, false, false);
        bool openAfterGo = false;
        connect(&box, &WaitingDialog::go, this, [&] {
            // The delay lets the go handler return first, so openAfterGo proves that the end of
            // the handler does not close the box.
            QTimer::singleShot(30, &box, [&] {
                openAfterGo = box.isVisible();
                // finish() changes the text at once but closes later, so the box is still visible
                // right after the call; exec() returns when it has closed.
                box.finish(20);
                QCOMPARE(box.text(), "完成！");
                QVERIFY(box.isVisible());
            });
        });
        box.exec();
        QVERIFY(openAfterGo);
        QVERIFY(!box.isVisible());
    }

    void escapeDismissesTheWaitingBoxBeforeTheWork()
    {
        WaitingDialog box("修改设置中...", nullptr, false, false);
        QSignalSpy goes(&box, &WaitingDialog::go);
        // Fires as soon as the loop of exec() runs, ahead of the delay of at least 45 ms before go
        // that the test above expects.
        QTimer::singleShot(0, &box, [&] { QTest::keyClick(&box, Qt::Key_Escape); });
        QCOMPARE(box.exec(), 0);
        // Waits past the time when go would have come, to prove that dismissing the box cancels
        // it.
        QTest::qWait(100);
        QCOMPARE(goes.count(), 0);
    }

    void menuOfModeFourStaysOpen_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("ordinary") << 0 << false;
        QTest::newRow("room") << 3 << false;
        QTest::newRow("content") << 4 << true;
    }

    void menuOfModeFourStaysOpen()
    {
        QFETCH(int, mode);
        QFETCH(bool, staysOpen);
        CustomMenu menu("文件", mode);
        QCOMPARE(menu.property("pd").toBool(), mode != 4);
        QCOMPARE(menu.title(), "文件");
        QAction *row = menu.addAction("新建");
        QSignalSpy triggered(row, &QAction::triggered);
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QPoint inside = menu.actionGeometry(row).center();
        // A menu row is triggered by the release, so both halves of the click are needed. In mode
        // 4 the click must neither close the menu nor trigger the row.
        QTest::mousePress(&menu, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(&menu, Qt::LeftButton, {}, inside);
        QCOMPARE(menu.isVisible(), staysOpen);
        QCOMPARE(triggered.count(), staysOpen ? 0 : 1);
        menu.hide();
    }

    void windowEdgesResize()
    {
        FramelessWidget window;
        auto *content = CustomWidget::create("central-wg");
        window.setContentWidget(content);
        window.setGeometry(200, 200, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The content leaves a 5 px edge free for resizing: in a 400 x 300 window it covers 390 x
        // 290 from (5, 5).
        QCOMPARE(content->geometry(), window.rect().adjusted(5, 5, -5, -5));

        // The edge shows a resizing pointer, which the content does not inherit once the pointer moves onto it.
        sendMouse(&window, QEvent::MouseMove, QPoint(2, 150), Qt::NoButton);
        QCOMPARE(window.cursor().shape(), Qt::SizeHorCursor);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(content, &enter);
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);

        // Drag the left edge 30 px outwards and the bottom right corner 20 px in.
        sendMouse(&window, QEvent::MouseButtonPress, QPoint(1, 150), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseMove, QPoint(-29, 150), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseButtonRelease, QPoint(-29, 150), Qt::NoButton);
        // Moving from x = 1 to x = -29 shifts the left edge by -30, from 200 to 170, and widens
        // the window to 430, so the right edge stays put. The release then maps to a point further
        // left and must not resize again.
        QCOMPARE(window.geometry(), QRect(170, 200, 430, 300));
        // Taken from the size after the first drag: 430 x 300 gives (428, 298). Moving it by -20
        // both ways leaves 410 x 280.
        const QPoint corner(window.width() - 2, window.height() - 2);
        sendMouse(&window, QEvent::MouseButtonPress, corner, Qt::LeftButton);
        sendMouse(&window, QEvent::MouseMove, corner - QPoint(20, 20), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseButtonRelease, corner - QPoint(20, 20), Qt::NoButton);
        QCOMPARE(window.geometry(), QRect(170, 200, 410, 280));

        // Inside the edge nothing resizes, and a maximised window has no edge.
        sendMouse(&window, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseMove, QPoint(90, 90), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseButtonRelease, QPoint(90, 90), Qt::NoButton);
        QCOMPARE(window.size(), QSize(410, 280));
        window.showMaximized();
        // Maximising may take effect only after some events, so the comparison is retried. The
        // content then fills the window without the 5 px edge.
        QTRY_COMPARE(content->geometry(), window.rect());
    }

    void aSubclassPassesItsEventsOn()
    {
        struct Watching : FramelessWidget
        {
            int seen = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                // Counts just mouse events addressed to the window itself, not those of other
                // watched objects.
                if (watched == this && dynamic_cast<QMouseEvent *>(event))
                    ++seen;
                // The base class does the resizing in its own filter, so skipping this call would
                // leave the width at 300.
                return FramelessWidget::eventFilter(watched, event);
            }
        } window;
        window.installEventFilter(&window);
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Showing the window may already have brought mouse events, so only the difference counts.
        const int before = window.seen;
        sendMouse(&window, QEvent::MouseButtonPress, QPoint(298, 100), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseMove, QPoint(318, 100), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseButtonRelease, QPoint(318, 100), Qt::NoButton);
        // The press at x = 298 lies in the right edge of a 300 px window; dragging 20 px outwards
        // gives 320.
        QCOMPARE(window.width(), 320);
        QCOMPARE(window.seen - before, 3); // once each: installing it again does not filter twice
    }

    void titleBarMovesAndMaximisesItsWindow()
    {
        QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window.setGeometry(300, 300, 400, 300);
        auto *bar = new DragableWidget(&window);
        bar->setGeometry(0, 0, 400, 32);
        bar->setTarget(&window, true, 4);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy changes(bar, &DragableWidget::stateChanged);

        // Read back instead of assuming (300, 300), as the window system may place the window
        // elsewhere.
        const QPoint start = window.frameGeometry().topLeft();
        sendMouse(bar, QEvent::MouseButtonPress, QPoint(50, 10), Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, QPoint(90, 30), Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, QPoint(90, 30), Qt::NoButton);
        // The window follows the pointer's travel from (50, 10) to (90, 30), which is (40, 20).
        QCOMPARE(window.frameGeometry().topLeft(), start + QPoint(40, 20));

        // Within the margin the bar does not react.
        const QPoint moved = window.frameGeometry().topLeft();
        // The press decides: x = 2 lies within the margin of 4 given to setTarget, so the move to
        // x = 60 drags nothing although that point is well inside the bar.
        sendMouse(bar, QEvent::MouseButtonPress, QPoint(2, 10), Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, QPoint(60, 10), Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, QPoint(60, 10), Qt::NoButton);
        QCOMPARE(window.frameGeometry().topLeft(), moved);

        sendMouse(bar, QEvent::MouseButtonDblClick, QPoint(50, 10), Qt::LeftButton);
        QVERIFY(window.isMaximized());
        sendMouse(bar, QEvent::MouseButtonDblClick, QPoint(50, 10), Qt::LeftButton);
        QVERIFY(!window.isMaximized());
        // One change for maximising and one for restoring; the spy was there during the drags too,
        // so those must not emit any.
        QCOMPARE(changes.count(), 2);
    }
};

MORVATELLE_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
