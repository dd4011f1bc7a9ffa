/*
 * Checks the test web service itself, since the account tests rely on its answers. Most tests
 * start a service of their own, send it plain form requests through post, postRaw or get, and
 * compare the JSON reply with its status and message. wait turns a network reply into a plain
 * Answer, codeFor and passwordLogin cover the usual first steps, and loginItems takes from a login
 * reply what later requests must carry. The service's journal shows what arrived. Two tests also
 * let the program's own client talk to it, once over plain HTTP and once over TLS.
 */
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "tests/net/ReplyTesting.h"
#include "tests/support/ServiceForm.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

using replyTesting::hear;
using replyTesting::Heard;

namespace {

using serviceForm::formOf;
using serviceForm::Items;
using serviceForm::loginItems;
using serviceForm::md5Hex;

// A copy of what a reply held, so that it can be used after the reply is gone. The fields are
// filled by wait.
struct Answer
{
    // False means that the time ran out, not that the service answered with an error.
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when no HTTP status came, as with a dropped connection.
    int http = 0;
    QByteArray type;
    QByteArray body;
    QJsonObject json;
};

} // namespace

class TestWebService : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_manager;

    Answer wait(QNetworkReply *reply)
    {
        // A local event loop runs until the reply finishes or 20 seconds have passed. Both
        // connections are made to the loop, so they end with it, and a late timer does no harm.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        // A finished reply doesn't send its signal again, so entering the loop would waste the
        // full 20 seconds.
        if (!reply->isFinished())
            loop.exec();
        Answer answer;
        // Noted before abort, because an aborted reply counts as finished as well.
        answer.finished = reply->isFinished();
        if (!answer.finished)
            reply->abort();
        answer.error = reply->error();
        answer.http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        answer.body = reply->readAll();
        // Empty when the body isn't JSON or is an array. Tests that care about the difference
        // parse the body themselves.
        answer.json = QJsonDocument::fromJson(answer.body).object();
        // Everything has been copied by now. The caller must not use the reply after this.
        reply->deleteLater();
        return answer;
    }

    Answer post(WebService &service, const QString &path, const Items &items)
    {
        return postRaw(QUrl(service.apiBase() + path), formOf(items));
    }

    // Takes a ready-made body, so a test can send bytes that formOf would never produce.
    Answer postRaw(const QUrl &url, const QByteArray &body)
    {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return wait(m_manager.post(request, body));
    }

    Answer get(WebService &service, const QString &path, const Items &items)
    {
        QUrl url(service.apiBase() + path);
        // The items are percent-encoded by formOf already, so plain Latin-1 is enough for any
        // text.
        url.setQuery(QString::fromLatin1(formOf(items)));
        return wait(m_manager.get(QNetworkRequest(url)));
    }

    /// Asks for a code for the phone and returns it as the service sent it.
    QString codeFor(WebService &service, const QString &phone)
    {
        // Uses up the code of this minute for the phone. A second call for the same number within
        // the minute gives an empty string.
        const Answer answer = post(service, "/api/login/smsCode", {{"phone", phone}, {"zone", "86"}});
        if (answer.json.value("status").toInt() != 1)
            return QString();
        return service.smsCode(phone);
    }

    // Sends the MD5 of the password in hex, as the service expects, and returns the whole reply.
    // The account lies under "user" and is missing after a refusal.
    QJsonObject passwordLogin(WebService &service, const QString &phone, const QString &password)
    {
        return post(service, "/api/user/phoneLogin",
                    {{"phone", phone}, {"password", md5Hex(password)}, {"appVer", "1.0"}, {"device", "pc"}})
            .json;
    }

