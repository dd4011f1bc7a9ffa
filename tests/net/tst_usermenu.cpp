/*
 * Tests the control that shows the account name and a drop-down with the logout row, against a
 * running web service and a fake workspace. The control redraws on userInfoChanged, and
 * askLoginIfNot either refreshes the profile of a logged-in user or has a login dialog opened.
 * Closing that dialog without a login leads to exitApp, which the tests catch with a spy. Service,
 * workspace and dialog counter are shared by the tests, so init signs out and resets the latter
 * two, while accounts and the request journal keep growing.
 */
#include "net/AccountForm.h"
#include "net/QyxLoginDialog.h"
#include "net/UIUserMenu.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/TestMain.h"
#include "widgets/CustomMenu.h"
#include "widgets/UI.h"

#include <QAction>
#include <QSignalSpy>

#include <memory>

using namespace accountTesting;

namespace {

/// Counts the login dialogs that came up.
class LoginCounter : public QObject
{
public:
    int shown = 0;

protected:
    // Installed on the application, so it sees the events of its objects at large and picks out
    // the Show event of a login dialog. Returning false lets the event go on to its receiver; true
    // would swallow it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QyxLoginDialog *>(watched))
            ++shown;
        return false;
    }
};

// Depends on the order in which the control creates its buttons: the name comes first, the arrow
// second. Another button added before them would shift both helpers.
QPushButton *nameButtonOf(UIUserMenu &menu)
{
    return menu.findChildren<QPushButton *>().at(0);
}

QPushButton *arrowOf(UIUserMenu &menu)
{
    return menu.findChildren<QPushButton *>().at(1);
}

// Gives null when the menu is empty, since value(0) doesn't assert as at(0) does.
QAction *logoutRowOf(UIUserMenu &menu)
{
    return arrowOf(menu)->menu()->actions().value(0);
}

} // namespace

class TestUserMenu : public QObject
{
    Q_OBJECT

private:
    // One service for the whole run. Its journal keeps the requests of earlier tests, so a test
    // has to count from the size it found.
    std::unique_ptr<WebService> m_service;
    FakeWorkspace m_workspace;
    LoginCounter m_logins;
    // Not reset by init: a number used twice would meet an account that exists already.
    int m_phones = 0;

    /// A new account on the service, logged in here.
    QString signIn()
    {
        // The counter is padded to two digits to give 11 in all: the first call makes 13600000401.
        // The number ending in 99 is used by guardEndsWithALogin.
        const QString phone = QString("136000004%1").arg(++m_phones, 2, 10, QChar('0'));
        // An empty string means that the login failed, so callers check for it before they go on.
        return accountTesting::signIn(*m_service, phone) ? phone : QString();
    }

    /// Closes the next login dialog without a login; true once it came and went.
    static std::unique_ptr<ModalAnswer> closeTheLogin()
    {
        // Callers hold the result in a local variable until the dialog has come, and can ask it
        // whether it answered.
        return ModalAnswer::on<QyxLoginDialog>([](QyxLoginDialog *dialog) { dialog->close(); });
    }

private slots:
    void initTestCase()
    {
        appUI();
        m_service = serviceForSettings();
        QVERIFY(m_service);
        qApp->installEventFilter(&m_logins);
        setAppWorkspace(&m_workspace);
    }

    // The workspace was registered by its address and is a member here, so the registration is
    // taken back before this object goes.
    void cleanupTestCase() { setAppWorkspace(nullptr); }

    void init()
    {
        signOut();
        m_workspace.reset();
        appSetting()->team.inTeamMode = false;
        m_logins.shown = 0;
    }

    void buildsTheControl()
    {
        UIUserMenu menu;
        QCOMPARE(menu.objectName(), "qyx-user-menu");
        QCOMPARE(nameButtonOf(menu)->text(), "登录");
        QCOMPARE(arrowOf(menu)->size(), QSize(15, 20));
        QCOMPARE(arrowOf(menu)->iconSize(), QSize(10, 10));
        QCOMPARE(arrowOf(menu)->layoutDirection(), Qt::RightToLeft);
        auto *dropDown = qobject_cast<CustomMenu *>(arrowOf(menu)->menu());
        QVERIFY(dropDown);
        QCOMPARE(dropDown->mode(), 2);
        // Without a parent the menu isn't deleted along with the control's children, and
        // QPushButton::setMenu takes no ownership either.
        QCOMPARE(dropDown->parent(), nullptr);
        QCOMPARE(dropDown->actions().size(), 1);
    }

