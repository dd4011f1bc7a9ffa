/*
 * Builds the login form and carries a login from the input fields to the stored account. A click
 * or the Return key goes through startLogin, which checks and locks the fields; the request then
 * leaves, and its static callback finds the dialog again through the context pointer and ends in
 * onLoginReply, which unlocks the form and either shows the server's message or stores the login
 * and closes. m_passwordMode decides whether the password or the SMS code is the second field. A
 * separate window, m_shadow, serves as the border and has to follow each show, move, hide and
 * activation of the dialog. The links for registration and password reset close this dialog and
 * run another one in its place.
 */
#include "net/QyxLoginDialog.h"

#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "net/QyxRegister.h"
#include "net/QyxResetPwd.h"
#include "widgets/CustomWidget.h"
#include "widgets/DragableWidget.h"
#include "widgets/FramelessDialog.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The picture column of 520 and the page column of 380 add up to this width, so a change of one of
// the three numbers needs a change of another.
constexpr int Width = 900;
constexpr int Height = 500;

const QString FieldStyle = "QLineEdit{font-family:'Microsoft YaHei';border:1px solid #C0C0C2;border-radius:8px;"
                           "padding:0px 20px;font-size:14px;font-weight:400;color:#333333;}";
// The code field and its button are drawn as one box: the field is rounded on the left, the button
// on the right, and the button has no left border, so the line between them appears once.
const QString CodeFieldStyle = "QLineEdit{font-family:'Microsoft YaHei';border:1px solid #C0C0C2;"
                               "border-top-left-radius:8px;border-bottom-left-radius:8px;"
                               "border-top-right-radius:0px;border-bottom-right-radius:0px;"
                               "padding:0px 20px;font-size:14px;font-weight:400;color:#333333;}";
const QString CodeButtonStyle = "QPushButton{font-family:'Microsoft YaHei';border:1px solid #C0C0C2;border-left:none;"
                                "border-top-left-radius:0px;border-bottom-left-radius:0px;"
                                "border-top-right-radius:8px;border-bottom-right-radius:8px;"
                                "font-size:14px;font-weight:400;color:#2A7CFF;background:transparent;}"
                                "QPushButton:disabled{color:#666666;}";
const QString LinkButtonStyle = "QPushButton{font-family:'Microsoft YaHei';border:none;padding:0px;font-size:14px;"
                                "font-weight:400;color:#666666;background:transparent;}";
const QString LoginButtonStyle = "QPushButton{font-family:'Microsoft YaHei';border:none;background:#2A7CFF;"
                                 "border-radius:8px;font-size:16px;font-weight:bold;color:#F8F8FA;}";

/// The picture of the left side: shipped beside the program, with the bundled one for an installation without it.
QString pictureFile()
{
    const QString shipped = QDir(QCoreApplication::applicationDirPath()).filePath("icons/login.png");
    return QFileInfo::exists(shipped) ? shipped : QString(":/rc/imgs/login.png");
}

} // namespace

QyxLoginDialog::QyxLoginDialog(QWidget *parent)
    : QDialog(parent)
{
    appUI();
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle("登录");
    resize(Width, Height);

    // Created without a parent, so Qt does not delete it with the dialog; the destructor has to.
    m_shadow = new FramelessDialog(false, nullptr);
    // The old window type is masked out before the new one is set, because the types share bits
    // and a plain "or" would mix two of them. The other flags stay as they were.
    m_shadow->setWindowFlags((m_shadow->windowFlags() & ~Qt::WindowType_Mask) | Qt::SplashScreen);
    // Without a compositing manager the window behind is only the dialog's border.
    const int margin = m_shadow->edgeWidth();
    // The border sticks out by one margin on each side: with an edge width of 10 the window behind
    // measures 920 by 520.
    m_shadow->setFixedSize(Width + 2 * margin, Height + 2 * margin);

    auto *surface = new DragableWidget(this);
    surface->setGeometry(0, 0, Width, Height);
    surface->setTarget(this, false, 0);
    surface->setStyleSheet("DragableWidget{ background:#ffffff;}");

    QHBoxLayout *row = UI::hbox(0, 0, surface);
    auto *picture = new ImageWidget(pictureFile(), nullptr, false);
    picture->setFixedSize(520, Height);
    row->addWidget(picture);
    m_pages = new QStackedWidget;
    m_pages->setFixedSize(380, Height);
    row->addWidget(m_pages);

    // The order counts: a QStackedWidget shows the page that was added first, so the login form
    // has to go in before the empty one.
    buildLoginPage();
    addMiniBlinkPage();
    // The dialog watches its own events, so that eventFilter sees its activation before the dialog
    // handles it.
    installEventFilter(this);
}

