#include "net/QyxRegister.h"

#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "widgets/CustomWidget.h"
#include "widgets/DragableWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

constexpr int CountdownStart = 60;

QString countdownText(int seconds)
{
    return QString("(%1s)可重发").arg(seconds);
}

QLineEdit *field(const QString &placeholder, const QString &objectName, bool secret)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setObjectName(objectName);
    edit->setFixedHeight(50);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

QyxRegister::QyxRegister(QWidget *parent)
    : FramelessDialog(parent)
{
    setWindowTitle("创建账户");
    setFixedSize(520, 580);
    // Return in a field must not end the form with its checks skipped.
    ignoreKeys(false, true);

    auto *central = new DragableWidget(this);
    central->setObjectName("register-central");
    central->setGeometry(10, 10, 500, 560);
    central->setTarget(this, false, 0);

    QHBoxLayout *sides = UI::hbox(0, 0, central);
    auto *body = new CustomWidget;
    sides->addWidget(body, 1);
    auto *corner = new CustomWidget;
    corner->setFixedSize(50, 50);
    auto *closeButton = new QPushButton(corner);
    closeButton->setIcon(QIcon(":/rc/svgs/close#aaa.svg"));
    closeButton->setObjectName("close");
    closeButton->setIconSize(QSize(20, 20));
    closeButton->setGeometry(12, 14, 24, 24);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    sides->addWidget(corner, 0, Qt::AlignTop);

    QVBoxLayout *column = UI::vbox(50, 28, 0, 0, 0, body);
    auto *title = new QLabel("创建账户");
    title->setObjectName("lb-28-b-3");
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(28);

    QHBoxLayout *phoneRow = UI::hbox(0, 0);
    m_zone = new QComboBox;
    m_zone->setObjectName("zone");
    m_zone->setFixedSize(105, 50);
    m_zone->setView(new QListView);
    m_zone->addItem("+86", accountForm::Zone);
    phoneRow->addWidget(m_zone);
    m_phone = field("手机号码", "phone", false);
    phoneRow->addWidget(m_phone);
    column->addLayout(phoneRow);
    column->addSpacing(25);

    QHBoxLayout *codeRow = UI::hbox(0, 0);
    m_code = field("验证码", "sms", false);
    codeRow->addWidget(m_code);
    m_codeButton = new QPushButton("获取验证码");
    m_codeButton->setObjectName("sms-btn");
    m_codeButton->setCursor(Qt::PointingHandCursor);
    m_codeButton->setFixedSize(110, 50);
    connect(m_codeButton, &QPushButton::clicked, this, &QyxRegister::onSendCode);
    codeRow->addWidget(m_codeButton);
    column->addLayout(codeRow);
    column->addSpacing(25);

    m_password = field("密码", "pwd", true);
    column->addWidget(m_password);
    column->addSpacing(25);
    m_confirm = field("确认密码", "pwd", true);
    column->addWidget(m_confirm);
    column->addStretch(1);

    m_register = new QPushButton("注册");
    m_register->setObjectName("regist");
    m_register->setFixedSize(400, 50);
    connect(m_register, &QPushButton::clicked, this, &QyxRegister::onSubmit);
    column->addWidget(m_register);
    column->addSpacing(24);

    QHBoxLayout *agreementRow = UI::hbox(0, 0);
    m_agreement = new QCheckBox("我已阅读并同意");
    agreementRow->addWidget(m_agreement);
    const setting::RunTime &runTime = appSetting()->runTime;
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

QString QyxRegister::zone() const
{
    return m_zone->currentData().toString();
}

void QyxRegister::onSendCode()
{
    // The button stays usable during the countdown; this test is what keeps a second request from going out.
    if (m_timerId != 0)
        return;
    if (!accountForm::checkPhoneNumber(m_phone->text()))
        return;
    apiFor(this)->requestSmsCode(zone(), m_phone->text(), &QyxRegister::onSendCodeReply, false, this);
    m_countdown = CountdownStart;
    m_codeButton->setText(countdownText(m_countdown));
    m_timerId = startTimer(1000, Qt::CoarseTimer);
}

void QyxRegister::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId || m_timerId == 0) {
        FramelessDialog::timerEvent(event);
        return;
    }
    --m_countdown;
    if (m_countdown <= 0) {
        m_codeButton->setText("发送验证码");
        killTimer(m_timerId);
        m_timerId = 0;
        return;
    }
    m_codeButton->setText(countdownText(m_countdown));
}

void QyxRegister::onSendCodeReply(bool ok, QJsonObject reply, void *)
{
    if (ok && reply.value("status").toInt() == 1)
        return;
    accountForm::notice(reply.value("msg").toString());
}

void QyxRegister::onSubmit()
{
    if (!accountForm::checkPhoneNumber(m_phone->text()))
        return;
    QString problem;
    if (m_code->text().isEmpty())
        problem = "请输入短信验证码！";
    else if (m_password->text().isEmpty())
        problem = "请输入密码！";
    else if (m_password->text().length() < 6)
        problem = "密码不能小于6位！";
    else if (m_confirm->text() != m_password->text())
        problem = "两次输入的密码不一致！";
    else if (!m_agreement->isChecked())
        problem = "请阅读《服务协议》和《隐私政策》并同意！";
    if (!problem.isEmpty()) {
        accountForm::notice(problem);
        return;
    }
    m_register->setEnabled(false);
    apiFor(this)->registerWithCode(zone(), m_phone->text(), m_code->text(), m_password->text(),
                                   &QyxRegister::onRegisterReply, false, this);
}

void QyxRegister::onRegisterReply(bool ok, QJsonObject reply, void *context)
{
    auto *dialog = static_cast<QyxRegister *>(context);
    dialog->m_register->setEnabled(true);
    if (ok && reply.value("status").toInt() == 1) {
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

void QyxRegister::login()
{
    m_register->setEnabled(false);
    apiFor(this)->phoneLogin(m_phone->text(), m_password->text(), &QyxRegister::onLoginReply, false, this);
}

void QyxRegister::onLoginReply(bool ok, QJsonObject object, void *context)
{
    auto *dialog = static_cast<QyxRegister *>(context);
    dialog->m_register->setEnabled(true);
    if (!ok) {
        accountForm::notice(object.value("msg").toString());
        return;
    }
    accountForm::storeLogin(object);
    dialog->accept();
    accountForm::announceLogin();
}
