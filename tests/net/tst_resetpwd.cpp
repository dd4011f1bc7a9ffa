/*
 * Walks the password reset dialog through its three steps (phone, code, new password) against a
 * running test web service, by typing into fields and clicking buttons found by their texts.
 * runFresh hands a shown dialog to a lambda, and the step is read from the stacked widget. The
 * first two steps lead on to the third, whose button sends the reset and then a login with the new
 * password. Tests keep to phone numbers of their own, because the service refuses a number a
 * second code within a minute.
 */
#include "net/QyxResetPwd.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/TestMain.h"
#include "widgets/UI.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>

#include <memory>

using namespace accountTesting;

namespace {

// Gives the checked state of the three badges in order, so {false, true, false} means the second
// step. It ends the program with qFatal because QVERIFY returns without a value and can't be used
// in a function that returns one.
QList<bool> badgesOf(QyxResetPwd &dialog)
{
    QList<bool> checked;
    for (const char *text : {"1", "2", "3"}) {
        QPushButton *badge = buttonOf(&dialog, text);
        if (badge->isEnabled())
            qFatal("A step badge is usable");
        checked << badge->isChecked();
    }
    return checked;
}

// Counts from 0 while the badges count from 1: index 1 goes with badge "2". The dialog must hold a
// stacked widget, as the pointer is used unchecked.
int stepOf(QyxResetPwd &dialog)
{
    return dialog.findChild<QStackedWidget *>()->currentIndex();
}

/// Fills the phone, sends for a code and waits for the code step.
void reachTheCodeStep(QyxResetPwd &dialog, const QString &phone)
{
    fieldOf(&dialog, "手机号码")->setText(phone);
    QTest::mouseClick(buttonOf(&dialog, "发送验证码"), Qt::LeftButton);
    // Checked straight after the click, while the request is still under way: the button stays
    // disabled so that a second click can't ask for another code.
    QVERIFY(!buttonOf(&dialog, "发送验证码")->isEnabled());
    // A failed check leaves this function alone, not the lambda that called it.
    QTRY_COMPARE_WITH_TIMEOUT(stepOf(dialog), 1, 10000);
}

} // namespace

class TestResetPwd : public AccountDialogCase
{
    Q_OBJECT

private slots:
    void buildsTheSteps()
    {
        QyxResetPwd dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The inner frame keeps a margin of 10 on each side: 520 - 2 * 10 = 500 and 580 - 2 * 10 =
        // 560.
        QCOMPARE(frameOf(dialog, "resetpwd-central"), "找回密码 520x580 10,10 500x560 +86=86");
        QCOMPARE(badgesOf(dialog), QList<bool>({true, false, false}));
        QCOMPARE(stepOf(dialog), 0);
        QCOMPARE(dialog.findChildren<QWidget *>("step-line").size(), 2);
        QVERIFY(dialog.grab().save(TestEnvironment::artifactPath("resetpwd-dialog.png")));
    }

    void resetsAndLogsIn()
    {
        const QString phone = "13700000301";
        QVERIFY(m_service->addAccount(phone, "oldpass"));
        QSignalSpy changed(&appSetting()->user, &setting::User::userInfoChanged);
        // Starts as the opposite of what is expected below, so the test also fails if runFresh
        // never writes it.
        bool stayedOpen = true;
        const int result = runFresh<QyxResetPwd>(
            [&](QyxResetPwd &shown) {
                reachTheCodeStep(shown, phone);
                // The first three and last four digits stay readable. Five stars replace the four
                // hidden digits, so the masked number is one character longer than the real one.
                QCOMPARE(shown.findChild<QLabel *>("lb-16-4-3")->text(), "验证码已发送至137*****0301");
                QCOMPARE(badgesOf(shown), QList<bool>({false, true, false}));
                fieldOf(&shown, "请输入验证码")->setText(m_service->smsCode(phone));
                QTest::mouseClick(buttonOf(&shown, "下一步"), Qt::LeftButton);
                // Compared without waiting: the step changes within the click, and the code isn't
                // judged here. A wrong one comes to light with the reset, as the last row of
                // checksEachStep shows.
                QCOMPARE(stepOf(shown), 2);
                QCOMPARE(badgesOf(shown), QList<bool>({false, false, true}));
                fieldOf(&shown, "新密码")->setText("newpass");
                fieldOf(&shown, "确认密码")->setText("newpass");
                QTest::mouseClick(buttonOf(&shown, "重置密码"), Qt::LeftButton);
                QVERIFY(!buttonOf(&shown, "重置密码")->isEnabled());
                QTRY_VERIFY_WITH_TIMEOUT(!shown.isVisible(), 10000);
            },
            &stayedOpen);
        QVERIFY(!stayedOpen);
        QCOMPARE(result, int(QDialog::Accepted));
        // Reset and login together announce the account once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(appSetting()->user.phone, phone);
        QCOMPARE(appSetting()->user.token.size(), 32);
        const QList<WebService::Request> requests = m_service->requests();
        // Counted from the end, so that the code request before them doesn't matter: the reset
        // comes first, then the login.
        QCOMPARE(requests.at(requests.size() - 2).path, "/index.php/api/login/resetPassword");
        QCOMPARE(requests.last().path, "/index.php/api/user/phoneLogin");

        // The new password is the one that counts now.
        const Answer login = call([&](QyxApi *api, ApiCallback done, void *context) {
            api->phoneLogin(phone, "newpass", done, true, context);
        });
        QVERIFY(login.ok);
    }

