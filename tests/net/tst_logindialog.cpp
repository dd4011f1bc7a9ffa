/*
 * Drives the login dialog with simulated clicks and keys and checks what it shows, what it sends
 * to the test web service and what it leaves in the application's user settings. Two table tests
 * call the accountForm functions directly; the others open a dialog and act on it, mostly from a
 * lambda handed to runFresh. Such a lambda works while the dialog is up and carries notices and
 * titles out in local variables, which are compared after the dialog has ended. The outcome of a
 * login is read from appSetting()->user and its userInfoChanged signal, as the dialog's result
 * code does not reveal it. Accounts, text message codes and the log of requests come from
 * m_service.
 */
#include "net/AccountForm.h"
#include "net/QyxLoginDialog.h"
#include "net/QyxResetPwd.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/TestMain.h"
#include "widgets/CustomWidget.h"
#include "widgets/UI.h"

#include <QSignalSpy>
#include <QTimer>
#include <QTimerEvent>

#include <memory>

using namespace accountTesting;

namespace {

// The notice for a phone number that fails the check, whether the user wanted to log in or to get
// a code.
const QString WrongPhone = "请输入11位手机号码！";

QLineEdit *phoneOf(QWidget *dialog)
{
    return fieldOf(dialog, "手机号");
}

QLineEdit *passwordOf(QWidget *dialog)
{
    return fieldOf(dialog, "输入密码");
}

QLineEdit *codeOf(QWidget *dialog)
{
    return fieldOf(dialog, "验证码");
}

// Looks the button up by object name because its text changes during the countdown. The result is
// null if the dialog has no such child.
QPushButton *codeButtonOf(QWidget *dialog)
{
    return dialog->findChild<QPushButton *>("btn-group-right");
}

/// The running countdown of the code button.
QTimer *countdownOf(QWidget *dialog)
{
    // A timer counts as the countdown only while it is active with an interval of one second. Null
    // therefore means that no countdown is running, and the tests rely on that answer as well.
    for (QTimer *timer : dialog->findChildren<QTimer *>()) {
        if (timer->isActive() && timer->interval() == 1000)
            return timer;
    }
    return nullptr;
}

// Makes the timer fire at once by sending it the event that the event loop would deliver after a
// second. sendEvent is synchronous, so slots connected directly have run when this returns.
void tick(QTimer *timer)
{
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}

} // namespace

