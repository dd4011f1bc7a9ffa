/*
 * Starts the main window for a signed-out or signed-in user and follows what happens through
 * signals, the user token and the title row. Each test arms its dialog answers and signal spies
 * before the step that sets them off, since the login dialog is modal and a spy counts only what
 * is emitted after it was made. The settings and the web service are shared by the tests, so
 * init() logs out before each one.
 */
#include "app/QyxMainWin.h"
#include "app/Startup.h"
#include "net/QyxLoginDialog.h"
#include "net/UIUserMenu.h"
#include "services/Setting.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UIMenuItem.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidgetAction>

#include <memory>

using accountTesting::fieldOf;

/// The start of the program for somebody who is not logged in: the main window asks for a login before it goes on,
/// and ends the program when the user closes that question.
class TestFirstStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        startEngine(1);
        QVERIFY(m_service.isRunning());
        m_service.useForSettings();
    }

    void init() { appSetting()->user.logout(); }

    void aLoginContinuesTheStart()
    {
        // The last four digits come back in the title row: 13900000123 gives the button 用户0123.
        const QString phone = "13900000123";
        QVERIFY(m_service.addAccount(phone, "drawing1"));
        // A handed-over brush file is opened only once the start goes on.
        const QString brushes = m_folder.filePath("handed over.bru");
        QSignalSpy opened(&appSetting()->runTime, &setting::RunTime::openBruFile);
        QSignalSpy exits(&appSetting()->runTime, &setting::RunTime::exitApp);

        const auto login = ModalAnswer::on<QyxLoginDialog>([phone](QyxLoginDialog *dialog) {
            fieldOf(dialog, "手机号")->setText(phone);
            fieldOf(dialog, "输入密码")->setText("drawing1");
            QTest::mouseClick(findButton(dialog, "登录"), Qt::LeftButton);
        });
        // The brush panel asks before it imports; the question shows that the start went on.
        const auto question = ModalAnswer::on<QyxMessageBox>([](QyxMessageBox *box) { box->reject(); });
        auto window = std::make_unique<QyxMainWin>();
        window->setStartupFile(brushes);
        window->resize(1200, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QTRY_VERIFY_WITH_TIMEOUT(login->answered(), 10000);
        // The dialog counts as answered once the click was made, but the token arrives with the
        // service's reply, so it is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(!appSetting()->user.token.isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
        QCOMPARE(opened.first().first().toString(), brushes);
        QTRY_VERIFY(question->answered());
        QCOMPARE(exits.count(), 0);
        QVERIFY(window->isVisible());
        QTRY_COMPARE(findButton(window->userMenu(), "用户0123") != nullptr, true);
        lookAt(window.get(), "firststart-logged-in.png");

        // A later profile announcement does not start the start again.
        emit appSetting()->user.userInfoChanged();
        // That a signal does not come cannot be polled for, so queued work gets 100 ms before the
        // count is read again.
        QTest::qWait(100);
        QCOMPARE(opened.count(), 1);
    }

    void closingTheLoginEndsTheProgram()
    {
        QSignalSpy opened(&appSetting()->runTime, &setting::RunTime::openBruFile);
        const auto login = ModalAnswer::on<QyxLoginDialog>([](QyxLoginDialog *dialog) { dialog->close(); });
        auto window = std::make_unique<QyxMainWin>();
        // A file is handed over so that the count of zero below means the start did not go on, and
        // not that there was nothing to open.
        window->setStartupFile(m_folder.filePath("never opened.bru"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(login->answered(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
        QVERIFY(appSetting()->user.token.isEmpty());
        QCOMPARE(opened.count(), 0);
    }

    void loggingOutShowsTheSignedOutTitleRow()
    {
        // Signed in before the window exists, so the start asks for no login and the dialog
        // answered below is the one that follows logging out.
        QVERIFY(accountTesting::signIn(m_service, "13900000124"));
        QSignalSpy exits(&appSetting()->runTime, &setting::RunTime::exitApp);
        auto window = std::make_unique<QyxMainWin>();
        window->resize(1200, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(findButton(window->userMenu(), "用户0124"), 10000);

        // What the title row shows while the login dialog is up, after the user chose 退出登录 in its menu.
        QStringList titleRow;
        const auto login = ModalAnswer::on<QyxLoginDialog>([&](QyxLoginDialog *dialog) {
            // findChildren() also returns hidden buttons, so isVisibleTo() picks out those the row
            // really shows. Only 登录 may be left.
            for (QPushButton *button : window->userMenu()->findChildren<QPushButton *>()) {
                if (button->isVisibleTo(window->userMenu()))
                    titleRow << button->text();
            }
            lookAt(window.get(), "firststart-logged-out.png");
            dialog->close();
        });
        // Queued before the click, since an open popup menu can keep the click from returning. The
        // timer then fires inside the menu's own event loop.
        QTimer::singleShot(0, [] { QVERIFY(clickMenuRow("退出登录")); });
        QTest::mouseClick(findButton(window->userMenu(), "用户0124"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(login->answered(), 10000);
        QCOMPARE(titleRow, QStringList({"登录"}));
        QVERIFY(appSetting()->user.token.isEmpty());
        QTRY_COMPARE(exits.count(), 1);
    }

private:
    /// Clicks the row of the popup menu that is open, once it is on the screen.
    static bool clickMenuRow(const QString &text)
    {
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget(); }, 5000))
            return false;
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !QTest::qWaitForWindowExposed(menu))
            return false;
        // Actions that are no widget action, or hold no UIMenuItem, give null here and are passed
        // over.
        for (QAction *action : menu->actions()) {
            auto *row = qobject_cast<QWidgetAction *>(action);
            auto *item = row ? qobject_cast<UIMenuItem *>(row->defaultWidget()) : nullptr;
            if (item && item->mainLabel()->text() == text) {
                const QPoint centre = menu->actionGeometry(action).center();
                // The pointer moves to the row's centre before the click, and both go to the menu,
                // which finds the row by position as it does for a user.
                QTest::mouseMove(menu, centre);
                QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
                return true;
            }
        }
        return false;
    }

    void lookAt(QWidget *widget, const QString &name)
    {
        // Gives layout and painting time to settle. The picture is for a person to look at; a
        // failed save fails no test.
        QTest::qWait(200);
        widget->grab().save(TestEnvironment::artifactPath(name));
    }

    QTemporaryDir m_folder;
    // One service for all tests. The two that sign in use different phone numbers, so neither
    // depends on an account made by the other.
    WebService m_service;
};

MORVATELLE_TEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
