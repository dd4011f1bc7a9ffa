#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

/// The loopback web service (morvatelle-webservice) run for one test: started on 127.0.0.1 on a free port with a
/// database of its own, read line by line, and stopped with the fixture. Construction waits up to ten seconds for
/// the service to listen; isRunning() tells whether it did.
///
/// The service's output, one line each:
///   "listening <base>"          once, first: base is e.g. "http://127.0.0.1:40123" (https with a certificate)
///   "request <json>"            per request: {"method": "GET"|"POST", "path": "/index.php/api/...",
///                               "items": [[key, value], ...]} in the order received, query then body; the values of
///                               "token" and "password" are printed as "***"; a key without "=" has the value
///                               null. A request refused before it was read (a body over 8 MiB: HTTP 413) has none
///   "sms <zone> <phone> <code>" per code sent
///   "done <command>"            once a command below is in force ("refused <command>" when it was not understood)
/// Commands written to its standard input, one per line:
///   "fault <mode> [count]"      the next count (default 1) requests are answered by the fault: drop (the connection
///                               is closed in the middle of the reply: a network failure that the client does not
///                               retry, as it would one closed before any answer), 500 (HTTP 500 with a JSON body),
///                               nonjson (a text body), empty (an empty body), wrongshape (a JSON array), huge (a 40
///                               MiB JSON string member), stale (status 50, the token is invalid), hold (no
///                               answer until the command "release", then the endpoint's own)
///   "release"                   answers every request held so far; one whose client went away meanwhile gets none
///   "expire <phone>"            every token of the account runs out: requests with it get status 50
///   "account <phone> <pass>"    a new account with the password (no spaces), made without an SMS code: a phone
///                               gets one code a minute, so a test that registers and then resets would wait
/// When its input closes, the service ends.
class WebService
{
public:
    struct Request
    {
        QString method;
        QString path;
        QList<QPair<QString, QString>> items;
        QStringList keys() const;
        /// The first item of the key; a null text when there is none.
        QString value(const QString &key) const;
    };

    /// Starts the service; with a certificate and key (PEM files) it speaks TLS. Further arguments go to its command
    /// line, e.g. {"--update-version-code", "7", "--update-version-name", "1.2", "--update-url", url,
    /// "--update-md5", md5} for the update that the update check offers (without them it offers none).
    explicit WebService(const QString &certificate = QString(), const QString &key = QString(),
                        const QStringList &moreArguments = {});
    ~WebService();
    WebService(const WebService &) = delete;
    WebService &operator=(const WebService &) = delete;

    bool isRunning() const;
    /// "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    QString base() const { return m_base; }
    /// The API base to put into the settings: base() + "/index.php".
    QString apiBase() const { return m_base + "/index.php"; }

    /// Points the settings' API and room bases at this service (the trusted certificates are left as they are).
    void useForSettings() const;

    /// Every request seen so far, oldest first; reads what the service printed meanwhile.
    QList<Request> requests();
    /// Waits up to the time for the count of requests; false when they did not come.
    bool waitForRequests(int count, int ms = 5000);
    /// The last SMS code sent to the phone, waiting up to the time for it; empty when none came.
    QString smsCode(const QString &phone, int ms = 5000);
    /// Everything the service printed.
    QString log();

    /// Writes one command line to the service and waits until the service took it, so that it holds for the next
    /// request; false when the service refused it or did not answer.
    bool command(const QString &line);
    bool fault(const QString &mode, int count = 1) { return command(QString("fault %1 %2").arg(mode).arg(count)); }
    /// A new account with the password, as "account" makes it; false when the phone already has one.
    bool addAccount(const QString &phone, const QString &password)
    {
        return command(QString("account %1 %2").arg(phone, password));
    }

private:
    void readOutput();

    QProcess m_process;
    QString m_base;
    QString m_output;
    QString m_log;
    QString m_folder;
    QHash<QString, QString> m_codes;
    int m_answered = 0;
    bool m_lastRefused = false;
    QList<Request> m_requests;
};
