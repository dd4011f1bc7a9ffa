#pragma once

#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "tests/support/ApiAnswer.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/WebService.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/UI.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

/// What the account tests share: direct calls to the service, the fields of a form and the account's state.
namespace accountTesting {

using Answer = ApiAnswer;

/// One call through a client of its own, waited for.
inline Answer call(const ApiSend &send)
{
    return callApi(send);
}

/// Adds the account to the service and logs it in here as the login form does; false when either failed.
inline bool signIn(WebService &service, const QString &phone)
{
    if (!service.addAccount(phone, "secret1"))
        return false;
    const Answer login = call(
        [&](QyxApi *api, ApiCallback done, void *context) { api->phoneLogin(phone, "secret1", done, true, context); });
    if (!login.ok)
        return false;
    accountForm::storeLogin(login.reply);
    return !appSetting()->user.token.isEmpty();
}

/// A loopback web service of the test's own, which the settings point at; null when it did not start.
inline std::unique_ptr<WebService> serviceForSettings()
{
    auto service = std::make_unique<WebService>();
    if (!service->isRunning())
        return nullptr;
    service->useForSettings();
    return service;
}

/// Nobody is logged in, and nothing is left of a former account.
inline void signOut()
{
    setting::User &account = appSetting()->user;
    account.logout();
    account.isPhoneSeted = false;
}

/// The base of a test case of an account dialog: a loopback web service of its own that the settings point at, and
/// nobody logged in before each test.
class AccountDialogCase : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<WebService> m_service;

private slots:
    void initTestCase()
    {
        appUI();
        m_service = serviceForSettings();
        QVERIFY(m_service);
    }

    void init() { signOut(); }
};

/// Runs a fresh dialog of the type and does the action once it is up; the dialog's result, and whether it stayed open.
template <class Dialog>
int runFresh(const std::function<void(Dialog &)> &action, bool *stayedOpen = nullptr)
{
    Dialog dialog;
    return runModal<Dialog>(
        dialog, [&] { return dialog.exec(); }, action, stayedOpen);
}

/// The line edit of the form that shows the placeholder; ends the test when there is none.
inline QLineEdit *fieldOf(QWidget *form, const QString &placeholder)
{
    for (QLineEdit *edit : form->findChildren<QLineEdit *>()) {
        if (edit->placeholderText() == placeholder)
            return edit;
    }
    qFatal("No field shows %s", qPrintable(placeholder));
    return nullptr;
}

/// What the registration and the password reset dialogs share, as a comparable text: the window title, the size, the
/// place of the centre of the name, and the zones offered with their values.
inline QString frameOf(QWidget &dialog, const QString &centralName)
{
    QStringList parts = {dialog.windowTitle(), QString("%1x%2").arg(dialog.width()).arg(dialog.height())};
    if (QWidget *central = dialog.findChild<QWidget *>(centralName)) {
        const QRect place = central->geometry();
        parts << QString("%1,%2 %3x%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
    }
    if (auto *zone = dialog.findChild<QComboBox *>("zone")) {
        for (int index = 0; index < zone->count(); ++index)
            parts << zone->itemText(index) + "=" + zone->itemData(index).toString();
    }
    return parts.join(' ');
}

/// Answers the next message box with 确定 (or its close for `cancel`) and keeps its text and title.
struct Notice
{
    std::unique_ptr<ModalAnswer> answer;
    QString title;

    explicit Notice(bool cancel = false)
    {
        answer = ModalAnswer::on<QyxMessageBox>([this, cancel](QyxMessageBox *box) {
            title = box->windowTitle();
            if (cancel && box->cancelButton())
                box->cancelButton()->click();
            else
                box->okButton()->click();
        });
    }
    bool wait()
    {
        return QTest::qWaitFor([this] { return answer->answered(); }, 10000);
    }
    QString text() const { return answer->text(); }
};

} // namespace accountTesting
