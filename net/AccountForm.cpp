/*
 * Checks and lays out the forms that work on a phone number, and performs the login that ends
 * them. The dialog's field pointers start out null and must be set before login() runs. It locks
 * the submit button and passes the dialog as context to a static callback. That callback unlocks
 * the button, then either shows the service's message and leaves the form open, or stores the
 * account in the shared settings, accepts the dialog and announces the change.
 */
#include "net/AccountForm.h"

#include "net/QyxApi.h"
#include "services/Setting.h"
#include "widgets/CustomWidget.h"
#include "widgets/DragableWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace accountForm {

QString countdownText(int seconds)
{
    return QString("(%1s)可重发").arg(seconds);
}

bool isPhoneNumber(const QString &text)
{
    // The bounds admit only eleven-digit values starting with 1: 10000000000 fails and 10000000001
    // passes. Text that does not convert gives 0 and so fails without a check of its own.
    const qulonglong number = text.toULongLong(nullptr, 10);
    return number >= 10000000001ULL && number <= 19999999998ULL;
}

bool checkPhoneNumber(const QString &text)
{
    if (isPhoneNumber(text))
        return true;
    notice("请输入11位手机号码！");
    return false;
}

void notice(const QString &text)
{
    QyxMessageBox box(text, "提示", false);
    box.exec();
}

bool succeeded(bool ok, const QJsonObject &reply)
{
    // A reply without a numeric status reads as 0 and therefore counts as refused, even when the
    // call itself went through.
    return ok && reply.value("status").toInt() == 1;
}

void onCodeReply(bool ok, QJsonObject reply, void *)
{
    if (succeeded(ok, reply))
        return;
    notice(reply.value("msg").toString());
}

QVBoxLayout *buildFrame(FramelessDialog *dialog, const QString &title, const QString &centralName, int top,
                        int afterTitle)
{
    dialog->setWindowTitle(title);
    dialog->setFixedSize(520, 580);
    // Return in a field must not end the form with its checks skipped.
    dialog->ignoreKeys(false, true);

    auto *central = new DragableWidget(dialog);
    central->setObjectName(centralName);
    // Leaves 10 free on every side of the 520×580 dialog.
    central->setGeometry(10, 10, 500, 560);
    central->setTarget(dialog, false, 0);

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
    QObject::connect(closeButton, &QPushButton::clicked, dialog, &QDialog::reject);
    sides->addWidget(corner, 0, Qt::AlignTop);

    // The left margin of 50 mirrors the 50 wide close corner, so the column spans 50 to 450 of the
    // 500 wide centre and the heading sits in its middle.
    QVBoxLayout *column = UI::vbox(50, top, 0, 0, 0, body);
    auto *heading = new QLabel(title);
    heading->setObjectName("lb-28-b-3");
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addSpacing(afterTitle);
    return column;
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

// Writes through both pointers unconditionally, so neither may be null. The row has no parent yet:
// its widgets get one when the caller puts it into a widget's layout.
QHBoxLayout *phoneRow(QComboBox **zone, QLineEdit **phone)
{
    QHBoxLayout *row = UI::hbox(0, 0);
    *zone = new QComboBox;
    (*zone)->setObjectName("zone");
    (*zone)->setFixedSize(105, 50);
    (*zone)->setView(new QListView);
    (*zone)->addItem("+86", Zone);
    row->addWidget(*zone);
    *phone = field("手机号码", "phone", false);
    row->addWidget(*phone);
    return row;
}

QString passwordProblem(const QString &password, const QString &confirm, const QString &missing)
{
    if (password.isEmpty())
        return missing;
    // Length is judged before the confirmation: "abc" confirmed as "abd" reports the length, not
    // the mismatch.
    if (password.length() < 6)
        return "密码不能小于6位！";
    if (confirm != password)
        return "两次输入的密码不一致！";
    return QString();
}

void storeLogin(const QJsonObject &user)
{
    setting::User &account = appSetting()->user;
    const QJsonObject tokenInfo = user.value("tokeninfo").toObject();
    account.nick = user.value("nick").toString();
    account.avatar = user.value("avatar").toString();
    account.id = user.value("id").toInt();
    account.phone = user.value("phone").toString();
    account.token = tokenInfo.value("token").toString();
    account.tokenTime = tokenInfo.value("time").toInt();
    account.device = tokenInfo.value("device").toString();
    // A missing time or one in another format gives an invalid QDateTime.
    account.overTime = QDateTime::fromString(tokenInfo.value("overtime").toString(), "yyyy-MM-dd hh:mm:ss");
}

void announceLogin()
{
    setting::User &account = appSetting()->user;
    emit account.userInfoChanged();
    account.markChanged();
}

} // namespace accountForm

QString AccountFormDialog::zone() const
{
    // Reads the data stored with the item, "86", not its label "+86".
    return m_zone->currentData().toString();
}

void AccountFormDialog::login()
{
    // Disabled before the request starts, so a second click cannot send another login while this
    // one runs.
    m_submit->setEnabled(false);
    apiFor(this)->phoneLogin(m_phone->text(), m_password->text(), &AccountFormDialog::onLoginReply, false, this);
}

void AccountFormDialog::onLoginReply(bool ok, QJsonObject object, void *context)
{
    auto *dialog = static_cast<AccountFormDialog *>(context);
    dialog->m_submit->setEnabled(true);
    if (!ok) {
        // After a reset the password is already changed: the user can close the dialog and log in with it.
        accountForm::notice(object.value("msg").toString());
        return;
    }
    // Stored before accept(), so that whoever sees the dialog accepted finds the account filled
    // in. Listeners are told last, when the dialog is already hidden.
    accountForm::storeLogin(object);
    dialog->accept();
    accountForm::announceLogin();
}
