#include "net/QyxLoginDialog.h"
#include "net/QyxRegister.h"
#include "tests/net/AccountTesting.h"
#include "tests/support/TestMain.h"
#include "widgets/UI.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>

#include <memory>

using namespace accountTesting;

namespace {

struct Form
{
    QString phone;
    QString code;
    QString password;
    QString confirm;
    bool agreed = false;
};

void fill(QyxRegister &dialog, const Form &form)
{
    fieldOf(&dialog, "手机号码")->setText(form.phone);
    fieldOf(&dialog, "验证码")->setText(form.code);
    fieldOf(&dialog, "密码")->setText(form.password);
    fieldOf(&dialog, "确认密码")->setText(form.confirm);
    dialog.findChild<QCheckBox *>()->setChecked(form.agreed);
}

QPushButton *codeButtonOf(QyxRegister &dialog)
{
    return dialog.findChild<QPushButton *>("sms-btn");
}

} // namespace

Q_DECLARE_METATYPE(Form)

class TestRegisterDialog : public AccountDialogCase
{
    Q_OBJECT

private slots:
    void buildsTheForm()
    {
        QyxRegister dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(frameOf(dialog, "register-central"), "创建账户 520x580 10,10 500x560 +86=86");
        QCOMPARE(fieldOf(&dialog, "密码")->echoMode(), QLineEdit::Password);
        QCOMPARE(fieldOf(&dialog, "确认密码")->echoMode(), QLineEdit::Password);
        QCOMPARE(codeButtonOf(dialog)->text(), "获取验证码");
        QCOMPARE(buttonOf(&dialog, "注册")->size(), QSize(400, 50));
        QCOMPARE(dialog.findChild<QCheckBox *>()->text(), "我已阅读并同意");
        QLabel *links = dialog.findChild<QLabel *>("lb-14-4-A");
        QVERIFY(links->text().contains("/pagesart/agreement/#/service\">《服务协议》"));
        QVERIFY(links->text().contains("/pagesart/agreement/#/privacy\">《隐私政策》"));
        QVERIFY(links->openExternalLinks());
        QVERIFY(dialog.grab().save(TestEnvironment::artifactPath("register-dialog.png")));
    }

