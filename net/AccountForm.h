#pragma once

#include <QJsonObject>
#include <QString>

/// What the login, registration and password reset forms share.
namespace accountForm {

/// The zone of every account request: only mainland mobile numbers are accepted.
inline const QString Zone = "86";

/// A mainland mobile number: the text, read as an unsigned decimal number (0 when it is none), lies in
/// 10000000001..19999999998.
bool isPhoneNumber(const QString &text);
/// Tells the user when the text is no mobile number; false then.
bool checkPhoneNumber(const QString &text);

/// A modal notice titled "提示" with only 确定.
void notice(const QString &text);

/// Writes the `user` object of a login reply into the account, member by member; nothing is checked, and a missing
/// member gives the empty or zero value. The caller announces and saves it (announceLogin).
void storeLogin(const QJsonObject &user);
/// Tells the listeners that the account changed and saves it.
void announceLogin();

} // namespace accountForm
