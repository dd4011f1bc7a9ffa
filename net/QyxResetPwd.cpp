#include "net/QyxResetPwd.h"

#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "widgets/CustomWidget.h"
#include "widgets/DragableWidget.h"
#include "widgets/UI.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QPushButton *nextButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName("next-btn");
    return button;
}

QLineEdit *inputField(const QString &placeholder, bool secret)
{
    auto *edit = new QLineEdit;
    edit->setObjectName("input");
    edit->setPlaceholderText(placeholder);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

QyxResetPwd::QyxResetPwd(QWidget *parent)
    : FramelessDialog(parent)
{
    setWindowTitle("找回密码");
    setFixedSize(520, 580);
    // Return in a field must not end the form with its checks skipped.
    ignoreKeys(false, true);

    auto *central = new DragableWidget(this);
    central->setObjectName("resetpwd-central");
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

    QVBoxLayout *column = UI::vbox(50, 24, 0, 0, 0, body);
    auto *title = new QLabel("找回密码");
    title->setObjectName("lb-28-b-3");
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(50);

    QHBoxLayout *steps = UI::hbox(0, 12);
    steps->addStretch(1);
    for (int index = 0; index < 3; ++index) {
        if (index > 0) {
            CustomWidget *line = CustomWidget::create("step-line");
            line->setFixedSize(80, 2);
            steps->addWidget(line, 0, Qt::AlignVCenter);
        }
        auto *badge = new QPushButton(QString::number(index + 1));
        badge->setObjectName("step-btn");
        badge->setCheckable(true);
        badge->setEnabled(false);
        badge->setFixedSize(36, 36);
        steps->addWidget(badge);
        m_badges[index] = badge;
    }
    steps->addStretch(1);
    column->addLayout(steps);
    column->addSpacing(25);

    m_pages = new QStackedWidget;
    column->addWidget(m_pages, 1);
    m_pages->addWidget(buildPhoneStep());
    m_pages->addWidget(buildCodeStep());
    m_pages->addWidget(buildPasswordStep());
    setStep(0);
}

QWidget *QyxResetPwd::buildPhoneStep()
{
    auto *page = new CustomWidget;
    QVBoxLayout *column = UI::vbox(0, 0, page);
    column->addSpacing(20);
    QHBoxLayout *row = UI::hbox(0, 0);
    m_zone = new QComboBox;
    m_zone->setObjectName("zone");
    m_zone->setFixedSize(105, 50);
    m_zone->setView(new QListView);
    m_zone->addItem("+86", accountForm::Zone);
    row->addWidget(m_zone);
    m_phone = new QLineEdit;
    m_phone->setPlaceholderText("手机号码");
    m_phone->setObjectName("phone");
    m_phone->setFixedHeight(50);
    row->addWidget(m_phone);
    column->addLayout(row);
    column->addSpacing(25);
    column->addStretch(1);
    m_send = nextButton("发送验证码");
    m_send->setFixedSize(400, 50);
    connect(m_send, &QPushButton::clicked, this, &QyxResetPwd::onSendCode);
    column->addWidget(m_send);
    column->addSpacing(66);
    return page;
}

QWidget *QyxResetPwd::buildCodeStep()
{
    auto *page = new CustomWidget;
    QVBoxLayout *column = UI::vbox(0, 0, page);
    column->addSpacing(18);
    m_sentTo = new QLabel;
    m_sentTo->setObjectName("lb-16-4-3");
    m_sentTo->setWordWrap(true);
    column->addWidget(m_sentTo, 0, Qt::AlignHCenter);
    column->addSpacing(63);
    m_code = inputField("请输入验证码", false);
    m_code->setFixedSize(400, 50);
    column->addWidget(m_code);
    column->addStretch(1);
    auto *next = nextButton("下一步");
    next->setFixedSize(400, 50);
    connect(next, &QPushButton::clicked, this, &QyxResetPwd::onNext);
    column->addWidget(next);
    column->addSpacing(66);
    return page;
}

QWidget *QyxResetPwd::buildPasswordStep()
{
    auto *page = new CustomWidget;
    QVBoxLayout *column = UI::vbox(0, 0, page);
    column->addSpacing(18);
    m_password = inputField("新密码", true);
    m_password->setFixedHeight(50);
    column->addWidget(m_password);
    column->addSpacing(33);
    m_confirm = inputField("确认密码", true);
    m_confirm->setFixedHeight(50);
    column->addWidget(m_confirm);
    column->addStretch(1);
    m_reset = nextButton("重置密码");
    m_reset->setFixedHeight(50);
    connect(m_reset, &QPushButton::clicked, this, &QyxResetPwd::onReset);
    column->addWidget(m_reset);
    column->addSpacing(66);
    return page;
}

void QyxResetPwd::setStep(int step)
{
    for (int index = 0; index < 3; ++index)
        m_badges[index]->setChecked(index == step);
    m_pages->setCurrentIndex(step);
}

QString QyxResetPwd::zone() const
{
    return m_zone->currentData().toString();
}

void QyxResetPwd::onSendCode()
{
    const QString phone = m_phone->text();
    if (!accountForm::checkPhoneNumber(phone))
        return;
    m_sentTo->setText(QString("验证码已发送至%1*****%2").arg(phone.left(3), phone.mid(7)));
    m_send->setEnabled(false);
    apiFor(this)->requestSmsCode(zone(), phone, &QyxResetPwd::onSendCodeReply, false, this);
}

void QyxResetPwd::onSendCodeReply(bool ok, QJsonObject reply, void *context)
{
    auto *dialog = static_cast<QyxResetPwd *>(context);
    dialog->m_send->setEnabled(true);
    if (ok && reply.value("status").toInt() == 1) {
        dialog->setStep(1);
        return;
    }
    accountForm::notice(reply.value("msg").toString());
}

void QyxResetPwd::onNext()
{
    // The code itself goes with the reset request.
    if (m_code->text().isEmpty()) {
        accountForm::notice("请输入验证码！");
        return;
    }
    setStep(2);
}

void QyxResetPwd::onReset()
{
    QString problem;
    if (m_password->text().isEmpty())
        problem = "请输入新密码！";
    else if (m_password->text().length() < 6)
        problem = "密码不能小于6位！";
    else if (m_confirm->text() != m_password->text())
        problem = "两次输入的密码不一致！";
    if (!problem.isEmpty()) {
        accountForm::notice(problem);
        return;
    }
    m_reset->setEnabled(false);
    apiFor(this)->resetPassword(zone(), m_phone->text(), m_code->text(), m_password->text(), &QyxResetPwd::onResetReply,
                                false, this);
}

void QyxResetPwd::onResetReply(bool ok, QJsonObject reply, void *context)
{
    auto *dialog = static_cast<QyxResetPwd *>(context);
    dialog->m_reset->setEnabled(true);
    if (ok && reply.value("status").toInt() == 1) {
        dialog->login();
        return;
    }
    accountForm::notice(reply.value("msg").toString());
}

void QyxResetPwd::login()
{
    m_reset->setEnabled(false);
    apiFor(this)->phoneLogin(m_phone->text(), m_password->text(), &QyxResetPwd::onLoginReply, false, this);
}

void QyxResetPwd::onLoginReply(bool ok, QJsonObject object, void *context)
{
    auto *dialog = static_cast<QyxResetPwd *>(context);
    dialog->m_reset->setEnabled(true);
    if (!ok) {
        // The password is already changed: the user can close the dialog and log in with it.
        accountForm::notice(object.value("msg").toString());
        return;
    }
    accountForm::storeLogin(object);
    dialog->accept();
    accountForm::announceLogin();
}
