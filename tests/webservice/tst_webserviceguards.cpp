// The loopback web service against clients that guess, flood or stall: the limits on wrong passwords and codes, the
// quota of crash logs without a login, the time to a complete request head, the connections of one address, heads
// with bare line feeds and pages past the end of a list.

#include "tests/support/ServiceForm.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

using serviceForm::formOf;
using serviceForm::Items;
using serviceForm::loginItems;
using serviceForm::md5Hex;

constexpr int WaitMs = 10000;

/// The seconds of a refusal that makes the client wait, as its message says them; 0 when it says no such wait.
int waitSeconds(const QJsonObject &reply)
{
    static const QRegularExpression pattern(QString::fromUtf8("^密码或验证码错误次数过多，请([0-9]+)秒后再试$"));
    const auto match = pattern.match(reply.value("msg").toString());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

/// A code of six digits that is surely not the one given.
QString otherCode(const QString &code)
{
    QString other = code;
    other[0] = code.at(0) == '1' ? '2' : '1';
    return other;
}

/// Everything a raw connection heard until the server closed it or the time ran out.
struct Heard
{
    QByteArray bytes;
    bool closed = false;
};

/// Waits on the socket until the server closes it; while waiting, writes one more byte of the trickle every
/// tenth of a second when one is given.
Heard listen(QTcpSocket &socket, int ms, const QByteArray &trickle = QByteArray())
{
    Heard heard;
    QDeadlineTimer deadline(ms);
    int sent = 0;
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        if (!trickle.isEmpty())
            socket.write(trickle.mid(sent++ % trickle.size(), 1));
        socket.waitForReadyRead(100);
        heard.bytes += socket.readAll();
    }
    heard.bytes += socket.readAll();
    heard.closed = socket.state() != QAbstractSocket::ConnectedState;
    return heard;
}

} // namespace

class TestWebServiceGuards : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_manager;

    QJsonObject wait(QNetworkReply *reply)
    {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (!reply->isFinished())
            reply->abort();
        const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return json;
    }

    QJsonObject post(const QString &url, const Items &items)
    {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return wait(m_manager.post(request, formOf(items)));
    }

    QJsonObject api(WebService &service, const QString &path, const Items &items)
    {
        return post(service.apiBase() + path, items);
    }

    QJsonObject passwordLogin(WebService &service, const QString &phone, const QString &password)
    {
        return api(service, "/api/user/phoneLogin",
                   {{"phone", phone}, {"password", md5Hex(password)}, {"appVer", "1.0"}, {"device", "pc"}});
    }

    /// A new code for the phone as the service sent it; empty when it sent none.
    QString codeFor(WebService &service, const QString &phone)
    {
        if (api(service, "/api/login/smsCode", {{"phone", phone}, {"zone", "86"}}).value("status").toInt() != 1)
            return QString();
        return service.smsCode(phone);
    }

    /// One try of a secret through the route: the right one or a wrong one. The code routes ask for a new code
    /// before every fourth wrong try, so that no code is ever dropped for its misses: only the misses of the phone
    /// count.
    QJsonObject trySecret(WebService &service, const QString &route, const QString &phone, bool right)
    {
        if (route == "password")
            return passwordLogin(service, phone, right ? "right" : "wrong");
        ++m_tries;
        if (m_code.isEmpty() || m_tries % 4 == 0)
            m_code = codeFor(service, phone);
        if (m_code.isEmpty())
            return QJsonObject{{"msg", "no code"}};
        const QString code = right ? m_code : otherCode(m_code);
        if (route == "code")
            return api(service, "/api/login/checkCodeAndLogin", {{"phone", phone}, {"code", code}, {"zone", "86"}});
        const QString path = route == "register" ? "/api/login/checkCodeAndRegistWithPwd" : "/api/login/resetPassword";
        return api(service, path, {{"zone", "86"}, {"phone", phone}, {"code", code}, {"password", md5Hex("new")}});
    }

    static bool accepted(const QString &route, const QJsonObject &reply)
    {
        return route == "password" || route == "code" ? reply.contains("user") : reply.value("status").toInt() == 1;
    }

    /// A raw connection to the service, connected.
    static std::unique_ptr<QTcpSocket> connectTo(WebService &service)
    {
        auto socket = std::make_unique<QTcpSocket>();
        const QUrl base(service.base());
        socket->connectToHost("127.0.0.1", quint16(base.port()));
        return socket->waitForConnected(WaitMs) ? std::move(socket) : nullptr;
    }

    int m_tries = 0;
    QString m_code;