QyxLoginDialog::~QyxLoginDialog()
{
    // A hide that happens later, in the base class destructor, no longer reaches hideEvent of this
    // class, so nothing here touches the deleted window.
    delete m_shadow;
}

// Fills the column from top to bottom. The password field and the SMS row both have their place in
// it, and one of them is hidden at any time. The fields are 270 wide on a page of 380, which
// leaves 55 on either side.
void QyxLoginDialog::buildLoginPage()
{
    auto *page = new CustomWidget;
    page->setFixedSize(380, Height);
    QVBoxLayout *column = UI::vbox(55, 0, 0, 26, 0, page);

    QHBoxLayout *closeRow = UI::hbox(0, 2, 2, 33, 0);
    auto *closeButton = new QPushButton;
    closeButton->setIcon(QIcon(":/rc/svgs/close#aaa.svg"));
    closeButton->setFixedSize(30, 30);
    closeButton->setIconSize(QSize(20, 20));
    closeButton->setStyleSheet("border:none;background:transparent;");
    closeButton->setFocusPolicy(Qt::NoFocus);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    closeRow->addWidget(closeButton, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(closeRow);

    auto *title = new QLabel("登录");
    title->setObjectName("lb-20-b-3");
    column->addWidget(title);
    column->addSpacing(23);

    m_phone = new QLineEdit;
    m_phone->setFixedSize(270, 40);
    m_phone->setPlaceholderText("手机号");
    m_phone->setStyleSheet(FieldStyle);
    column->addWidget(m_phone);
    column->addSpacing(12);

    m_password = new QLineEdit;
    m_password->setFixedSize(270, 40);
    m_password->setPlaceholderText("输入密码");
    m_password->setEchoMode(QLineEdit::Password);
    // The mask delay keeps a typed character readable for 500 milliseconds where the style
    // supports it, then it turns into the mask character.
    m_password->setStyleSheet(FieldStyle + "QLineEdit{lineedit-password-mask-delay:500;}");
    column->addWidget(m_password);

    // The field of 170 and the button of 100 make up the 270 of the password field, so switching
    // the mode does not shift the layout. The row starts hidden to match m_passwordMode, which
    // starts as true.
    m_smsRow = new CustomWidget;
    m_smsRow->setFixedSize(270, 40);
    m_code = new QLineEdit(m_smsRow);
    m_code->setGeometry(0, 0, 170, 40);
    m_code->setPlaceholderText("验证码");
    m_code->setStyleSheet(CodeFieldStyle);
    m_codeButton = new QPushButton("获取验证码", m_smsRow);
    m_codeButton->setGeometry(170, 0, 100, 40);
    m_codeButton->setObjectName("btn-group-right");
    m_codeButton->setCursor(Qt::PointingHandCursor);
    m_codeButton->setStyleSheet(CodeButtonStyle);
    connect(m_codeButton, &QPushButton::clicked, this, &QyxLoginDialog::onSendSmsCodeClicked);
    m_smsRow->hide();
    column->addWidget(m_smsRow);
    column->addSpacing(12);

    QHBoxLayout *linkRow = UI::hbox(3, 0, 55, 0, 0);
    m_switch = new QPushButton("短信验证码登录");
    m_switch->setCursor(Qt::PointingHandCursor);
    m_switch->setStyleSheet(LinkButtonStyle);
    connect(m_switch, &QPushButton::clicked, this, &QyxLoginDialog::onSwitchClicked);
    linkRow->addWidget(m_switch);
    linkRow->addStretch(1);
    auto *forgotten = new QPushButton("忘记密码？");
    forgotten->setCursor(Qt::PointingHandCursor);
    forgotten->setStyleSheet(LinkButtonStyle);
    connect(forgotten, &QPushButton::clicked, this, &QyxLoginDialog::onResetPwd);
    linkRow->addWidget(forgotten);
    column->addLayout(linkRow);
    column->addSpacing(20);

    m_login = new QPushButton("登录");
    m_login->setFixedSize(270, 40);
    m_login->setStyleSheet(LoginButtonStyle);
    connect(m_login, &QPushButton::clicked, this, &QyxLoginDialog::onLoginClicked);
    column->addWidget(m_login);
    column->addSpacing(20);
    column->addStretch(1);

    // The href is not an address to open: without setOpenExternalLinks the label reports a click
    // through linkActivated, and onRegister ignores the text it gets.
    auto *registerLink = new QLabel("还没有账号？<style>a{text-decoration:none;color:#297CFF;}</style>"
                                    "<a href=\"regist\">点击注册</a>");
    registerLink->setObjectName("lb-14-4-6");
    registerLink->setTextFormat(Qt::RichText);
    registerLink->setContentsMargins(0, 0, 55, 0);
    registerLink->setAlignment(Qt::AlignHCenter);
    connect(registerLink, &QLabel::linkActivated, this, &QyxLoginDialog::onRegister);
    column->addWidget(registerLink);

    m_pages->addWidget(page);
    m_login->setFocus();
}

void QyxLoginDialog::addMiniBlinkPage()
{
    auto *blink = new MiniBlink;
    blink->setFixedSize(380, Height);
    m_pages->addWidget(blink);
}

// The button names the mode a click leads to, not the current one: in password mode it offers the
// SMS login. The fields are merely hidden, so their text and a running countdown survive the
// switch.
void QyxLoginDialog::onSwitchClicked()
{
    m_passwordMode = !m_passwordMode;
    m_switch->setText(m_passwordMode ? "短信验证码登录" : "手机密码登录");
    m_password->setVisible(m_passwordMode);
    m_smsRow->setVisible(!m_passwordMode);
    if (m_passwordMode)
        m_password->setFocus();
    else
        m_smsRow->setFocus();
}

// A refused phone number leaves the button as it was. Otherwise the button is locked before the
// request goes out, so the wait counts from the click and not from the reply.
void QyxLoginDialog::onSendSmsCodeClicked()
{
    m_smsRow->setFocus();
    if (!accountForm::checkPhoneNumber(m_phone->text()))
        return;
    m_countdown = accountForm::CountdownStart;
    m_codeButton->setEnabled(false);
    m_codeButton->setText(accountForm::countdownText(m_countdown));
    apiFor(this)->requestSmsCode(accountForm::Zone, m_phone->text(), &accountForm::onCodeReply, false, this);

    // The button stays disabled while the countdown runs, so only one timer exists at a time.
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &QyxLoginDialog::onCountdownTick);
    m_countdownTimer->start();
}