    void checksTheFormInOrder_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no phone") << Form{"", "", "", "", false} << "请输入11位手机号码！";
        QTest::newRow("number too large")
            << Form{"19999999999", "123456", "secret", "secret", true} << "请输入11位手机号码！";
        QTest::newRow("no code") << Form{"13900000201", "", "secret", "secret", true} << "请输入短信验证码！";
        QTest::newRow("no password") << Form{"13900000201", "123456", "", "secret", true} << "请输入密码！";
        QTest::newRow("five characters, other confirmation")
            << Form{"13900000201", "123456", "abcde", "vwxyz", true} << "密码不能小于6位！";
        QTest::newRow("six characters, other confirmation")
            << Form{"13900000201", "123456", "abcdef", "abcdeg", true} << "两次输入的密码不一致！";
        QTest::newRow("trailing space in one")
            << Form{"13900000201", "123456", "abcdef", "abcdef ", true} << "两次输入的密码不一致！";
        QTest::newRow("all fields right, not agreed")
            << Form{"13900000201", "123456", "abcdef", "abcdef", false} << "请阅读《服务协议》和《隐私政策》并同意！";
    }

    void checksTheFormInOrder()
    {
        QFETCH(Form, form);
        QFETCH(QString, notice);
        const int requests = m_service->requests().size();
        QString seen;
        bool stayedOpen = false;
        runFresh<QyxRegister>(
            [&](QyxRegister &shown) {
                fill(shown, form);
                Notice box;
                QTest::mouseClick(buttonOf(&shown, "注册"), Qt::LeftButton);
                QVERIFY(box.wait());
                seen = box.text();
                QCOMPARE(box.title, "提示");
                QVERIFY(buttonOf(&shown, "注册")->isEnabled());
                QCOMPARE(fieldOf(&shown, "确认密码")->text(), form.confirm);
            },
            &stayedOpen);
        QCOMPARE(seen, notice);
        QVERIFY(stayedOpen);
        QCOMPARE(m_service->requests().size(), requests);
    }

    void ignoresReturn()
    {
        bool stayedOpen = false;
        runFresh<QyxRegister>(
            [](QyxRegister &shown) {
                fieldOf(&shown, "手机号码")->setFocus();
                QTest::keyClick(fieldOf(&shown, "手机号码"), Qt::Key_Return);
                QTest::keyClick(fieldOf(&shown, "确认密码"), Qt::Key_Enter);
                QVERIFY(shown.isVisible());
            },
            &stayedOpen);
        QVERIFY(stayedOpen);
    }

    void registersAndLogsIn()
    {
        const QString phone = "13900000202";
        QSignalSpy changed(&appSetting()->user, &setting::User::userInfoChanged);
        bool stayedOpen = true;
        const int result = runFresh<QyxRegister>(
            [&](QyxRegister &shown) {
                fieldOf(&shown, "手机号码")->setText(phone);
                QTest::mouseClick(codeButtonOf(shown), Qt::LeftButton);
                QCOMPARE(codeButtonOf(shown)->text(), "(60s)可重发");
                const QString code = m_service->smsCode(phone);
                QCOMPARE(code.size(), 6);
                // During the countdown the button stays usable but sends nothing.
                const int requests = m_service->requests().size();
                QTest::mouseClick(codeButtonOf(shown), Qt::LeftButton);
                QCOMPARE(codeButtonOf(shown)->text(), "(60s)可重发");
                QVERIFY(!m_service->waitForRequests(requests + 1, 300));

                fill(shown, {phone, code, "secret9", "secret9", true});
                QTest::mouseClick(buttonOf(&shown, "注册"), Qt::LeftButton);
                QVERIFY(!buttonOf(&shown, "注册")->isEnabled());
                QTRY_VERIFY_WITH_TIMEOUT(!shown.isVisible(), 10000);
            },
            &stayedOpen);
        QVERIFY(!stayedOpen);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(changed.count(), 1);
        const setting::User &account = appSetting()->user;
        QCOMPARE(account.phone, phone);
        QCOMPARE(account.nick, "用户0202");
        QVERIFY(account.id > 0);
        QCOMPARE(account.token.size(), 32);

        const QList<WebService::Request> requests = m_service->requests();
        QCOMPARE(requests.at(requests.size() - 2).path, "/index.php/api/login/checkCodeAndRegistWithPwd");
        QCOMPARE(requests.at(requests.size() - 2).value("zone"), "86");
        QCOMPARE(requests.last().path, "/index.php/api/user/phoneLogin");
    }

    void refusesAWrongCode()
    {
        const QString phone = "13900000203";
        QString seen;
        bool stayedOpen = false;
        runFresh<QyxRegister>(
            [&](QyxRegister &shown) {
                fill(shown, {phone, "000000", "secret9", "secret9", true});
                Notice box;
                QTest::mouseClick(buttonOf(&shown, "注册"), Qt::LeftButton);
                QVERIFY(box.wait());
                seen = box.text();
                QVERIFY(buttonOf(&shown, "注册")->isEnabled());
            },
            &stayedOpen);
        QCOMPARE(seen, "验证码错误");
        QVERIFY(stayedOpen);
        QVERIFY(appSetting()->user.token.isEmpty());
    }

    void sendsAKnownNumberBackToTheLogin()
    {
        const QString phone = "13900000204";
        QVERIFY(m_service->addAccount(phone, "secret1"));
        QString seen;
        bool stayedOpen = true;
        const int result = runFresh<QyxRegister>(
            [&](QyxRegister &shown) {
                fill(shown, {phone, "123456", "secret9", "secret9", true});
                Notice box;
                QTest::mouseClick(buttonOf(&shown, "注册"), Qt::LeftButton);
                QVERIFY(box.wait());
                seen = box.text();
                QTRY_VERIFY(!shown.isVisible());
            },
            &stayedOpen);
        QCOMPARE(seen, "当前手机号已经注册，请直接登录！");
        QVERIFY(!stayedOpen);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(appSetting()->user.token.isEmpty());
    }

    /// The login dialog's link: a registration that logged in is announced; the login does not come back.
    void announcesTheRegistrationAtTheLogin()
    {
        const QString phone = "13900000205";
        std::unique_ptr<ModalAnswer> registration;
        std::unique_ptr<Notice> done;
        bool loginStayedOpen = true;
        QyxLoginDialog login;
        runModal<QyxLoginDialog>(
            login, [&] { return login.exec(); },
            [&](QyxLoginDialog &shown) {
                registration = ModalAnswer::on<FramelessDialog>([&](FramelessDialog *dialog) {
                    auto *form = static_cast<QyxRegister *>(dialog);
                    fieldOf(form, "手机号码")->setText(phone);
                    QTest::mouseClick(codeButtonOf(*form), Qt::LeftButton);
                    fill(*form, {phone, m_service->smsCode(phone), "secret9", "secret9", true});
                    done = std::make_unique<Notice>();
                    QTest::mouseClick(buttonOf(form, "注册"), Qt::LeftButton);
                });
                QVERIFY(QMetaObject::invokeMethod(&shown, "onRegister", Q_ARG(QString, "regist")));
                QVERIFY(registration->answered());
                QVERIFY(done && done->answer->answered());
            },
            &loginStayedOpen);
        QVERIFY(!loginStayedOpen);
        QCOMPARE(done->text(), "注册成功！");
        QCOMPARE(appSetting()->user.phone, phone);
        QVERIFY(!appSetting()->user.token.isEmpty());
    }
};

MORVATELLE_TEST_MAIN(TestRegisterDialog)
#include "tst_registerdialog.moc"
