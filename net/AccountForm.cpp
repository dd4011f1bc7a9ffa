#include "net/AccountForm.h"

#include "services/Setting.h"
#include "widgets/QyxMessageBox.h"

#include <QDateTime>

namespace accountForm {

bool isPhoneNumber(const QString &text)
{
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
    account.overTime = QDateTime::fromString(tokenInfo.value("overtime").toString(), "yyyy-MM-dd hh:mm:ss");
}

void announceLogin()
{
    setting::User &account = appSetting()->user;
    emit account.userInfoChanged();
    account.markChanged();
}

} // namespace accountForm