// QTest runs the private slots as tests, and a slot ending in _data fills the table for its
// namesake. QVERIFY and QCOMPARE return from the function they stand in, so a failure inside a
// lambda leaves only that lambda. The tests with a stayedOpen flag start it at the value that
// fails the later check, so a flag that was not written cannot pass.
class TestLoginDialog : public AccountDialogCase
{
    Q_OBJECT

private slots:
    // Valid numbers lie strictly between 10000000000 and 19999999999; both limits are refused
    // themselves. The rows therefore come in pairs around each end.
    void checksPhoneNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("lowest") << "10000000001" << true;
        QTest::newRow("below the lowest") << "10000000000" << false;
        QTest::newRow("highest") << "19999999998" << true;
        QTest::newRow("above the highest") << "19999999999" << false;
        QTest::newRow("ordinary") << "13800138000" << true;
        QTest::newRow("twelve digits") << "138001380001" << false;
        QTest::newRow("country code") << "+8613800138000" << false;
        QTest::newRow("empty") << "" << false;
        // This has the right length of 11 characters, so only the letter can make it fail.
        QTest::newRow("letters") << "1380013800a" << false;
        QTest::newRow("ten digits") << "1380013800" << false;
    }

    void checksPhoneNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(accountForm::isPhoneNumber(text), valid);
    }

    void storesTheLoginReply_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("time");
        QTest::addColumn<QDateTime>("overTime");
        // The token data is nested in the user object under "tokeninfo", and its expiry is text in
        // the form year-month-day, then time.
        const QJsonObject token{
            {"token", "t0k"}, {"time", 1700000000}, {"device", "pc"}, {"overtime", "2027-01-28 21:05:09"}};
        QTest::newRow("whole") << QJsonObject{{"id", 7},
                                              {"nick", "画师"},
                                              {"phone", "13800138000"},
                                              {"avatar", "a.png"},
                                              {"tokeninfo", token}}
                               << 7 << "画师"
                               << "t0k" << 1700000000 << QDateTime(QDate(2027, 1, 28), QTime(21, 5, 9));
        // Works on a copy, so the row above keeps its good expiry. insert replaces the value under
        // an existing key.
        QJsonObject badTime = token;
        badTime.insert("overtime", "28.01.2027 9:05 PM");
        // Values of the wrong JSON type are not converted: the text "7" gives id 0 and the number
        // 12 gives an empty nick. An expiry in another format gives an invalid date, while the
        // token and its time are still stored.
        QTest::newRow("id as text, odd expiry")
            << QJsonObject{{"id", "7"}, {"nick", 12}, {"tokeninfo", badTime}} << 0 << ""
            << "t0k" << 1700000000 << QDateTime();
        // With no keys at all, each field ends up at its default: 0, empty text or an invalid
        // date.
        QTest::newRow("empty") << QJsonObject() << 0 << ""
                               << "" << 0 << QDateTime();
    }

    void storesTheLoginReply()
    {
        QFETCH(QJsonObject, user);
        QFETCH(int, id);
        QFETCH(QString, nick);
        QFETCH(QString, token);
        QFETCH(int, time);
        QFETCH(QDateTime, overTime);
        accountForm::storeLogin(user);
        const setting::User &account = appSetting()->user;
        QCOMPARE(account.id, id);
        QCOMPARE(account.nick, nick);
        QCOMPARE(account.token, token);
        QCOMPARE(account.tokenTime, time);
        // Validity is compared first; the value matters only when the row expects a real expiry.
        QCOMPARE(account.overTime.isValid(), overTime.isValid());
        if (overTime.isValid())
            QCOMPARE(account.overTime, overTime);
        // These expectations are read from the input itself. A row without the key expects empty
        // text, because value() of a missing key converts to an empty string.
        QCOMPARE(account.phone, user.value("phone").toString());
        QCOMPARE(account.avatar, user.value("avatar").toString());
        QCOMPARE(account.device, user.value("tokeninfo").toObject().value("device").toString());
    }

    void buildsTheForm()
    {
        QyxLoginDialog dialog;
        dialog.show();
        // Waits for the window system to show the window before visibility, focus and position are
        // examined.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), "登录");
        QCOMPARE(dialog.size(), QSize(900, 500));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(phoneOf(&dialog)->size(), QSize(270, 40));
        QCOMPARE(passwordOf(&dialog)->echoMode(), QLineEdit::Password);
        QVERIFY(passwordOf(&dialog)->isVisible());
        QVERIFY(!codeOf(&dialog)->isVisible());
        QCOMPARE(codeButtonOf(&dialog)->text(), "获取验证码");
        QPushButton *login = buttonOf(&dialog, "登录");
        QCOMPARE(login->size(), QSize(270, 40));
        // The login button holds the focus at first, not the phone field.
        QCOMPARE(dialog.focusWidget(), login);
        QVERIFY(buttonOf(&dialog, "短信验证码登录"));
        QVERIFY(buttonOf(&dialog, "忘记密码？"));
        QVERIFY(dialog.findChild<MiniBlink *>());

        // The shadow window lies behind the dialog, 10 px out on every side.
        QWidget *shadow = nullptr;
        // The test has no handle on the shadow, so it searches the visible top-level windows by
        // size: 900 + 2 * 10 by 500 + 2 * 10 gives 920 by 520. Changing the dialog size or the
        // margin means changing this size too.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window != &dialog && window->isVisible() && window->size() == QSize(920, 520))
                shadow = window;
        }
        QVERIFY(shadow);
        QCOMPARE(shadow->pos(), dialog.pos() - QPoint(10, 10));
        dialog.move(dialog.pos() + QPoint(30, 20));
        // Retries, since the shadow may catch up with the move only once events have been
        // processed.
        QTRY_COMPARE(shadow->pos(), dialog.pos() - QPoint(10, 10));

        phoneOf(&dialog)->setText("13800138000");
        QVERIFY(dialog.grab().save(TestEnvironment::artifactPath("login-dialog.png")));
        // The check follows without a turn of the event loop, so the shadow has to vanish within
        // the hide call itself.
        dialog.hide();
        QVERIFY(!shadow->isVisible());
    }

    void switchesBetweenPasswordAndCode()
    {
        runFresh<QyxLoginDialog>([](QyxLoginDialog &shown) {
            // The button is looked up once and the pointer kept, because the lookup text is
            // replaced by the first click.
            QPushButton *toggle = buttonOf(&shown, "短信验证码登录");
            QTest::mouseClick(toggle, Qt::LeftButton);
            QCOMPARE(toggle->text(), "手机密码登录");
            QVERIFY(!passwordOf(&shown)->isVisible());
            QVERIFY(codeOf(&shown)->isVisible());
            QTest::mouseClick(toggle, Qt::LeftButton);
            QCOMPARE(toggle->text(), "短信验证码登录");
            QVERIFY(passwordOf(&shown)->isVisible());
            QVERIFY(!codeOf(&shown)->isVisible());
            // Switching back also moves the focus into the password field, unlike the freshly
            // opened form, where the login button has it.
            QCOMPARE(shown.focusWidget(), passwordOf(&shown));
        });
    }

    // The phone number is checked before the password or code. The first row shows the order: both
    // fields are empty, yet the notice is about the phone. The rows with 10000000001 and
    // 19999999998 pass the phone check and so get to the notice about the empty password.
    void checksTheFormInOrder_data()
    {
        QTest::addColumn<bool>("bySms");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("notice");
        QTest::newRow("password, no phone") << false << ""
                                            << "" << WrongPhone;
        QTest::newRow("password, number too small") << false << "10000000000"
                                                    << "secret" << WrongPhone;
        QTest::newRow("password, country code") << false << "+8613800138000"
                                                << "secret" << WrongPhone;
        QTest::newRow("password, twelve digits") << false << "138001380001"
                                                 << "secret" << WrongPhone;
        QTest::newRow("password, lowest number, no password") << false << "10000000001"
                                                              << ""
                                                              << "请输入密码！";
        QTest::newRow("password, highest number, no password") << false << "19999999998"
                                                               << ""
                                                               << "请输入密码！";
        QTest::newRow("code, number too large") << true << "19999999999"
                                                << "123456" << WrongPhone;
        QTest::newRow("code, no code") << true << "13800138000"
                                       << ""
                                       << "请输入短信验证码！";
    }

    void checksTheFormInOrder()
    {
        QFETCH(bool, bySms);
        QFETCH(QString, phone);
        QFETCH(QString, secret);
        QFETCH(QString, notice);
        // The log may already hold requests, so the test compares the count before and after
        // instead of expecting zero.
        const int requests = m_service->requests().size();
        bool stayedOpen = false;
        QString seen;
        QString title;
        runFresh<QyxLoginDialog>(
            [&](QyxLoginDialog &shown) {
                // The form opens in password mode, so the code rows have to switch first; only
                // then is the code field the one shown.
                if (bySms)
                    QTest::mouseClick(buttonOf(&shown, "短信验证码登录"), Qt::LeftButton);
                phoneOf(&shown)->setText(phone);
                (bySms ? codeOf(&shown) : passwordOf(&shown))->setText(secret);
                // Set up before the click, so that it is in place when the notice appears.
                Notice box;
                QTest::mouseClick(buttonOf(&shown, "登录"), Qt::LeftButton);
                QVERIFY(box.wait());
                seen = box.text();
                title = box.title;
                // The form keeps its input and stays usable.
                QCOMPARE(phoneOf(&shown)->text(), phone);
                QVERIFY(phoneOf(&shown)->isEnabled());
                QVERIFY(buttonOf(&shown, "登录")->isEnabled());
            },
            &stayedOpen);
        QCOMPARE(seen, notice);
        QCOMPARE(title, "提示");
        QVERIFY(stayedOpen);
        // An unchanged count proves that the form refused the input itself, without asking the
        // service.
        QCOMPARE(m_service->requests().size(), requests);
        QVERIFY(appSetting()->user.token.isEmpty());
    }

    void logsInWithThePassword()
    {
        const QString phone = "13800000101";
        QVERIFY(m_service->addAccount(phone, "secret1"));
        QSignalSpy changed(&appSetting()->user, &setting::User::userInfoChanged);
        // Records the order of events: the dialog must already be hidden when userInfoChanged
        // arrives, so that receivers of the signal do not run behind an open login dialog.
        bool closedBeforeTheSignal = false;
        QyxLoginDialog dialog;
        const auto connection = connect(&appSetting()->user, &setting::User::userInfoChanged, this,
                                        [&] { closedBeforeTheSignal = !dialog.isVisible(); });
        bool stayedOpen = true;
        // Uses runModal with a dialog of its own, because the signal handler above needs access to
        // the same dialog that is being run.
        const int result = runModal<QyxLoginDialog>(
            dialog, [&] { return dialog.exec(); },
            [&](QyxLoginDialog &shown) {
                phoneOf(&shown)->setText(phone);
                passwordOf(&shown)->setText("secret1");
                QTest::mouseClick(buttonOf(&shown, "登录"), Qt::LeftButton);
                // Busy until the reply: a second click does nothing.
                QVERIFY(!phoneOf(&shown)->isEnabled());
                QVERIFY(!passwordOf(&shown)->isEnabled());
                QVERIFY(!buttonOf(&shown, "登录")->isEnabled());
                // The reply arrives through the event loop, which this macro keeps turning for up
                // to ten seconds.
                QTRY_VERIFY_WITH_TIMEOUT(!shown.isVisible(), 10000);
            },
            &stayedOpen);
        // The handler refers to local variables but is tied to the test object, which outlives
        // them. Left connected, it would write to dead variables when a later test changes the
        // user.
        disconnect(connection);
        // A successful login ends with Rejected too, just like closing the dialog. Callers have to
        // look at the user settings or the signal to learn whether somebody logged in.
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!stayedOpen);
        QCOMPARE(changed.count(), 1);
        QVERIFY(closedBeforeTheSignal);

        const setting::User &account = appSetting()->user;
        QVERIFY(account.id > 0);
        QCOMPARE(account.phone, phone);
        // The default nick ends in the last four digits of the phone: 13800000101 gives 0101.
        QCOMPARE(account.nick, "用户0101");
        QCOMPARE(account.token.size(), 32);
        QVERIFY(account.tokenTime > 0);
        QCOMPARE(account.device, "pc");
        QVERIFY(account.overTime.isValid());
        QVERIFY(account.overTime > QDateTime::currentDateTime().addDays(29));

        // The login is the last request in the log, so the dialog sent nothing further after it.
        const WebService::Request login = m_service->requests().last();
        QCOMPARE(login.path, "/index.php/api/user/phoneLogin");
        QCOMPARE(login.value("phone"), phone);
    }

    void refusesAWrongPassword()
    {
        const QString phone = "13800000102";
        // The account exists, so the wrong password alone causes the refusal.
        QVERIFY(m_service->addAccount(phone, "secret1"));
        QSignalSpy changed(&appSetting()->user, &setting::User::userInfoChanged);
        bool stayedOpen = false;
        QString seen;
        runFresh<QyxLoginDialog>(
            [&](QyxLoginDialog &shown) {
                phoneOf(&shown)->setText(phone);
                passwordOf(&shown)->setText("secret2");
                Notice box;
                QTest::mouseClick(buttonOf(&shown, "登录"), Qt::LeftButton);
                QVERIFY(box.wait());
                seen = box.text();
                QVERIFY(phoneOf(&shown)->isEnabled());
                QVERIFY(passwordOf(&shown)->isEnabled());
                QVERIFY(buttonOf(&shown, "登录")->isEnabled());
                // The refused password stays in the field, so the user can correct it instead of
                // typing it again.
                QCOMPARE(passwordOf(&shown)->text(), "secret2");
            },
            &stayedOpen);
        QCOMPARE(seen, "手机号或密码错误");
        QVERIFY(stayedOpen);
        QCOMPARE(changed.count(), 0);
        QVERIFY(appSetting()->user.token.isEmpty());
        QCOMPARE(appSetting()->user.id, 0);
    }

    void makesAGuesserWait()
    {
        // No other test here uses this number. The failed attempts count against it, and a login
        // with it soon afterwards would be refused.
        const QString phone = "13800000199";
        QVERIFY(m_service->addAccount(phone, "secret1"));
        // Five wrong passwords of the phone; then even the right one waits.
        QStringList seen;
        for (const char *password : {"guess1", "guess2", "guess3", "guess4", "guess5", "secret1"}) {
            bool stayedOpen = false;
            // Each attempt gets a new dialog, so the count of failures has to outlast the dialog
            // in which they happened.
            runFresh<QyxLoginDialog>(
                [&](QyxLoginDialog &shown) {
                    phoneOf(&shown)->setText(phone);
                    passwordOf(&shown)->setText(password);
                    Notice box;
                    QTest::mouseClick(buttonOf(&shown, "登录"), Qt::LeftButton);
                    QVERIFY(box.wait());
                    seen << box.text();
                },
                &stayedOpen);
            QVERIFY(stayedOpen);
        }
        // value() yields empty text beyond the end of the list, so a notice that never came fails
        // the comparison instead of reading out of range.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(seen.value(i), "手机号或密码错误");
        QCOMPARE(seen.value(5), "密码或验证码错误次数过多，请1分钟后再试");
        QVERIFY(appSetting()->user.token.isEmpty());
    }

    void logsInWithACode()
    {
        // This test adds no account for the number, and the login by code still has to end with a
        // token.
        const QString phone = "13800000103";
        QSignalSpy changed(&appSetting()->user, &setting::User::userInfoChanged);
        bool stayedOpen = true;
        runFresh<QyxLoginDialog>(
            [&](QyxLoginDialog &shown) {
                QTest::mouseClick(buttonOf(&shown, "短信验证码登录"), Qt::LeftButton);
                phoneOf(&shown)->setText(phone);
                QTest::mouseClick(codeButtonOf(&shown), Qt::LeftButton);
                // The countdown text appears with the click itself, at the full 60 seconds, before
                // the first tick.
                QCOMPARE(codeButtonOf(&shown)->text(), "(60s)可重发");
                QVERIFY(!codeButtonOf(&shown)->isEnabled());
                const QString code = m_service->smsCode(phone);
                QCOMPARE(code.size(), 6);
                const WebService::Request sent = m_service->requests().last();
                QCOMPARE(sent.path, "/index.php/api/login/smsCode");
                QCOMPARE(sent.value("zone"), "86");
                QCOMPARE(sent.value("phone"), phone);
                // Return in a field logs in by the form shown.
                codeOf(&shown)->setText(code);
                codeOf(&shown)->setFocus();
                // Return has to take the code path here; the path of the last request, compared at
                // the end, confirms it.
                QTest::keyClick(codeOf(&shown), Qt::Key_Return);
                QVERIFY(!codeOf(&shown)->isEnabled());
                QTRY_VERIFY_WITH_TIMEOUT(!shown.isVisible(), 10000);
            },
            &stayedOpen);
        QVERIFY(!stayedOpen);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(appSetting()->user.phone, phone);
        QVERIFY(!appSetting()->user.token.isEmpty());
        QCOMPARE(m_service->requests().last().path, "/index.php/api/login/checkCodeAndLogin");
        QCOMPARE(m_service->requests().last().value("code").size(), 6);
    }

    void countsTheCodeButtonDown()
    {
        runFresh<QyxLoginDialog>([&](QyxLoginDialog &shown) {
            QTest::mouseClick(buttonOf(&shown, "短信验证码登录"), Qt::LeftButton);
            phoneOf(&shown)->setText("13800000104");
            // A wrong number starts nothing.
            phoneOf(&shown)->setText("1380000010");
            {
                // The inner block ends the life of this notice helper before the valid attempt
                // starts.
                Notice box;
                QTest::mouseClick(codeButtonOf(&shown), Qt::LeftButton);
                QVERIFY(box.wait());
                QCOMPARE(box.text(), WrongPhone);
            }
            QVERIFY(!countdownOf(&shown));
            QVERIFY(codeButtonOf(&shown)->isEnabled());

            phoneOf(&shown)->setText("13800000104");
            QTest::mouseClick(codeButtonOf(&shown), Qt::LeftButton);
            QTimer *countdown = countdownOf(&shown);
            QVERIFY(countdown);
            // The click showed 60, so the first tick shows 59 and the sixtieth shows 0. The button
            // stays disabled even at 0. The loop does not return to the event loop, so real
            // timeouts cannot add ticks of their own.
            for (int left = 59; left >= 0; --left) {
                tick(countdown);
                QCOMPARE(codeButtonOf(&shown)->text(), QString("(%1s)可重发").arg(left));
                QVERIFY(!codeButtonOf(&shown)->isEnabled());
            }
            // The sixty-first tick restores the text and enables the button again.
            tick(countdown);
            QCOMPARE(codeButtonOf(&shown)->text(), "获取验证码");
            QVERIFY(codeButtonOf(&shown)->isEnabled());
            // Retries, because the timer may need a turn of the event loop before it is gone or
            // inactive.
            QTRY_VERIFY(!countdownOf(&shown));
        });
    }

    void ignoresEscape()
    {
        bool stayedOpen = false;
        runFresh<QyxLoginDialog>(
            [](QyxLoginDialog &shown) {
                // QDialog rejects itself on Escape by default, and a line edit passes the key on
                // to its parent. Both routes are tried: through the phone field and directly on
                // the dialog.
                QTest::keyClick(phoneOf(&shown), Qt::Key_Escape);
                QTest::keyClick(&shown, Qt::Key_Escape);
                QVERIFY(shown.isVisible());
            },
            &stayedOpen);
        QVERIFY(stayedOpen);
    }

    void closesWithoutLogin()
    {
        bool stayedOpen = true;
        const int result = runFresh<QyxLoginDialog>(
            [](QyxLoginDialog &shown) {
                QPushButton *close = nullptr;
                for (QPushButton *button : shown.findChildren<QPushButton *>()) {
                    // The close button has no text to search for, so it is recognised by its empty
                    // text together with its size of 30 by 30. If several buttons matched, the
                    // last would be taken.
                    if (button->text().isEmpty() && button->size() == QSize(30, 30))
                        close = button;
                }
                QVERIFY(close);
                QTest::mouseClick(close, Qt::LeftButton);
            },
            &stayedOpen);
        QVERIFY(!stayedOpen);
        // The same result code as after a successful login; the empty token below tells the two
        // apart.
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(appSetting()->user.token.isEmpty());
    }

    /// Closing the registration or the reset leads back to a fresh login dialog.
    void comesBackFromTheLinks_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("registration") << false;
        QTest::newRow("password reset") << true;
    }

    void comesBackFromTheLinks()
    {
        QFETCH(bool, reset);
        // Both helpers are declared out here so that they outlive the lambdas that create them and
        // can still be asked whether they were answered.
        std::unique_ptr<ModalAnswer> linked;
        std::unique_ptr<ModalAnswer> again;
        QString linkedTitle;
        // Starts as something other than empty, because the fresh dialog is expected to give empty
        // text. Without this, a callback that never ran would pass.
        QString phoneAgain = "unseen";
        bool stayedOpen = true;
        runFresh<QyxLoginDialog>(
            [&](QyxLoginDialog &shown) {
                phoneOf(&shown)->setText("13800000105");
                // Must be prepared before the link is used, because the slot blocks until the
                // nested dialogs are done. The chain is: the link opens a second dialog, rejecting
                // it opens a new login dialog, and closing that lets the slot return.
                linked = ModalAnswer::on<FramelessDialog>([&](FramelessDialog *dialog) {
                    linkedTitle = dialog->windowTitle();
                    // Prepared before the reject below, which is what brings up the new login
                    // dialog.
                    again = ModalAnswer::on<QyxLoginDialog>([&](QyxLoginDialog *fresh) {
                        phoneAgain = phoneOf(fresh)->text();
                        fresh->close();
                    });
                    dialog->reject();
                });
                // The password reset is reached by its button, the registration by invoking the
                // slot onRegister by name. Renaming that slot or changing its argument type would
                // show up only when the test runs.
                if (reset)
                    QTest::mouseClick(buttonOf(&shown, "忘记密码？"), Qt::LeftButton);
                else
                    QVERIFY(QMetaObject::invokeMethod(&shown, "onRegister", Q_ARG(QString, "regist")));
                // The slot came back only after the nested dialogs were done.
                QVERIFY(linked->answered());
                // The second helper exists only if the first callback ran, hence the null check
                // before it is asked.
                QVERIFY(again && again->answered());
            },
            &stayedOpen);
        // The dialog that was left through the link is closed for good; the user goes on in the
        // new one, whose phone field is empty.
        QVERIFY(!stayedOpen);
        QCOMPARE(linkedTitle, reset ? "找回密码" : "创建账户");
        QCOMPARE(phoneAgain, "");
        QVERIFY(appSetting()->user.token.isEmpty());
    }
};

// The test class is declared in a .cpp, so the moc output is included right below; without it the
// Q_OBJECT members would have no definition.
MORVATELLE_TEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