    void followsTheAccount()
    {
        UIUserMenu menu;
        menu.show();
        // Sent while nobody is logged in, to show that the signal alone doesn't bring up a name:
        // the token decides what is displayed.
        emit appSetting()->user.userInfoChanged();
        QCOMPARE(nameButtonOf(menu)->text(), "登录");
        QVERIFY(arrowOf(menu)->isHidden());

        const QString phone = signIn();
        QVERIFY(!phone.isEmpty());
        // The old size is also the index of the next request. With 4 requests so far, the balance
        // request is found at index 4.
        const int requests = m_service->requests().size();
        emit appSetting()->user.userInfoChanged();
        QCOMPARE(nameButtonOf(menu)->text(), "用户" + phone.right(4));
        QVERIFY(!arrowOf(menu)->isHidden());
        // The wallet is asked for, and its flag kept.
        appSetting()->user.isPhoneSeted = false;
        // The flag is cleared before the reply can be handled, so when it turns true below, that
        // comes from the service.
        QVERIFY(m_service->waitForRequests(requests + 1));
        QCOMPARE(m_service->requests().at(requests).path, "/index.php/api/wallet/getUserBalance");
        // An account made with a phone number has it set.
        QTRY_VERIFY(appSetting()->user.isPhoneSeted);
    }

    void refreshesTheProfile()
    {
        UIUserMenu menu;
        const QString phone = signIn();
        QVERIFY(!phone.isEmpty());
        const int id = appSetting()->user.id;
        // Outdated values, so that the refresh has something to replace. The empty avatar from the
        // service has to overwrite the old one too.
        appSetting()->user.nick = "旧名字";
        appSetting()->user.avatar = "old.png";
        QSignalSpy changed(&appSetting()->user, &setting::User::userInfoChanged);
        // False means that no login is needed. The profile is then fetched in the background,
        // which is why the name is waited for.
        QVERIFY(!menu.askLoginIfNot());
        QTRY_COMPARE(appSetting()->user.nick, "用户" + phone.right(4));
        QCOMPARE(appSetting()->user.avatar, "");
        QCOMPARE(appSetting()->user.id, id);
        // Name and avatar change together under a single announcement.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(nameButtonOf(menu)->text(), "用户" + phone.right(4));
        QCOMPARE(m_logins.shown, 0);
    }

    void guardsWithOneDialogAndEndsTheProgram()
    {
        UIUserMenu menu;
        QSignalSpy exits(&appSetting()->runTime, &setting::RunTime::exitApp);
        const auto closing = closeTheLogin();
        // Returns true without waiting for the dialog. If it did wait, the dialog would be closed
        // by the time of the second call, which would then open another and break the count of
        // one.
        QVERIFY(menu.askLoginIfNot());
        QVERIFY(menu.askLoginIfNot());
        QTRY_COMPARE(exits.count(), 1);
        QVERIFY(closing->answered());
        QCOMPARE(m_logins.shown, 1);

        // The prompt is no longer pending: the next call opens the dialog again.
        const auto again = closeTheLogin();
        QVERIFY(menu.askLoginIfNot());
        QTRY_COMPARE(exits.count(), 2);
        QCOMPARE(m_logins.shown, 2);
    }

    void guardEndsWithALogin()
    {
        UIUserMenu menu;
        const QString phone = "13600000499";
        QVERIFY(m_service->addAccount(phone, "secret1"));
        signOut();
        QSignalSpy exits(&appSetting()->runTime, &setting::RunTime::exitApp);
        // The phone is captured by value, and the lambda runs later, once the dialog is up.
        const auto login = ModalAnswer::on<QyxLoginDialog>([phone](QyxLoginDialog *dialog) {
            fieldOf(dialog, "手机号")->setText(phone);
            fieldOf(dialog, "输入密码")->setText("secret1");
            QTest::mouseClick(buttonOf(dialog, "登录"), Qt::LeftButton);
        });
        QVERIFY(menu.askLoginIfNot());
        QTRY_COMPARE_WITH_TIMEOUT(appSetting()->user.phone, phone, 10000);
        // The account is stored before the dialog has gone, so its end is waited for separately. A
        // program exit would be due only for a dialog closed without a login.
        QTRY_VERIFY(!qobject_cast<QyxLoginDialog *>(QApplication::activeModalWidget()));
        // The display followed the login inside its announcement.
        QCOMPARE(nameButtonOf(menu)->text(), "用户0499");
        QCOMPARE(exits.count(), 0);
    }