// Zero is still shown, and the button comes back one tick later. From a start of 3 the ticks show
// 2, 1 and 0, and the fourth one makes the count -1 and ends the wait.
void QyxLoginDialog::onCountdownTick()
{
    --m_countdown;
    if (m_countdown < 0) {
        m_codeButton->setText("获取验证码");
        m_codeButton->setEnabled(true);
        m_countdownTimer->stop();
        // This runs inside the timer's own signal, so the timer must not be deleted on the spot;
        // deleteLater leaves that to the event loop.
        m_countdownTimer->deleteLater();
        m_countdownTimer = nullptr;
        return;
    }
    m_codeButton->setText(accountForm::countdownText(m_countdown));
}

void QyxLoginDialog::onLoginClicked()
{
    if (m_passwordMode)
        onPwdLogin();
    else
        onSmsLogin();
}

void QyxLoginDialog::onPwdLogin()
{
    if (startLogin(m_password, "请输入密码！"))
        apiFor(this)->phoneLogin(m_phone->text(), m_password->text(), &QyxLoginDialog::onPwdLoginReply, false, this);
}

void QyxLoginDialog::onSmsLogin()
{
    if (startLogin(m_code, "请输入短信验证码！"))
        apiFor(this)->smsLogin(m_phone->text(), m_code->text(), &QyxLoginDialog::onSmsLoginReply, false, this);
}