private slots:
    void init()
    {
        m_tries = 0;
        m_code.clear();
    }

    void limitsGuessingASecret_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("password login") << "password";
        QTest::newRow("code login") << "code";
        QTest::newRow("registration") << "register";
        QTest::newRow("password reset") << "reset";
    }

    void limitsGuessingASecret()
    {
        QFETCH(QString, route);
        WebService service({}, {},
                           {"--login-phone-failures", "8", "--login-delay", "2", "--sms-interval", "0",
                            "--login-address-failures", "1000"});
        QVERIFY(service.isRunning());
        const QString phone = "13800000001";
        if (route == "password" || route == "reset")
            QVERIFY(service.addAccount(phone, "right"));

        // More wrong tries than one code takes before it is dropped, over several codes.
        for (int i = 0; i < 8; ++i) {
            const QJsonObject reply = trySecret(service, route, phone, false);
            QCOMPARE(reply.value("status").toInt(), 0);
            QCOMPARE(waitSeconds(reply), 0);
        }
        // Now even the right secret is turned away, with the wait the client shows in its message box.
        const QJsonObject refused = trySecret(service, route, phone, true);
        QVERIFY2(!accepted(route, refused), qPrintable(QJsonDocument(refused).toJson()));
        QCOMPARE(refused.value("status").toInt(), 0);
        QVERIFY2(waitSeconds(refused) >= 1 && waitSeconds(refused) <= 2, qPrintable(refused.value("msg").toString()));

        // The wait is a wait: once it is over, the right secret is taken.
        QDeadlineTimer deadline(WaitMs);
        QJsonObject reply = refused;
        while (!accepted(route, reply) && waitSeconds(reply) > 0 && !deadline.hasExpired()) {
            QTest::qWait(200);
            reply = trySecret(service, route, phone, true);
        }
        QVERIFY2(accepted(route, reply), qPrintable(QJsonDocument(reply).toJson()));
    }

    void doublesTheWaitOfEveryFurtherFailure()
    {
        WebService service({}, {}, {"--login-phone-failures", "2", "--login-delay", "2"});
        QVERIFY(service.isRunning());
        const QString phone = "13800000002";
        QVERIFY(service.addAccount(phone, "right"));
        QCOMPARE(waitSeconds(passwordLogin(service, phone, "wrong")), 0);
        QCOMPARE(waitSeconds(passwordLogin(service, phone, "wrong")), 0);
        const int first = waitSeconds(passwordLogin(service, phone, "right"));
        QVERIFY2(first >= 1 && first <= 2, qPrintable(QString::number(first)));

        // Once the wait is over a wrong password is checked again, and it alone brings a wait twice as long.
        QDeadlineTimer deadline(WaitMs);
        QJsonObject reply;
        do {
            QTest::qWait(200);
            reply = passwordLogin(service, phone, "wrong");
        } while (waitSeconds(reply) > 0 && !deadline.hasExpired());
        QCOMPARE(reply.value("msg").toString(), QString::fromUtf8("手机号或密码错误"));
        const int second = waitSeconds(passwordLogin(service, phone, "right"));
        QVERIFY2(second >= 3 && second <= 4, qPrintable(QString::number(second)));
    }

    void limitsGuessingFromOneAddress()
    {
        WebService service({}, {}, {"--login-address-failures", "3", "--login-delay", "60"});
        QVERIFY(service.isRunning());
        QVERIFY(service.addAccount("13800000010", "right"));
        // One wrong try each at three phones, with an account or without, is as many as the address may have.
        for (const char *phone : {"13800000010", "13800000011", "13800000012"})
            QCOMPARE(passwordLogin(service, phone, "wrong").value("status").toInt(), 0);
        QVERIFY(service.addAccount("13800000013", "right"));
        const QJsonObject refused = passwordLogin(service, "13800000013", "right");
        QVERIFY(!refused.contains("user"));
        QCOMPARE(refused.value("msg").toString(), QString::fromUtf8("密码或验证码错误次数过多，请1分钟后再试"));
    }

    void boundsCrashLogsWithoutALogin()
    {
        WebService service({}, {}, {"--crash-quota", "4000"});
        QVERIFY(service.isRunning());
        const QString path = "/api/log/uploadCrashLog";
        const auto log = [](int size) {
            return Items{{"path", "a.dmp"}, {"traceMd5", "abc"}, {"content", QString(size, 'c')}};
        };
        QCOMPARE(api(service, path, log(2000)).value("status").toInt(), 1);
        const QJsonObject over = api(service, path, log(2500));
        QCOMPARE(over.value("status").toInt(), 0);
        QCOMPARE(over.value("msg").toString(), QString::fromUtf8("崩溃日志上传过多，请登录后再试"));
        // What still fits is taken; a short log counts as the row it takes, so that a flood of empty ones ends too.
        QCOMPARE(api(service, path, log(0)).value("status").toInt(), 1);
        QCOMPARE(api(service, path, log(0)).value("status").toInt(), 0);
        // A signed-in account is not held to the quota.
        QVERIFY(service.addAccount("13800000020", "right"));
        const QJsonObject user = passwordLogin(service, "13800000020", "right").value("user").toObject();
        QVERIFY(!user.isEmpty());
        QCOMPARE(api(service, path, log(4000) + loginItems(user)).value("status").toInt(), 1);
    }

    void cutsOffAHeadThatTakesTooLong()
    {
        WebService service({}, {}, {"--head-timeout", "1000"});
        QVERIFY(service.isRunning());
        const auto socket = connectTo(service);
        QVERIFY(socket);
        socket->write("GET /index.php/api/update/checkUpdate HTTP/1.1\r\nX-Slow: ");
        // A byte every tenth of a second keeps the connection from ever being quiet.
        const Heard heard = listen(*socket, 8000, "abcdefgh");
        QVERIFY2(heard.closed, heard.bytes.constData());
        QVERIFY2(heard.bytes.startsWith("HTTP/1.1 408 "), heard.bytes.constData());
    }

    void refusesConnectionsBeyondThoseOfOneAddress()
    {
        WebService service({}, {}, {"--connections-per-address", "3"});
        QVERIFY(service.isRunning());
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(connectTo(service));
            QVERIFY(held.back());
        }
        const auto refused = connectTo(service);
        QVERIFY(refused);
        const Heard heard = listen(*refused, WaitMs);
        QVERIFY2(heard.closed, heard.bytes.constData());
        QVERIFY2(heard.bytes.startsWith("HTTP/1.1 503 "), heard.bytes.constData());

        // A connection that ends makes room for the next.
        held.front()->abort();
        QDeadlineTimer deadline(WaitMs);
        Heard answered;
        do {
            QTest::qWait(100);
            const auto next = connectTo(service);
            QVERIFY(next);
            next->write("GET /index.php/api/update/checkUpdate HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            answered = listen(*next, WaitMs);
        } while (!answered.bytes.startsWith("HTTP/1.1 200 ") && !deadline.hasExpired());
        QVERIFY2(answered.bytes.startsWith("HTTP/1.1 200 "), answered.bytes.constData());
    }

    void answersAHeadWithBareLineFeeds_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("body");
        const QByteArray get = "GET /index.php/api/update/checkUpdate?version_code=3 HTTP/1.1";
        QTest::newRow("every line") << get + "\nHost: 127.0.0.1\n\n" << QByteArray("\"update_ver_code\":3");
        QTest::newRow("the empty line") << get + "\r\nHost: 127.0.0.1\r\n\n" << QByteArray("\"update_ver_code\":3");
        QTest::newRow("the last header") << get + "\r\nHost: 127.0.0.1\n\r\n" << QByteArray("\"update_ver_code\":3");
        QTest::newRow("a body after it")
            << QByteArray("POST /index.php/api/log/uploadCrashLog HTTP/1.1\nContent-Length: 27\n\n"
                          "path=a&traceMd5=b&content=c")
            << QByteArray("\"status\":1");
    }

    void answersAHeadWithBareLineFeeds()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, body);
        WebService service;
        QVERIFY(service.isRunning());
        const auto socket = connectTo(service);
        QVERIFY(socket);
        socket->write(request);
        const Heard heard = listen(*socket, 5000);
        QVERIFY2(heard.bytes.startsWith("HTTP/1.1 200 "), heard.bytes.constData());
        QVERIFY2(heard.bytes.contains(body), heard.bytes.constData());
    }

    void answersAPagePastTheEndEmpty_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("pageNo");
        QTest::addColumn<bool>("empty");
        for (const QString list : {"faction search", "room search", "joined rooms"}) {
            QTest::addRow("%s, page 1", qPrintable(list)) << list << "1" << false;
            QTest::addRow("%s, page 2^32 + 1", qPrintable(list)) << list << "4294967297" << true;
            QTest::addRow("%s, page 2^31", qPrintable(list)) << list << "2147483648" << true;
            QTest::addRow("%s, past every number", qPrintable(list)) << list << "99999999999999999999" << true;
        }
    }

    void answersAPagePastTheEndEmpty()
    {
        QFETCH(QString, list);
        QFETCH(QString, pageNo);
        QFETCH(bool, empty);
        WebService service;
        QVERIFY(service.isRunning());
        QVERIFY(service.addAccount("13800000030", "right"));
        const QJsonObject user = passwordLogin(service, "13800000030", "right").value("user").toObject();
        QVERIFY(!user.isEmpty());
        const QString userId = QString::number(user.value("id").toInt());
        const QJsonObject created = post(service.base() + "/room/create",
                                         Items{{"userId", userId}, {"name", "Room"}, {"userLimit", "4"}, {"pwd", ""},
                                               {"type", "1"}, {"allowWatch", "1"}, {"paintVersion", "1"}}
                                             + loginItems(user));
        QCOMPARE(created.value("status").toInt(), 0);

        QJsonObject reply;
        if (list == "faction search") {
            reply = api(service, "/api/faction/search", Items{{"keyword", ""}, {"pageNo", pageNo}} + loginItems(user));
            QCOMPARE(reply.value("status").toInt(), 1);
        } else {
            const QString path = list == "room search" ? "/room/search" : "/room/joinedRoom/list";
            reply = post(service.base() + path,
                         Items{{"userId", userId}, {"keyword", ""}, {"type", "0"}, {"status", "0"},
                               {"pageNo", pageNo}, {"pageSize", "10"}}
                             + loginItems(user));
            QCOMPARE(reply.value("status").toInt(), 0);
        }
        QVERIFY2(reply.value("data").isArray(), qPrintable(QJsonDocument(reply).toJson()));
        QCOMPARE(reply.value("data").toArray().isEmpty(), empty);
    }
};

MORVATELLE_TEST_MAIN(TestWebServiceGuards)
#include "tst_webserviceguards.moc"