    void showsARefusedCodeRequest()
    {
        const QString phone = "13700000302";
        QString seen;
        // Uses up the one code a minute for this phone. The second run has a new dialog, so the
        // refusal comes from the service and not from anything the first dialog remembered.
        runFresh<QyxResetPwd>([&](QyxResetPwd &shown) { reachTheCodeStep(shown, phone); });
        // A second request within the minute is refused; the button is usable again, on the first step.
        runFresh<QyxResetPwd>([&](QyxResetPwd &shown) {
            fieldOf(&shown, "手机号码")->setText(phone);
            // Has to exist before the click that brings up the message box.
            Notice box;
            QTest::mouseClick(buttonOf(&shown, "发送验证码"), Qt::LeftButton);
            QVERIFY(box.wait());
            seen = box.text();
            QVERIFY(buttonOf(&shown, "发送验证码")->isEnabled());
            QCOMPARE(stepOf(shown), 0);
        });
        QCOMPARE(seen, "请求过于频繁，请稍后再试");
    }

    // "step" is the index of the step whose button brings up the notice. Columns for later steps
    // are not used by that row.
    void checksEachStep_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("notice");
        QTest::newRow("wrong number") << "1370000030"
                                      << ""
                                      << ""
                                      << "" << 0 << "请输入11位手机号码！";
        QTest::newRow("no code") << "13700000303"
                                 << ""
                                 << ""
                                 << "" << 1 << "请输入验证码！";
        // The code "1" is enough to leave the second step, where an empty code is refused. The
        // confirmation is filled in to show that the empty password is reported before the
        // difference.
        QTest::newRow("no new password") << "13700000304"
                                         << "1"
                                         << ""
                                         << "abcdef" << 2 << "请输入新密码！";
        // Too short and different at once: the notice about the length wins, so length is checked
        // before the two entries are compared.
        QTest::newRow("five characters") << "13700000305"
                                         << "1"
                                         << "abcde"
                                         << "vwxyz" << 2 << "密码不能小于6位！";
        // Six is the smallest length that passes, so this row gets as far as the comparison.
        QTest::newRow("six characters, other confirmation") << "13700000306"
                                                            << "1"
                                                            << "abcdef"
                                                            << "abcdeg" << 2 << "两次输入的密码不一致！";
        QTest::newRow("wrong code") << "13700000307"
                                    << "000000"
                                    << "abcdef"
                                    << "abcdef" << 2 << "验证码错误";
    }

    void checksEachStep()
    {
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(int, step);
        QFETCH(QString, notice);
        // The reset request is sent in this row alone, and it needs an account: for an unknown
        // phone the service would complain about the number instead of the code.
        if (notice == "验证码错误")
            QVERIFY(m_service->addAccount(phone, "oldpass"));
        QString seen;
        bool stayedOpen = false;
        runFresh<QyxResetPwd>(
            [&](QyxResetPwd &shown) {
                fieldOf(&shown, "手机号码")->setText(phone);
                QPushButton *press = buttonOf(&shown, "发送验证码");
                // The blocks build on each other. A row with step 2 runs both, and press moves
                // from the send button to the next button to the reset button.
                if (step >= 1) {
                    reachTheCodeStep(shown, phone);
                    fieldOf(&shown, "请输入验证码")->setText(code);
                    press = buttonOf(&shown, "下一步");
                }
                if (step >= 2) {
                    QTest::mouseClick(press, Qt::LeftButton);
                    QCOMPARE(stepOf(shown), 2);
                    fieldOf(&shown, "新密码")->setText(password);
                    fieldOf(&shown, "确认密码")->setText(confirm);
                    press = buttonOf(&shown, "重置密码");
                }
                Notice box;
                QTest::mouseClick(press, Qt::LeftButton);
                QVERIFY(box.wait());
                seen = box.text();
                QCOMPARE(box.title, "提示");
                QCOMPARE(stepOf(shown), step);
                // After a refusal the same button can be pressed again, so the input can be
                // corrected in place.
                QVERIFY(press->isEnabled());
                // Return never ends the dialog.
                QTest::keyClick(fieldOf(&shown, "手机号码"), Qt::Key_Return);
                QVERIFY(shown.isVisible());
            },
            &stayedOpen);
        QCOMPARE(seen, notice);
        QVERIFY(stayedOpen);
        QVERIFY(appSetting()->user.token.isEmpty());
    }
};

MORVATELLE_TEST_MAIN(TestResetPwd)
#include "tst_resetpwd.moc"
