#pragma once

#include "widgets/FramelessDialog.h"

#include <QJsonObject>
#include <QString>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

/// What the login, registration and password reset forms share.
namespace accountForm {

/// The zone of every account request: only mainland mobile numbers are accepted.
inline const QString Zone = "86";

/// The seconds an SMS code button counts down once a code is asked for.
constexpr int CountdownStart = 60;
/// The text of an SMS code button while it counts down.
QString countdownText(int seconds);

/// A mainland mobile number: the text, read as an unsigned decimal number (0 when it is none), lies in
/// 10000000001..19999999998.
bool isPhoneNumber(const QString &text);
/// Tells the user when the text is no mobile number; false then.
bool checkPhoneNumber(const QString &text);

/// A modal notice titled "提示" with only 确定.
void notice(const QString &text);

/// The service carried the request out: the call went through and the reply's status is 1.
bool succeeded(bool ok, const QJsonObject &reply);
/// The callback of an SMS code request that needs nothing once the code is sent: a refusal shows the service's message.
void onCodeReply(bool ok, QJsonObject reply, void *context);

/// Builds the frame of the registration and password reset dialogs: the window title, the fixed size 520×580,
/// Return kept from closing the form, the draggable centre named `centralName`, the close corner on its right that
/// rejects the dialog, and the title at the top of the column it gives back, `top` below the frame and followed by
/// `afterTitle` of space.
QVBoxLayout *buildFrame(FramelessDialog *dialog, const QString &title, const QString &centralName, int top,
                        int afterTitle);
/// A form field 50 high; a `secret` one masks what is typed.
QLineEdit *field(const QString &placeholder, const QString &objectName, bool secret);
/// The zone picker with its only zone, and the phone number field beside it.
QHBoxLayout *phoneRow(QComboBox **zone, QLineEdit **phone);

/// The first thing wrong with a new password and its confirmation, empty when there is none; `missing` is the text
/// for no password at all.
QString passwordProblem(const QString &password, const QString &confirm, const QString &missing);

/// Writes the `user` object of a login reply into the account, member by member; nothing is checked, and a missing
/// member gives the empty or zero value. The caller announces and saves it (announceLogin).
void storeLogin(const QJsonObject &user);
/// Tells the listeners that the account changed and saves it.
void announceLogin();

} // namespace accountForm

/// The registration and the password reset: forms on a phone number, an SMS code and a new password that end in a
/// login with that password. Accepted only once the account is stored.
class AccountFormDialog : public FramelessDialog
{
public:
    using FramelessDialog::FramelessDialog;

protected:
    /// The zone picked for the phone number.
    QString zone() const;
    /// Logs in with the phone number and the new password; the submit button waits for the answer.
    void login();

    QComboBox *m_zone = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    /// Sends the form; disabled while one of its requests is under way.
    QPushButton *m_submit = nullptr;

private:
    static void onLoginReply(bool ok, QJsonObject object, void *context);
};
