#pragma once

#include "net/QyxApi.h"
#include "services/Setting.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/WebService.h"
#include "widgets/QyxMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <unistd.h>

/// What the account tests share: direct calls to the service, the fields of a form and the account's state.
namespace accountTesting {

struct Answer
{
    bool done = false;
    bool ok = false;
    QJsonObject reply;
};

inline void record(bool ok, QJsonObject reply, void *context)
{
    auto *answer = static_cast<Answer *>(context);
    answer->done = true;
    answer->ok = ok;
    answer->reply = reply;
}

/// One call through a client of its own, waited for.
inline Answer call(const std::function<void(QyxApi *, ApiCallback, void *)> &send)
{
    QObject owner;
    Answer answer;
    send(apiFor(&owner), &record, &answer);
    if (!QTest::qWaitFor([&] { return answer.done; }, 10000))
        qWarning("The service did not answer");
    return answer;
}

/// Makes the account on the service, with a code of its own; false when the service refused.
inline bool registerAccount(WebService &service, const QString &phone, const QString &password)
{
    const Answer sent = call(
        [&](QyxApi *api, ApiCallback done, void *context) { api->requestSmsCode("86", phone, done, true, context); });
    if (!sent.ok || sent.reply.value("status").toInt() != 1)
        return false;
    const QString code = service.smsCode(phone);
    const Answer made = call([&](QyxApi *api, ApiCallback done, void *context) {
        api->registerWithCode("86", phone, code, password, done, true, context);
    });
    return made.ok && made.reply.value("status").toInt() == 1;
}

/// Lets the codes sent so far look two minutes old, so that the same phone may ask for another one at once: the
/// service allows one a minute. Its database is named on the command line of the service, a child of this process.
inline bool ageSentCodes()
{
    const QString self = QString::number(getpid());
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile status("/proc/" + entry + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        if (!text.contains(QString("\nPPid:\t%1\n").arg(self)))
            continue;
        QFile commandLine("/proc/" + entry + "/cmdline");
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = commandLine.readAll().split('\0');
        const int db = arguments.indexOf("--db");
        if (db < 0 || db + 1 >= arguments.size())
            continue;
        bool aged = false;
        {
            QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "aging");
            database.setDatabaseName(QString::fromLocal8Bit(arguments.at(db + 1)));
            if (database.open()) {
                QSqlQuery query(database);
                aged = query.exec("UPDATE sms_codes SET sent = sent - 120");
            }
            database.close();
        }
        QSqlDatabase::removeDatabase("aging");
        return aged;
    }
    return false;
}

/// Nobody is logged in, and nothing is left of a former account.
inline void signOut()
{
    setting::User &account = appSetting()->user;
    account.logout();
    account.isPhoneSeted = false;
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