// The lock comes after both checks, so a false leaves the form usable. After a true the caller has
// to send a request whose reply reaches onLoginReply with the same field, since that is what
// unlocks the form again.
bool QyxLoginDialog::startLogin(QLineEdit *secondField, const QString &missing)
{
    if (!accountForm::checkPhoneNumber(m_phone->text()))
        return false;
    if (secondField->text().isEmpty()) {
        accountForm::notice(missing);
        return false;
    }
    m_phone->setEnabled(false);
    secondField->setEnabled(false);
    m_login->setEnabled(false);
    return true;
}

// The request layer takes a plain function pointer, hence the static method with the dialog as
// context. Each login has its own callback because the mode can be switched while the request
// runs: the field to unlock follows from the request, not from m_passwordMode.
void QyxLoginDialog::onPwdLoginReply(bool ok, QJsonObject object, void *context)
{
    auto *dialog = static_cast<QyxLoginDialog *>(context);
    dialog->onLoginReply(ok, object, dialog->m_password);
}

void QyxLoginDialog::onSmsLoginReply(bool ok, QJsonObject object, void *context)
{
    auto *dialog = static_cast<QyxLoginDialog *>(context);
    dialog->onLoginReply(ok, object, dialog->m_code);
}

// Unlocks before looking at the result, so a failed login can be corrected and sent again.
void QyxLoginDialog::onLoginReply(bool ok, const QJsonObject &object, QLineEdit *secondField)
{
    m_phone->setEnabled(true);
    secondField->setEnabled(true);
    m_login->setEnabled(true);
    if (!ok) {
        accountForm::notice(object.value("msg").toString());
        return;
    }
    accountForm::storeLogin(object);
    // close() hides the dialog and ends the loop of exec(), but exec() returns only after this
    // slot has finished. The login is therefore stored and announced before the caller goes on.
    close();
    accountForm::announceLogin();
}

// The new dialogs run their own loops inside this slot, so the exec() of the closed login dialog
// returns only when they are done. A reset that is not accepted leads back to a fresh login dialog
// with empty fields.
void QyxLoginDialog::onResetPwd()
{
    close();
    QyxResetPwd reset(nullptr);
    if (reset.exec() == QDialog::Accepted) {
        accountForm::notice("密码重置成功！");
        return;
    }
    QyxLoginDialog again(nullptr);
    again.exec();
}

// Works like onResetPwd: an accepted registration ends with the notice, and any other result opens
// a new login dialog.
void QyxLoginDialog::onRegister(const QString &)
{
    close();
    QyxRegister registration(nullptr);
    if (registration.exec() == QDialog::Accepted) {
        accountForm::notice("注册成功！");
        return;
    }
    QyxLoginDialog again(nullptr);
    again.exec();
}

// Puts the border window one edge width up and to the left. With an edge of 10 and the dialog at
// 300, 200 it goes to 290, 190, which centres the dialog in it.
void QyxLoginDialog::placeShadow()
{
    m_shadow->move(mapToGlobal(QPoint(0, 0)) - QPoint(m_shadow->edgeWidth(), m_shadow->edgeWidth()));
}

void QyxLoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window shown while the modal dialog itself is being shown keeps the dialog from ever being exposed, so the
    // shadow follows once the dialog is up. It is not activated: the keyboard stays with the form. The dialog then
    // goes back on top of it.
    QTimer::singleShot(0, this, [this] {
        // The dialog may have been closed before the timer fired; the border would then stand on
        // the screen alone.
        if (!isVisible())
            return;
        m_shadow->show();
        placeShadow();
        raise();
    });
}

void QyxLoginDialog::moveEvent(QMoveEvent *event)
{
    placeShadow();
    QDialog::moveEvent(event);
}

// Closing also hides the dialog and so comes through here. The border has no parent that would
// take it off the screen.
void QyxLoginDialog::hideEvent(QHideEvent *event)
{
    m_shadow->hide();
    QDialog::hideEvent(event);
}

// Raises from the bottom up: main window, border, dialog. In another order the border could cover
// the form. Returning true ends the handling of the activation event here.
bool QyxLoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::WindowActivate) {
        if (QWidget *mainWindow = FramelessDialog::mainWindow())
            mainWindow->raise();
        m_shadow->raise();
        raise();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void QyxLoginDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // Taken here because QDialog would answer Escape by rejecting, which closes the dialog.
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    // QDialog would click its default button, which need not be the login button. click() does
    // nothing on a disabled button, so Return cannot send a second login while one is under way.
    case Qt::Key_Enter:
        event->accept();
        m_login->click();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