    void asksForALoginWhenTheTokenRanOut()
    {
        UIUserMenu menu;
        const QString phone = signIn();
        QVERIFY(!phone.isEmpty());
        // Ends the login on the service alone. The token kept here still looks valid, so the next
        // call returns false, and the dialog follows from the service's refusal.
        QVERIFY(m_service->command("expire " + phone));
        QSignalSpy exits(&appSetting()->runTime, &setting::RunTime::exitApp);
        const auto closing = closeTheLogin();
        QVERIFY(!menu.askLoginIfNot());
        QTRY_COMPARE_WITH_TIMEOUT(exits.count(), 1, 10000);
        QCOMPARE(m_logins.shown, 1);
        QVERIFY(appSetting()->user.token.isEmpty());
    }

    void logsOut_data()
    {
        QTest::addColumn<bool>("inRoom");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("untitled");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("saveSucceeds");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("loggedOut");
        // All the conditions for a save question hold here as well, yet the notice is about the
        // room and nothing is saved: the room is checked first.
        QTest::newRow("in a room") << true << true << true << true << true << "请先退出茶绘房间！" << QStringList()
                                   << false;
        QTest::newRow("new work, question cancelled")
            << false << true << true << false << true << "请先保存当前草稿再退出登录!" << QStringList() << false;
        QTest::newRow("new work, save dialog cancelled")
            << false << true << true << true << false << "请先保存当前草稿再退出登录!" << QStringList{"save"} << false;
        QTest::newRow("new work, saved") << false << true << true << true << true << "请先保存当前草稿再退出登录!"
                                         << QStringList{"save"} << true;
        // Work with a title is saved without a question. A failed save still stops the logout.
        QTest::newRow("titled work, save failed")
            << false << true << false << true << false << "" << QStringList{"save"} << false;
        QTest::newRow("titled work, saved")
            << false << true << false << true << true << "" << QStringList{"save"} << true;
        // The save is called even with no tab open, and its success lets the logout go on.
        QTest::newRow("no work") << false << false << false << true << true << "" << QStringList{"save"} << true;
    }

    void logsOut()
    {
        QFETCH(bool, inRoom);
        QFETCH(bool, open);
        QFETCH(bool, untitled);
        QFETCH(bool, answerYes);
        QFETCH(bool, saveSucceeds);
        QFETCH(QString, notice);
        QFETCH(QStringList, calls);
        QFETCH(bool, loggedOut);

        UIUserMenu menu;
        const QString phone = signIn();
        QVERIFY(!phone.isEmpty());
        appSetting()->team.inTeamMode = inRoom;
        m_workspace.tab = open;
        m_workspace.untitled = open && untitled;
        m_workspace.modified = open;
        m_workspace.saveSucceeds = saveSucceeds;

        QSignalSpy exits(&appSetting()->runTime, &setting::RunTime::exitApp);
        // Made only for rows that expect a message box. The argument is true when the question is
        // to be cancelled.
        std::unique_ptr<Notice> box;
        if (!notice.isEmpty())
            box = std::make_unique<Notice>(!answerYes);
        const auto closing = closeTheLogin();
        // Runs the whole logout before it returns, message box included, so the box must have been
        // answered by the next line.
        logoutRowOf(menu)->trigger();
        if (box) {
            QVERIFY(box->answer->answered());
            QCOMPARE(box->text(), notice);
            QCOMPARE(box->title, inRoom ? "茶绘" : "提示");
        }
        QCOMPARE(m_workspace.calls, calls);
        if (!loggedOut) {
            QCOMPARE(appSetting()->user.phone, phone);
            QVERIFY(!appSetting()->user.token.isEmpty());
            QCOMPARE(m_logins.shown, 0);
            return;
        }
        QVERIFY(appSetting()->user.token.isEmpty());
        QCOMPARE(appSetting()->user.id, 0);
        // Signed out at once, so that no old name shows beside the login that comes 50 ms later.
        QCOMPARE(nameButtonOf(menu)->text(), "登录");
        QVERIFY(arrowOf(menu)->isHidden());
        // Still none at this point, as the dialog comes from a timer. It is closed without a
        // login, which brings the exit awaited below.
        QCOMPARE(m_logins.shown, 0);
        QTRY_COMPARE(exits.count(), 1);
        QCOMPARE(m_logins.shown, 1);
    }
};

MORVATELLE_TEST_MAIN(TestUserMenu)
#include "tst_usermenu.moc"