private slots:
    void registersAndLogsInWithThePassword()
    {
        WebService service;
        QVERIFY(service.isRunning());
        const QString phone = "13912345678";
        const QString code = codeFor(service, phone);
        QVERIFY(QRegularExpression("^[0-9]{6}$").match(code).hasMatch());

        // The next code up, kept within six digits: 012345 gives 012346, and 999999 wraps round to
        // 000000. The padding matters because a number loses its leading zeros.
        const QString wrongCode = QString::number((code.toInt() + 1) % 1000000).rightJustified(6, '0');
        Answer answer = post(service, "/api/login/checkCodeAndRegistWithPwd",
                             {{"zone", "86"}, {"phone", phone}, {"code", wrongCode}, {"password", md5Hex("secret1")}});
        QCOMPARE(answer.json.value("status").toInt(), 0);
        QCOMPARE(answer.json.value("msg").toString(), QString("验证码错误"));
        // The same code still works after the wrong attempt: a failed check doesn't use it up.
        answer = post(service, "/api/login/checkCodeAndRegistWithPwd",
                      {{"zone", "86"}, {"phone", phone}, {"code", code}, {"password", md5Hex("secret1")}});
        QCOMPARE(answer.http, 200);
        QVERIFY(answer.type.startsWith("application/json"));
        QCOMPARE(answer.json.value("status").toInt(), 1);
        // The code is spent by now, yet the reply speaks of the registered number. So the account
        // is looked up before the code, and this case has a status of its own, 14 instead of 0.
        answer = post(service, "/api/login/checkCodeAndRegistWithPwd",
                      {{"zone", "86"}, {"phone", phone}, {"code", code}, {"password", md5Hex("secret1")}});
        QCOMPARE(answer.json.value("status").toInt(), 14);
        QCOMPARE(answer.json.value("msg").toString(), QString("该手机号已注册"));

        QJsonObject reply = passwordLogin(service, phone, "secret2");
        QCOMPARE(reply.value("status").toInt(), 0);
        QCOMPARE(reply.value("msg").toString(), QString("手机号或密码错误"));
        QVERIFY(!reply.contains("user"));

        reply = passwordLogin(service, phone, "secret1");
        QCOMPARE(reply.value("status").toInt(), 1);
        const QJsonObject user = reply.value("user").toObject();
        QVERIFY(user.value("id").toInt() >= 1);
        QCOMPARE(user.value("nick").toString(), QString("用户5678"));
        QCOMPARE(user.value("phone").toString(), phone);
        QVERIFY(user.value("avatar").isString());
        const QJsonObject tokenInfo = user.value("tokeninfo").toObject();
        const QString token = tokenInfo.value("token").toString();
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(token).hasMatch());
        QCOMPARE(tokenInfo.value("device").toString(), QString("pc"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Ten minutes of tolerance keep a slow machine from failing the test. The detour through a
        // variant accepts the time as a number or as a string.
        QVERIFY(qAbs(tokenInfo.value("time").toVariant().toLongLong() - now) < 600);
        // The text has no time zone, so it is read as local time.
        const QDateTime overtime = QDateTime::fromString(tokenInfo.value("overtime").toString(), "yyyy-MM-dd hh:mm:ss");
        QVERIFY(overtime.isValid());
        // A login lasts 30 days, that is 30 * 24 * 3600 = 2592000 seconds from now.
        QVERIFY(qAbs(overtime.toSecsSinceEpoch() - (now + 30 * 24 * 3600)) < 600);

        const QString id = QString::number(user.value("id").toInt());
        answer = post(service, "/api/user/getPerson",
                      Items{{"userId", id}, {"visitorId", id}, {"needLoginType", "1"}} + loginItems(user));
        QCOMPARE(answer.json.value("status").toInt(), 1);
        QCOMPARE(answer.json.value("id").toInt(), user.value("id").toInt());
        QCOMPARE(answer.json.value("nick").toString(), QString("用户5678"));
        QVERIFY(answer.json.value("avatar").isString());

        answer = get(service, "/api/wallet/getUserBalance", Items{{"userId", id}} + loginItems(user));
        QCOMPARE(answer.json.value("status").toInt(), 1);
        QCOMPARE(answer.json.value("wallet").toObject().value("isPhoneSeted"), QJsonValue(true));

        // The journal names every item in order, and never a secret.
        const QList<WebService::Request> requests = service.requests();
        // One code request, three registrations, two logins, the person and the balance make 8.
        // Index 5 is therefore the successful login and index 7 the balance.
        QCOMPARE(requests.size(), 8);
        QCOMPARE(requests.at(5).path, QString("/index.php/api/user/phoneLogin"));
        QCOMPARE(requests.at(5).keys(), QStringList({"phone", "password", "appVer", "device"}));
        QCOMPARE(requests.at(5).value("password"), QString("***"));
        QCOMPARE(requests.at(7).method, QString("GET"));
        QCOMPARE(requests.at(7).value("token"), QString("***"));
        const QString log = service.log();
        QVERIFY(!log.contains(token));
        QVERIFY(!log.contains(md5Hex("secret1")));
        // The code of the text message is written out in the log, unlike passwords and tokens.
        QVERIFY(log.contains(QString("sms 86 %1 %2").arg(phone, code)));
    }

    void logsInWithACodeAndResetsThePassword()
    {
        WebService service;
        QVERIFY(service.isRunning());
        const QString phone = "15000001111";
        const QString code = codeFor(service, phone);
        QVERIFY(!code.isEmpty());
        // Nobody registered this number: a login with a valid code creates the account, with a
        // nickname made from the last four digits.
        QJsonObject reply =
            post(service, "/api/login/checkCodeAndLogin",
                 {{"phone", phone}, {"code", code}, {"zone", "86"}, {"appVer", "1.0"}, {"device", "pc"}})
                .json;
        QCOMPARE(reply.value("status").toInt(), 1);
        const QJsonObject user = reply.value("user").toObject();
        QCOMPARE(user.value("nick").toString(), QString("用户1111"));
        QVERIFY(!user.value("tokeninfo").toObject().value("token").toString().isEmpty());
        // A code opens the door once.
        reply = post(service, "/api/login/checkCodeAndLogin", {{"phone", phone}, {"code", code}, {"zone", "86"}}).json;
        QCOMPARE(reply.value("msg").toString(), QString("验证码错误"));
        QVERIFY(!reply.contains("user"));
        // The account made by the code has no password yet.
        QCOMPARE(passwordLogin(service, phone, "").value("status").toInt(), 0);

        // No code was ever requested for this number, but the reply complains about the missing
        // account, so that is checked before the code.
        reply = post(service, "/api/login/resetPassword",
                     {{"zone", "86"}, {"phone", "15000002222"}, {"code", "123456"}, {"password", md5Hex("new-pass")}})
                    .json;
        QCOMPARE(reply.value("msg").toString(), QString("该手机号未注册"));

        const QString other = "15000003333";
        QVERIFY(service.addAccount(other, "old-pass"));
        // A second account for the same phone is refused and changes nothing: the login below
        // still works with the first password.
        QVERIFY(!service.addAccount(other, "again"));
        QCOMPARE(passwordLogin(service, other, "old-pass").value("status").toInt(), 1);
        const QString resetCode = codeFor(service, other);
        QVERIFY(!resetCode.isEmpty());
        // A wrong code leaves both the password and the real code untouched, so the next request
        // can still use the latter.
        reply = post(service, "/api/login/resetPassword",
                     {{"zone", "86"}, {"phone", other}, {"code", "x"}, {"password", md5Hex("new-pass")}})
                    .json;
        QCOMPARE(reply.value("msg").toString(), QString("验证码错误"));
        reply = post(service, "/api/login/resetPassword",
                     {{"zone", "86"}, {"phone", other}, {"code", resetCode}, {"password", md5Hex("new-pass")}})
                    .json;
        QCOMPARE(reply.value("status").toInt(), 1);
        // Both directions matter: the old password must stop working as the new one starts to.
        QCOMPARE(passwordLogin(service, other, "old-pass").value("status").toInt(), 0);
        QCOMPARE(passwordLogin(service, other, "new-pass").value("status").toInt(), 1);
    }

    void refusesAStaleLogin()
    {
        WebService service;
        QVERIFY(service.isRunning());
        const QString phone = "17700007777";
        QVERIFY(service.addAccount(phone, "pass-word"));
        const QJsonObject user = passwordLogin(service, phone, "pass-word").value("user").toObject();
        // Holds the user id at index 0 and the token at index 1; the requests below rely on that
        // order.
        const Items live = loginItems(user);
        const QString id = live.at(0).second;
        // Compared as a whole object, so each refusal must have exactly this status, message and
        // empty data.
        const QJsonObject stale{{"status", 50}, {"msg", "登录已过期，请重新登录"}, {"data", QJsonObject()}};

        QCOMPARE(get(service, "/api/wallet/getUserBalance", Items{{"userId", id}} + live).json.value("status"),
                 QJsonValue(1));
        // Three ways to have no valid login: no login items at all, a token the service never gave
        // out, and below a real token sent with another user's id.
        QCOMPARE(get(service, "/api/wallet/getUserBalance", {{"userId", id}}).json, stale);
        QCOMPARE(get(service, "/api/wallet/getUserBalance",
                     {{"userId", id}, {"cur_user_id", id}, {"token", QString(32, 'a')}})
                     .json,
                 stale);
        QCOMPARE(get(service, "/api/sts/getAccessId", {{"userId", id}, {"cur_user_id", "999"}, live.at(1)}).json,
                 stale);
        const QJsonObject access = get(service, "/api/sts/getAccessId", Items{{"userId", id}} + live).json;
        QCOMPARE(access.value("status").toInt(), 1);
        for (const char *member : {"AccessKeyId", "AccessKeySecret", "SecurityToken", "Expiration"})
            QVERIFY(!access.value("data").toObject().value(member).toString().isEmpty());

        // From here on the items that worked above are refused, although not a character of them
        // has changed.
        QVERIFY(service.command("expire " + phone));
        QCOMPARE(get(service, "/api/wallet/getUserBalance", Items{{"userId", id}} + live).json, stale);
        QCOMPARE(post(service, "/api/user/getPerson", Items{{"userId", id}} + live).json, stale);
        // What needs no login still answers a stale one.
        QCOMPARE(get(service, "/api/dictionary/all", Items{{"userId", id}} + live).json.value("status"), QJsonValue(1));
        // A new login works again.
        const QJsonObject again = passwordLogin(service, phone, "pass-word").value("user").toObject();
        QCOMPARE(
            get(service, "/api/wallet/getUserBalance", Items{{"userId", id}} + loginItems(again)).json.value("status"),
            QJsonValue(1));
    }

    // The first two modes show up as network or HTTP errors. The others arrive as ordinary replies
    // with status 200.
    void answersWithTheOrderedFault_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("drop") << "drop";
        QTest::newRow("500") << "500";
        QTest::newRow("nonjson") << "nonjson";
        QTest::newRow("empty") << "empty";
        QTest::newRow("wrongshape") << "wrongshape";
        QTest::newRow("huge") << "huge";
        QTest::newRow("stale") << "stale";
    }

    void answersWithTheOrderedFault()
    {
        QFETCH(QString, mode);
        WebService service;
        QVERIFY(service.isRunning());
        // The count of 2 makes the fault last for two requests. The loop uses them up, and the
        // request after it must get a normal answer.
        QVERIFY(service.fault(mode, 2));
        for (int i = 0; i < 2; ++i) {
            const Answer answer = get(service, "/api/dictionary/all", {{"userId", "0"}});
            QVERIFY(answer.finished);
            const QJsonDocument document = QJsonDocument::fromJson(answer.body);
            if (mode == "drop") {
                QCOMPARE(answer.error, QNetworkReply::RemoteHostClosedError);
                QVERIFY(!document.isObject());
            } else if (mode == "500") {
                // An error status with a proper JSON object as its body: a client that looks at
                // the body alone would miss it.
                QCOMPARE(answer.http, 500);
                QVERIFY(answer.error != QNetworkReply::NoError);
                QVERIFY(document.isObject());
            } else {
                // Nothing on the HTTP level gives these modes away, so the body is examined below.
                QCOMPARE(answer.error, QNetworkReply::NoError);
                QCOMPARE(answer.http, 200);
            }
            if (mode == "nonjson") {
                QVERIFY(!answer.body.isEmpty());
                QVERIFY(document.isNull());
            } else if (mode == "empty") {
                QVERIFY(answer.body.isEmpty());
            } else if (mode == "wrongshape") {
                QVERIFY(document.isArray());
            } else if (mode == "huge") {
                // The text alone has 40 * 1024 * 1024 = 41943040 characters.
                QCOMPARE(document.object().value("data").toString().size(), 40 * 1024 * 1024);
            } else if (mode == "stale") {
                QCOMPARE(document.object().value("status").toInt(), 50);
            }
        }
        // The fault is spent; the journal saw every request.
        const Answer after = get(service, "/api/dictionary/all", {{"userId", "0"}});
        QCOMPARE(after.json.value("status").toInt(), 1);
        // The two faulty requests and the normal one.
        QCOMPARE(service.requests().size(), 3);
        // An unknown mode is turned down, so a mistyped one can't pass for a fault that had no
        // effect.
        QVERIFY(!service.command("fault nothing"));
    }

    void sendsOneCodeAMinute()
    {
        WebService service;
        QVERIFY(service.isRunning());
        QVERIFY(!codeFor(service, "18800001234").isEmpty());
        const QJsonObject again = post(service, "/api/login/smsCode", {{"phone", "18800001234"}, {"zone", "86"}}).json;
        QCOMPARE(again.value("status").toInt(), 0);
        QCOMPARE(again.value("msg").toString(), QString("请求过于频繁，请稍后再试"));
        // The limit is counted per phone: another number gets its code within the same minute.
        QVERIFY(!codeFor(service, "18800004321").isEmpty());
        // One digit short, a wrong first digit, a letter in the last place, and nothing at all.
        for (const QString &phone : QStringList{"1880000123", "28800001234", "1880000123x", ""}) {
            const QJsonObject wrong = post(service, "/api/login/smsCode", {{"phone", phone}, {"zone", "86"}}).json;
            QCOMPARE(wrong.value("msg").toString(), QString("手机号码格式不正确"));
        }
        // Two codes were sent, so refused requests leave no such line. The line break in the
        // pattern keeps it to the start of a line and away from other mentions of sms.
        QCOMPARE(service.log().count("\nsms "), 2);
    }

    void readsFormItemsInOrder()
    {
        WebService service;
        QVERIFY(service.isRunning());
        // Query and body are read as one list, the query first. In the body "a+b%26c" becomes "a
        // b&c", "%2B" a plus sign, and the lone "%" at the end stays as it is.
        const Answer answer = postRaw(QUrl(service.apiBase() + "/api/faq/nothing?q=1&r=%E4%B8%AD"),
                                      "a+b%26c=%E4%B8%AD+%2B&bare&empty=&%3D=x%3Dy%");
        QCOMPARE(answer.http, 404);
        QCOMPARE(answer.json.value("msg").toString(), QString("未知的请求"));
        // Even a request for an unknown path is written to the journal.
        const WebService::Request request = service.requests().value(0);
        QCOMPARE(request.method, QString("POST"));
        QCOMPARE(request.path, QString("/index.php/api/faq/nothing"));
        const Items expected{{"q", "1"},          {"r", "中"},   {"a b&c", "中 +"},
                             {"bare", QString()}, {"empty", ""}, {"=", "x=y%"}};
        QCOMPARE(request.items, expected);
        // A null and an empty string compare as equal, so the list above can't tell "bare" from
        // "empty=". This line does, for the item at index 4.
        QVERIFY(!request.items.at(4).second.isNull());
    }

    void refusesABodyOverTheLimit()
    {
        WebService service;
        QVERIFY(service.isRunning());
        const QUrl url(service.apiBase() + "/api/log/uploadCrashLog");
        const QByteArray head = "path=a&traceMd5=b&content=";
        // The limit covers the whole body: 26 bytes of head and 8388582 of content make exactly
        // 8388608, which is still accepted.
        const Answer fits = postRaw(url, head + QByteArray(8 * 1024 * 1024 - head.size(), 'c'));
        QCOMPARE(fits.json.value("status").toInt(), 1);
        // One byte more is refused with 413.
        const Answer over = postRaw(url, head + QByteArray(8 * 1024 * 1024 - head.size() + 1, 'c'));
        QVERIFY(over.finished);
        QCOMPARE(over.http, 413);
        // The refused request isn't journalled, so just the first one counts.
        QCOMPARE(service.requests().size(), 1);
    }

    void answersTheOtherEndpoints_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("http");
        QTest::addColumn<int>("status");
        // Rows with 404 leave this null, as their reply is compared as a whole and has no data.
        QTest::addColumn<QJsonValue>("data");
        const QJsonValue list = QJsonArray();
        QTest::newRow("drafts") << "/index.php/api/draft/getDraft" << 200 << 1 << list;
        QTest::newRow("room search") << "/room/search" << 200 << 0 << list;
        QTest::newRow("room control of no request")
            << "/room/12/control/deal/3" << 200 << 1 << QJsonValue(QJsonObject());
        QTest::newRow("room, no such") << "/room/12/paint" << 404 << 0 << QJsonValue();
        // The same path as in the first row but without "/index.php", which the service insists on
        // for its API. Room paths go without it.
        QTest::newRow("api without its file") << "/api/draft/getDraft" << 404 << 0 << QJsonValue();
        QTest::newRow("no such") << "/index.php/api/draft/nothing" << 404 << 0 << QJsonValue();
    }

    void answersTheOtherEndpoints()
    {
        QFETCH(QString, path);
        QFETCH(int, http);
        QFETCH(int, status);
        QFETCH(QJsonValue, data);
        WebService service;
        QVERIFY(service.isRunning());
        QVERIFY(service.addAccount("13300003333", "password"));
        const Items login = loginItems(passwordLogin(service, "13300003333", "password").value("user").toObject());
        // Built on base() and not on apiBase(), because the rows bring the complete path with
        // them.
        QUrl url(service.base() + path);
        // All rows carry a valid login, so that no answer is the refusal of a stale one.
        url.setQuery(QString::fromLatin1(formOf(Items{{"userId", login.at(0).second}} + login)));
        const Answer answer = wait(m_manager.get(QNetworkRequest(url)));
        QCOMPARE(answer.http, http);
        if (http == 404) {
            QCOMPARE(answer.json, QJsonObject({{"status", 0}, {"msg", "未知的请求"}}));
        } else {
            QCOMPARE(answer.json.value("status"), QJsonValue(status));
            QCOMPARE(answer.json.value("data"), data);
        }
    }

    // The inner block ends the first service before the second one starts with other arguments.
    void offersTheUpdateOfItsCommandLine()
    {
        {
            WebService service;
            QVERIFY(service.isRunning());
            const QJsonObject none = get(service, "/api/update/checkUpdate", {{"version_code", "42"}}).json;
            QCOMPARE(none.value("status").toInt(), 1);
            // With nothing to offer, the service gives back the version it was asked about, so the
            // caller finds nothing newer.
            QCOMPARE(none.value("update_ver_code").toInt(), 42);
        }
        // The two empty arguments stand in the places of certificate and key, so this service
        // speaks plain HTTP. Its offer, 57, is above the 42 asked with.
        WebService service({}, {},
                           {"--update-version-code", "57", "--update-version-name", "2.1.0", "--update-url",
                            "http://127.0.0.1:1/setup.exe", "--update-md5", md5Hex("setup")});
        QVERIFY(service.isRunning());
        const QJsonObject offer = get(service, "/api/update/checkUpdate", {{"version_code", "42"}}).json;
        QCOMPARE(offer.value("update_ver_code").toInt(), 57);
        QCOMPARE(offer.value("update_ver_name").toString(), QString("2.1.0"));
        QCOMPARE(offer.value("update_url").toString(), QString("http://127.0.0.1:1/setup.exe"));
        QCOMPARE(offer.value("update_md5").toString(), md5Hex("setup"));
        QVERIFY(offer.value("update_desc").isString());
    }

    void endsWithItsInput()
    {
        QTemporaryDir folder;
        // Declared after the folder and so destroyed before it: the process is gone when its
        // database folder is removed.
        QProcess process;
        // Started by hand rather than through WebService, since the test is about how the process
        // ends. Port 0 lets the system pick a free one.
        process.start(QCoreApplication::applicationDirPath() + "/morvatelle-webservice",
                      {"--port", "0", "--room-port", "0", "--db", folder.filePath("service.sqlite")});
        // The first line of output tells that the service is listening. Closing its input earlier
        // would test the start and not the end.
        QVERIFY(process.waitForReadyRead(10000));
        QVERIFY(process.readLine().startsWith("listening http://127.0.0.1:"));
        // The end of its standard input is the sign to stop, so a service doesn't outlive the test
        // program that started it.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QFile::exists(folder.filePath("service.sqlite")));
    }

    void holdsRepliesUntilReleased()
    {
        WebService service;
        QVERIFY(service.isRunning());
        // Two replies are held back, one for each request below. The third request, near the end,
        // is answered at once.
        QVERIFY(service.fault("hold", 2));
        QUrl url(service.apiBase() + "/api/dictionary/all");
        QNetworkReply *gone = m_manager.get(QNetworkRequest(url));
        QNetworkReply *waiting = m_manager.get(QNetworkRequest(url));
        // Requests are journalled on arrival, before their reply. Waiting for that instead of for
        // a fixed time makes sure that both are really being held.
        QVERIFY(service.waitForRequests(2));
        QVERIFY(!gone->isFinished());
        QVERIFY(!waiting->isFinished());
        // One client leaves while its reply is held. The release must get past the closed
        // connection and still answer the other one.
        gone->abort();
        gone->deleteLater();
        QVERIFY(service.command("release"));
        const Answer answer = wait(waiting);
        QVERIFY(answer.finished);
        QCOMPARE(answer.json.value("status").toInt(), 1);
        QCOMPARE(get(service, "/api/dictionary/all", {}).json.value("status").toInt(), 1);
        QCOMPARE(service.requests().size(), 3);
    }

    void servesTheProgramsClient()
    {
        WebService service;
        QVERIFY(service.isRunning());
        // Points the program's settings at this service, so it comes before the client is made.
        service.useForSettings();
        QObject owner;
        QyxApi *api = apiFor(&owner);
        const QString phone = "13600009999";

        Heard sent;
        // The address of a Heard travels along as context, and hear writes the reply into it. It
        // has to live until the reply has come.
        api->requestSmsCode("86", phone, hear, false, &sent);
        QTRY_COMPARE(sent.calls, 1);
        QCOMPARE(sent.reply.value("status").toInt(), 1);
        Heard login;
        api->smsLogin(phone, service.smsCode(phone), hear, false, &login);
        QTRY_COMPARE(login.calls, 1);
        QVERIFY(login.ok);
        // The client hands over the account itself, while the raw reply of the service has it
        // under "user".
        QCOMPARE(login.reply.value("phone").toString(), phone);
        setting::User &user = appSetting()->user;
        // The login call stores nothing here, so the test does. The requests that follow take id
        // and token from the settings.
        user.id = login.reply.value("id").toInt();
        user.token = login.reply.value("tokeninfo").toObject().value("token").toString();

        Heard person;
        api->getPerson(hear, false, &person);
        QTRY_COMPARE(person.calls, 1);
        QCOMPARE(person.reply.value("id").toInt(), user.id);
        // The client's form reaches the service item for item, "+", "&" and all.
        Heard feedback;
        // Has a space, the special characters of a form and text beyond ASCII. A mistake in
        // encoding would split the item or change its value.
        const QString text = "a b+c&d=e%f 中文";
        api->feedback(2, text, {}, phone, hear, false, &feedback);
        QTRY_COMPARE(feedback.calls, 1);
        QCOMPARE(feedback.reply.value("status").toInt(), 1);
        QCOMPARE(service.requests().last().value("desc"), text);
        QCOMPARE(service.requests().last().value("channel"), QString("Morva.dev"));

        QVERIFY(service.command("expire " + phone));
        QSignalSpy invalid(&user, &setting::User::tokenInvalid);
        Heard wallet;
        api->getUserBalance(hear, false, &wallet);
        QTRY_COMPARE(invalid.count(), 1);
        // A stale login isn't reported to the caller: tokenInvalid is sent in place of the
        // callback, and the stored login is cleared.
        QCOMPARE(wallet.calls, 0);
        QVERIFY(user.token.isEmpty());
        QCOMPARE(user.id, 0);
    }

    void speaksTls()
    {
        QTemporaryDir folder;
        QString certificate;
        QString key;
        // Writes both files into the temporary folder and returns their paths, so the folder must
        // outlive the service.
        QVERIFY(WebService::makeCertificate(folder.path(), &certificate, &key));
        WebService service(certificate, key);
        QVERIFY(service.isRunning());
        QVERIFY(service.base().startsWith("https://127.0.0.1:"));
        QNetworkRequest request(QUrl(service.apiBase() + "/api/dictionary/all"));
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // Replaces the list of trusted authorities with this one certificate, for this request
        // alone. Without it the connection would fail, as no system knows the certificate.
        configuration.setCaCertificates(QSslCertificate::fromPath(certificate));
        request.setSslConfiguration(configuration);
        const Answer answer = wait(m_manager.get(request));
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.json.value("status").toInt(), 1);

        // The program's client, told to trust the certificate, talks to it too.
        service.useForSettings();
        // Set before the client is created. The settings are shared by the whole program, so the
        // path is cleared at the end of the test, when its folder goes away.
        appSetting()->runTime.trustedCertificates = certificate;
        QObject owner;
        Heard dictionary;
        apiFor(&owner)->getDictionary(hear, true, &dictionary);
        QTRY_COMPARE(dictionary.calls, 1);
        // Prints the reply on failure, since a TLS problem would otherwise show as a bare false.
        QVERIFY2(dictionary.ok, qPrintable(QJsonDocument(dictionary.reply).toJson()));
        // One request from the plain manager and one from the client: both got through the
        // encrypted connection.
        QCOMPARE(service.requests().size(), 2);
        appSetting()->runTime.trustedCertificates.clear();
    }
};

MORVATELLE_TEST_MAIN(TestWebService)
#include "tst_webservice.moc"
