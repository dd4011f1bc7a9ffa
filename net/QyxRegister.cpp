/*
 * Builds the sign-up form and runs its two requests, one for the SMS code and one for the
 * registration itself. onSendCode() starts a one-second timer whose id doubles as the lock on
 * further code requests until timerEvent() has counted down. onSubmit() stops at the first problem
 * it finds, or disables the submit button and sends the fields; onRegisterReply() enables the
 * button again and then logs in, rejects the dialog or shows the server's message.
 */
#include "net/QyxRegister.h"

#include "net/QyxApi.h"
#include "services/Setting.h"
#include "widgets/UI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

QyxRegister::QyxRegister(QWidget *parent)
    : AccountFormDialog(parent)
{
    QVBoxLayout *column = accountForm::buildFrame(this, "创建账户", "register-central", 28, 28);
    column->addLayout(accountForm::phoneRow(&m_zone, &m_phone));
    column->addSpacing(25);

    QHBoxLayout *codeRow = UI::hbox(0, 0);
    m_code = accountForm::field("验证码", "sms", false);
    codeRow->addWidget(m_code);
    m_codeButton = new QPushButton("获取验证码");
    m_codeButton->setObjectName("sms-btn");
    m_codeButton->setCursor(Qt::PointingHandCursor);
    m_codeButton->setFixedSize(110, 50);
    connect(m_codeButton, &QPushButton::clicked, this, &QyxRegister::onSendCode);
    codeRow->addWidget(m_codeButton);
    column->addLayout(codeRow);
    column->addSpacing(25);

    m_password = accountForm::field("密码", "pwd", true);
    column->addWidget(m_password);
    column->addSpacing(25);
    m_confirm = accountForm::field("确认密码", "pwd", true);
    column->addWidget(m_confirm);
    column->addStretch(1);

    m_submit = new QPushButton("注册");
    m_submit->setObjectName("regist");
    m_submit->setFixedSize(400, 50);
    connect(m_submit, &QPushButton::clicked, this, &QyxRegister::onSubmit);
    column->addWidget(m_submit);
    column->addSpacing(24);

    QHBoxLayout *agreementRow = UI::hbox(0, 0);
    m_agreement = new QCheckBox("我已阅读并同意");
    agreementRow->addWidget(m_agreement);
    const setting::RunTime &runTime = appSetting()->runTime;
    // Both addresses go into double-quoted attributes, so they are escaped: a quote in one would
    // otherwise end its href. The two-argument arg() fills both markers in one pass, so a %2
    // inside the first address, as in %2F, is not taken for the second marker.
    auto *links = new QLabel(QString("<style>a{text-decoration:none;color:#0091FF;}</style>"
                                     "<a href=\"%1\">《服务协议》</a><a href=\"%2\">《隐私政策》</a>")
                                 .arg(runTime.webPageUrl("/pagesart/agreement/#/service").toString().toHtmlEscaped(),
                                      runTime.webPageUrl("/pagesart/agreement/#/privacy").toString().toHtmlEscaped()));
    links->setObjectName("lb-14-4-A");
    links->setTextFormat(Qt::RichText);
    links->setOpenExternalLinks(true);
    agreementRow->addWidget(links);
    agreementRow->addStretch(1);
    column->addLayout(agreementRow);
    column->addSpacing(22);
}

void QyxRegister::onSendCode()
{
    // The button stays usable during the countdown; this test is what keeps a second request from going out.
    if (m_timerId != 0)
        return;
    if (!accountForm::checkPhoneNumber(m_phone->text()))
        return;
    apiFor(this)->requestSmsCode(zone(), m_phone->text(), &accountForm::onCodeReply, false, this);
    // The countdown starts once the request is handed over and does not wait for the reply.
    m_countdown = accountForm::CountdownStart;
    m_codeButton->setText(accountForm::countdownText(m_countdown));
    m_timerId = startTimer(1000, Qt::CoarseTimer);
}

void QyxRegister::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId || m_timerId == 0) {
        AccountFormDialog::timerEvent(event);
        return;
    }
    // With 2 left, this tick shows 1 and the next one reaches 0, which restores a plain label and
    // clears m_timerId, so that onSendCode() accepts a click again. The 0 itself is not displayed.
    --m_countdown;
    if (m_countdown <= 0) {
        m_codeButton->setText("发送验证码");
        killTimer(m_timerId);
        m_timerId = 0;
        return;
    }
    m_codeButton->setText(accountForm::countdownText(m_countdown));
}

void QyxRegister::onSubmit()
{
    if (!accountForm::checkPhoneNumber(m_phone->text()))
        return;
    // The passwords are looked at only when a code was entered, and the agreement only when both
    // pass, so the user gets one notice at a time.
    QString problem = m_code->text().isEmpty()
                          ? QString("请输入短信验证码！")
                          : accountForm::passwordProblem(m_password->text(), m_confirm->text(), "请输入密码！");
    if (problem.isEmpty() && !m_agreement->isChecked())
        problem = "请阅读《服务协议》和《隐私政策》并同意！";
    if (!problem.isEmpty()) {
        accountForm::notice(problem);
        return;
    }
    m_submit->setEnabled(false);
    apiFor(this)->registerWithCode(zone(), m_phone->text(), m_code->text(), m_password->text(),
                                   &QyxRegister::onRegisterReply, false, this);
}

void QyxRegister::onRegisterReply(bool ok, QJsonObject reply, void *context)
{
    auto *dialog = static_cast<QyxRegister *>(context);
    // Done before the branches, so the form can be sent again after a failure that leaves it open.
    dialog->m_submit->setEnabled(true);
    if (accountForm::succeeded(ok, reply)) {
        dialog->login();
        return;
    }
    if (reply.value("status").toInt() == 14) {
        accountForm::notice("当前手机号已经注册，请直接登录！");
        dialog->reject();
        return;
    }
    accountForm::notice(reply.value("msg").toString());
}
