/*
 * Walks the user through a password reset on three stacked pages, with numbered badges marking the
 * current one. A successful reply to the code request opens the second page, a non-empty code
 * opens the third, and the reset request then sends what was typed on all three. The pages stay
 * alive while hidden, so their fields still hold the text when onReset() reads them. Both reply
 * handlers are static and get the dialog back through the context pointer.
 */
#include "net/QyxResetPwd.h"

#include "net/QyxApi.h"
#include "widgets/CustomWidget.h"
#include "widgets/UI.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Leaves the size to the caller: two steps fix it at 400 by 50, the last one fixes only the
// height.
QPushButton *nextButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName("next-btn");
    return button;
}

/// A step page whose column starts `top` below it.
CustomWidget *stepPage(int top, QVBoxLayout **column)
{
    auto *page = new CustomWidget;
    *column = UI::vbox(0, 0, page);
    (*column)->addSpacing(top);
    return page;
}

/// The button that ends a step, at the bottom of its column.
void addStepButton(QVBoxLayout *column, QPushButton *button)
{
    // The stretch takes up the free height, so the button keeps the same distance of 66 from the
    // bottom on each step page.
    column->addStretch(1);
    column->addWidget(button);
    column->addSpacing(66);
}

} // namespace

QyxResetPwd::QyxResetPwd(QWidget *parent)
    : AccountFormDialog(parent)
{
    QVBoxLayout *column = accountForm::buildFrame(this, "找回密码", "resetpwd-central", 24, 50);

    QHBoxLayout *steps = UI::hbox(0, 12);
    steps->addStretch(1);
    for (int index = 0; index < 3; ++index) {
        if (index > 0) {
            CustomWidget *line = CustomWidget::create("step-line");
            line->setFixedSize(80, 2);
            steps->addWidget(line, 0, Qt::AlignVCenter);
        }
        // The badge is for display only: being disabled it ignores clicks, while setChecked() in
        // setStep() still changes it.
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
    // The order of insertion gives the page indexes 0 to 2 that setStep() uses, and it has to
    // match the order of m_badges. setStep(0) comes last because it needs both the badges and the
    // pages.
    m_pages->addWidget(buildPhoneStep());
    m_pages->addWidget(buildCodeStep());
    m_pages->addWidget(buildPasswordStep());
    setStep(0);
}

QWidget *QyxResetPwd::buildPhoneStep()
{
    QVBoxLayout *column = nullptr;
    CustomWidget *page = stepPage(20, &column);
    column->addLayout(accountForm::phoneRow(&m_zone, &m_phone));
    column->addSpacing(25);
    m_send = nextButton("发送验证码");
    m_send->setFixedSize(400, 50);
    connect(m_send, &QPushButton::clicked, this, &QyxResetPwd::onSendCode);
    addStepButton(column, m_send);
    return page;
}

QWidget *QyxResetPwd::buildCodeStep()
{
    QVBoxLayout *column = nullptr;
    CustomWidget *page = stepPage(18, &column);
    m_sentTo = new QLabel;
    m_sentTo->setObjectName("lb-16-4-3");
    m_sentTo->setWordWrap(true);
    column->addWidget(m_sentTo, 0, Qt::AlignHCenter);
    column->addSpacing(63);
    m_code = accountForm::field("请输入验证码", "input", false);
    m_code->setFixedSize(400, 50);
    column->addWidget(m_code);
    auto *next = nextButton("下一步");
    next->setFixedSize(400, 50);
    connect(next, &QPushButton::clicked, this, &QyxResetPwd::onNext);
    addStepButton(column, next);
    return page;
}

QWidget *QyxResetPwd::buildPasswordStep()
{
    QVBoxLayout *column = nullptr;
    CustomWidget *page = stepPage(18, &column);
    m_password = accountForm::field("新密码", "input", true);
    column->addWidget(m_password);
    column->addSpacing(33);
    m_confirm = accountForm::field("确认密码", "input", true);
    column->addWidget(m_confirm);
    m_submit = nextButton("重置密码");
    m_submit->setFixedHeight(50);
    connect(m_submit, &QPushButton::clicked, this, &QyxResetPwd::onReset);
    addStepButton(column, m_submit);
    return page;
}

// Takes 0 to 2. Step 1, for example, checks only the badge labelled 2 and shows the code page.
void QyxResetPwd::setStep(int step)
{
    for (int index = 0; index < 3; ++index)
        m_badges[index]->setChecked(index == step);
    m_pages->setCurrentIndex(step);
}

void QyxResetPwd::onSendCode()
{
    const QString phone = m_phone->text();
    if (!accountForm::checkPhoneNumber(phone))
        return;
    // Keeps the first three digits and everything from index 7 on: 12345678901 would appear as
    // 123*****8901. The label sits on the second page, so it is filled before the reply can open
    // that page.
    m_sentTo->setText(QString("验证码已发送至%1*****%2").arg(phone.left(3), phone.mid(7)));
    m_send->setEnabled(false);
    apiFor(this)->requestSmsCode(zone(), phone, &QyxResetPwd::onSendCodeReply, false, this);
}

void QyxResetPwd::onSendCodeReply(bool ok, QJsonObject reply, void *context)
{
    auto *dialog = static_cast<QyxResetPwd *>(context);
    // Disabled in onSendCode() to hold back a second request while one is pending; enabled on
    // success and failure alike.
    dialog->m_send->setEnabled(true);
    if (accountForm::succeeded(ok, reply)) {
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
    const QString problem = accountForm::passwordProblem(m_password->text(), m_confirm->text(), "请输入新密码！");
    if (!problem.isEmpty()) {
        accountForm::notice(problem);
        return;
    }
    m_submit->setEnabled(false);
    // The code has only been tested for being non-empty, so a wrong one comes back as a failure of
    // this request; onResetReply() then shows the message and the password page stays open.
    apiFor(this)->resetPassword(zone(), m_phone->text(), m_code->text(), m_password->text(), &QyxResetPwd::onResetReply,
                                false, this);
}

void QyxResetPwd::onResetReply(bool ok, QJsonObject reply, void *context)
{
    auto *dialog = static_cast<QyxResetPwd *>(context);
    dialog->m_submit->setEnabled(true);
    if (accountForm::succeeded(ok, reply)) {
        dialog->login();
        return;
    }
    accountForm::notice(reply.value("msg").toString());
}
