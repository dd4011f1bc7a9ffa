/*
 * Drives the network request layer against a small HTTP answerer on the loopback interface, then
 * checks what went over the wire, what the callback heard and which program-wide signals fired. A
 * typical case sets the server's reply, starts a request through a client that belongs to a plain
 * QObject, waits with handled() or allHandled(), and then compares counts and texts. Server and
 * tests share one thread, so the server answers only while the event loop runs, and those waits
 * are what runs it. The cases also share the settings behind appSetting() and the download folder
 * on disk: the account is signed out before each case, and cases that need an API base set it
 * themselves.
 */
#include "net/NetRequests.h"
#include "net/QyxApi.h"
#include "services/DeviceId.h"
#include "services/Setting.h"
#include "services/SmallServices.h"
#include "services/Upgrade.h"
#include "tests/net/ReplyTesting.h"
#include "tests/support/ArrivedRequest.h"
#include "tests/support/TestMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

using namespace replyTesting;

namespace {

/// An HTTP answerer on 127.0.0.1 for the request layer's own cases: each request gets the reply set beforehand (or
/// a dropped connection, or none at all while held) and what was asked is kept as it came over the wire.
class CannedServer : public QObject
{
public:
    // One complete request. The target keeps its path and query in encoded form, so a test can
    // check the encoding itself and not just the decoded values.
    struct Asked
    {
        QByteArray method;
        QByteArray target;
        QByteArray body;
    };
    // What happens once a request is complete: Answer writes the stored reply, Drop cuts the
    // connection without a byte, Hold parks the socket until releaseHeld().
    enum class Mode { Answer, Drop, Hold };

    CannedServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the loop takes
            // them until nextPendingConnection() returns null.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // A socket starts as a child of m_server. Under the new parent it lives until the
                // CannedServer goes, so no test has to delete connections.
                socket->setParent(this);
                // TCP may deliver one request in several pieces, so read() can run more than once
                // for the same socket.
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
        // Port 0 lets the system choose a free port, so no fixed number can clash with another
        // program. The signal is connected before listening starts, so the first client is not
        // missed.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    // Reads the chosen port from the listening socket. The address has to be taken while the
    // server still listens, as a closed one reports port 0.
    QString base() const { return QString("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void close() { m_server.close(); }

    // Sets the reply for the requests completed from now on and leaves Drop or Hold. The choice is
    // made when a request is complete, so a connection opened earlier gets the new reply too.
    void answer(int status, const QByteArray &body, bool withLength = true)
    {
        m_mode = Mode::Answer;
        m_status = status;
        m_body = body;
        m_withLength = withLength;
    }
    void drop() { m_mode = Mode::Drop; }
    void hold() { m_mode = Mode::Hold; }

    /// Closes the connections of the held requests without a reply.
    void releaseHeld()
    {
        // The list is emptied before the first abort(), so signals sent by abort() meet an empty
        // list and a second call does nothing.
        for (QTcpSocket *socket : std::exchange(m_held, {}))
            socket->abort();
    }

    // In order of arrival. Dropped and held requests are listed too, and a retry by the client's
    // HTTP layer adds an entry of its own.
    QList<Asked> asked;

private:
    void read(QTcpSocket *socket)
    {
        // A reference into the hash: the pieces gathered so far for this socket, or a new empty
        // text at its first piece. It must not be used after the remove() below.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const std::optional<ArrivedRequest> arrived = arrivedRequest(buffer);
        // Not complete yet: the text stays in the buffer and the next readyRead goes on from
        // there.
        if (!arrived)
            return;
        // Recorded before the mode is looked at, so a test can see that a request arrived even
        // when it gets no reply.
        asked.append({arrived->method(), arrived->target(), arrived->body});
        m_buffers.remove(socket);
        switch (m_mode) {
        case Mode::Drop:
            // abort() closes at once, so the client sees the connection end before any status
            // line.
            socket->abort();
            return;
        case Mode::Hold:
            m_held.append(socket);
            return;
        case Mode::Answer:
            break;
        }
        // The head is written by hand. "Connection: close" tells the client not to reuse the
        // connection, as this server ends it after one reply.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_status) + " Canned\r\nConnection: close\r\n"
                          + "Content-Type: application/json\r\n";
        // Without a length, an HTTP/1.1 body like this one ends where the connection closes. The
        // client then learns the size only as the bytes come in, which the "too long, unannounced"
        // row needs.
        if (m_withLength)
            head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        socket->write(head + "\r\n" + m_body);
        // Unlike abort(), this closes after the queued bytes have been sent, so a body of many
        // megabytes still goes out whole while the event loop runs.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Mode m_mode = Mode::Answer;
    int m_status = 200;
    QByteArray m_body = "{}";
    bool m_withLength = true;
    // Unfinished requests by socket; an entry goes as soon as its request is complete.
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // Sockets waiting without a reply. The list does not own them: they are children of this
    // object.
    QList<QTcpSocket *> m_held;
};

/// Waits until the client has handled the reply and let it go.
bool handled(QNetworkReply *reply)
{
    // QPointer turns null when the reply is deleted, which makes the deletion visible without
    // touching a dead object. A null reply counts as handled at once, so callers compare the
    // callback counts as well.
    QPointer<QNetworkReply> watched(reply);
    // An upper bound of ten seconds, so that a reply nobody deletes fails the case and does not
    // hang the run.
    QDeadlineTimer deadline(10000);
    while (watched && !deadline.hasExpired())
        QTest::qWait(5);
    // The deletion that the handler asked for has run: every signal of the request is out.
    return !watched;
}

/// What a raw download handed its callback.
struct RawAnswer
{
    // Counts over the whole life of the object: a test that passes the same one to two downloads
    // expects 2 after the second.
    int calls = 0;
    bool ok = false;
    QByteArray body;
};

// The callback for getRaw(). It is a plain function, so its results travel through context, which
// must point to a RawAnswer that outlives the request.
void readRaw(bool ok, QNetworkReply *reply, void *context)
{
    auto *raw = static_cast<RawAnswer *>(context);
    ++raw->calls;
    raw->ok = ok;
    // Read inside the callback, because the reply is deleted soon afterwards and its bytes go with
    // it.
    raw->body = reply->readAll();
}

// Fills the shared account directly, without a login request. The avatar is left as it was, and
// init() clears the account again before the next case.
void signIn(int id, const QString &token)
{
    setting::User &user = appSetting()->user;
    user.id = id;
    user.token = token;
    user.phone = "13800000000";
    user.nick = "nick";
}

/// The account as a comparable text.
QString accountText()
{
    const setting::User &user = appSetting()->user;
    // The id goes in first and the four texts together in one arg() call, so a "%1" inside a token
    // or nick would not be taken for a place to fill.
    return QString("%1|%2|%3|%4|%5").arg(user.id).arg(user.token, user.phone, user.nick, user.avatar);
}

/// The items of a query or form text as a form reader takes them: "+" a space, %XX a byte, read as UTF-8.
QList<QPair<QString, QString>> decodeForm(const QByteArray &text)
{
    QList<QPair<QString, QString>> items;
    for (const QByteArray &part : text.split('&')) {
        // The first "=" divides name and value, and later ones belong to the value. For "bare" the
        // index is -1: the whole part is the name and the value is a null QString.
        const int equals = part.indexOf('=');
        // "+" is replaced before the percent decoding, so an encoded plus survives: "a+b%2Bc"
        // becomes "a b%2Bc" and then "a b+c". The other order would turn both into spaces. The
        // bytes are taken by value because replace() changes them.
        auto decode = [](QByteArray bytes) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes.replace('+', ' ')));
        };
        items.append({decode(part.left(equals < 0 ? part.size() : equals)),
                      equals < 0 ? QString() : decode(part.mid(equals + 1))});
    }
    return items;
}

// Each part breaks a different mistake: "&" and "=" would split an item, "+" would turn into a
// space, "#" would start a fragment, "%41" would become "A" if decoded once too often, "%h" is no
// valid escape, and the Chinese text takes several bytes per character.
const QString Awkward = QString::fromUtf8("a b+c&d=e#f%41g%h 中文");

} // namespace

// Qt Test calls the private slots. A slot ending in _data fills the table for the slot of the same
// name, which then runs once per row.
class TestNetBase : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each table row as well, so an account signed in by one row is gone in the next.
    void init() { appSetting()->user.logout(); }

    void checkedBaseKeepsOnlyWhatMayCarryTheAccount_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("checked");
        // Must stay the same text as the fallback passed in the test below, as the last four rows
        // expect it back.
        const QString fallback = "https://fallback.example/index.php";
        QTest::newRow("https kept") << "https://api.example.com/index.php"
                                    << "https://api.example.com/index.php";
        QTest::newRow("https with port kept") << "https://api.example.com:8443"
                                              << "https://api.example.com:8443";
        QTest::newRow("trailing slash dropped") << "https://api.example.com/index.php/"
                                                << "https://api.example.com/index.php";
        QTest::newRow("http to 127.0.0.1 kept") << "http://127.0.0.1:18080/index.php"
                                                << "http://127.0.0.1:18080/index.php";
        QTest::newRow("http to localhost kept") << "http://localhost:18888"
                                                << "http://localhost:18888";
        QTest::newRow("http to ::1 kept") << "http://[::1]:18888"
                                          << "http://[::1]:18888";
        QTest::newRow("http to a remote host raised") << "http://api.example.com/index.php"
                                                      << "https://api.example.com/index.php";
        // Raising changes the scheme alone: port 8888 stays as given.
        QTest::newRow("http to a remote address raised") << "http://10.1.2.3:8888"
                                                         << "https://10.1.2.3:8888";
        // The whole host has to match a loopback name; beginning with "localhost" is not enough to
        // keep plain http.
        QTest::newRow("a loopback name as a subdomain raised") << "http://localhost.example.com"
                                                               << "https://localhost.example.com";
        QTest::newRow("ftp gives the fallback") << "ftp://api.example.com/index.php" << fallback;
        // Parses as a relative path, so there is no host to judge.
        QTest::newRow("no host gives the fallback") << "index.php" << fallback;
        QTest::newRow("scheme without host gives the fallback") << "https://" << fallback;
        QTest::newRow("empty gives the fallback") << "" << fallback;
    }

    void checkedBaseKeepsOnlyWhatMayCarryTheAccount()
    {
        QFETCH(QString, base);
        QFETCH(QString, checked);
        QCOMPARE(QyxApi::checkedBase(base, "https://fallback.example/index.php"), checked);
    }

    // The same rule for http as in checkedBase(), but with no fallback: a refused address comes
    // back as an empty URL, seen here as empty text.
    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("fetched");
        QTest::newRow("https kept") << "https://cdn.example.com/a.zip" << "https://cdn.example.com/a.zip";
        QTest::newRow("http to 127.0.0.1 kept") << "http://127.0.0.1:18080/a.zip" << "http://127.0.0.1:18080/a.zip";
        QTest::newRow("http to another host raised") << "http://cdn.example.com/a.zip"
                                                     << "https://cdn.example.com/a.zip";
        QTest::newRow("file refused") << "file:///etc/passwd" << "";
        // A loopback host does not help: the scheme has to be http or https as well. The ftp row
        // below shows the same.
        QTest::newRow("file with a host refused") << "file://localhost/etc/passwd" << "";
        QTest::newRow("ftp refused") << "ftp://127.0.0.1/a.zip" << "";
        QTest::newRow("data refused") << "data:text/plain,secret" << "";
        QTest::newRow("no host refused") << "a.zip" << "";
    }

    void onlyWebAddressesAreFetched()
    {
        QFETCH(QString, address);
        QFETCH(QString, fetched);
        QCOMPARE(QyxNetBase::fetchable(QUrl(address)).toString(), fetched);
    }


    void theCommonItemsFollowTheCallersInTheirOrder_data()
    {
        QTest::addColumn<int>("userId");
        QTest::addColumn<QStringList>("keys");
        // The order matters, as the test compares the lists item by item. "own" stands for the
        // caller's item and comes first; the account's two items come last, and only when signed
        // in.
        const QStringList common{"own", "platform", "os_version", "version_code", "channel", "deviceId"};
        QTest::newRow("signed out") << 0 << common;
        QTest::newRow("signed in") << 42 << (common + QStringList{"cur_user_id", "token"});
    }

    void theCommonItemsFollowTheCallersInTheirOrder()
    {
        QFETCH(int, userId);
        QFETCH(QStringList, keys);
        // The token is chosen to show a wrong encoding: if it were put into the query as already
        // encoded, "%41" would come back as "A". The signed-out row needs no action, since init()
        // has logged out.
        if (userId > 0)
            signIn(userId, "tok%41+/=");
        QUrlQuery query;
        net::addItem(query, "own", "1");
        QyxNetBase::appendCommonItems(query);
        QStringList seen;
        for (const auto &item : query.queryItems(QUrl::FullyDecoded))
            seen << item.first;
        QCOMPARE(seen, keys);
        QCOMPARE(query.queryItemValue("platform", QUrl::FullyDecoded), QString("PC"));
        QCOMPARE(query.queryItemValue("os_version", QUrl::FullyDecoded), QString("windows"));
        QCOMPARE(query.queryItemValue("version_code", QUrl::FullyDecoded), QString::number(appUpgrade()->versionCode));
        QCOMPARE(query.queryItemValue("channel", QUrl::FullyDecoded), QString("Morva.dev"));
        QCOMPARE(query.queryItemValue("deviceId", QUrl::FullyDecoded), deviceId());
        if (userId > 0) {
            QCOMPARE(query.queryItemValue("cur_user_id", QUrl::FullyDecoded), QString("42"));
            // A token is taken as it stands, "%41" included.
            QCOMPARE(query.queryItemValue("token", QUrl::FullyDecoded), QString("tok%41+/="));
        }
    }

    void awkwardTextsReachAFormReaderAsTheyStand()
    {
        CannedServer server;
        server.answer(200, R"({"status": 1})");
        auto owner = std::make_unique<QObject>();
        // Declared after owner, so it is destroyed first and the owner is not left to delete an
        // object on the stack.
        QyxNetBase client(owner.get());
        for (bool post : {false, true}) {
            // A new query for each pass, so the POST cannot carry items left over from the GET.
            QUrlQuery query;
            net::addItem(query, Awkward, Awkward);
            // A null value makes QUrlQuery write the name alone, where an empty but non-null one
            // would give "bare=".
            query.addQueryItem("bare", QString());
            // The URL's own query gives way to the items.
            const QUrl url(server.base() + "/index.php/api/x?stale=1");
            // Both methods are called with no callback and with failures asked for, so the client
            // has to manage without anyone to tell.
            QNetworkReply *reply =
                post ? client.post(url, query, nullptr, true, nullptr) : client.get(url, query, nullptr, true, nullptr);
            QVERIFY(handled(reply));
        }
        QCOMPARE(server.asked.size(), 2);
        const CannedServer::Asked get = server.asked.at(0);
        const CannedServer::Asked post = server.asked.at(1);
        QCOMPARE(get.method, QByteArray("GET"));
        QVERIFY(get.target.startsWith("/index.php/api/x?"));
        QVERIFY(!get.target.contains("stale"));
        QCOMPARE(post.method, QByteArray("POST"));
        // A POST goes to the URL as it stands.
        QCOMPARE(post.target, QByteArray("/index.php/api/x?stale=1"));
        // The GET items sit after the "?" of the target and the POST items are the body; from here
        // on both go through the same form reader.
        const QByteArray getText = get.target.mid(get.target.indexOf('?') + 1);
        for (const QByteArray &text : {getText, post.body}) {
            const auto items = decodeForm(text);
            QVERIFY2(items.size() >= 2, text.constData());
            QCOMPARE(items.at(0).first, Awkward);
            QCOMPARE(items.at(0).second, Awkward);
            QCOMPARE(items.at(1).first, QString("bare"));
            // Checked on the raw text, because decodeForm() gives equal values for "bare" and
            // "bare=".
            QVERIFY(!text.contains("bare="));
            // The common items begin right after the caller's two.
            QCOMPARE(items.at(2).first, QString("platform"));
        }
        // The body is the readable form: the space and the Chinese text as they are, the rest encoded.
        QVERIFY(post.body.startsWith(QString::fromUtf8("a b%2Bc%26d%3De#f%2541g%25h 中文=").toUtf8()));
        // In the URL the space and "#" are encoded too, as a bare "#" would cut off the rest as a
        // fragment. The Chinese text goes as its UTF-8 bytes, and the "%" of "%41" becomes "%25",
        // so that one decoding gives "%41" back.
        QVERIFY(getText.startsWith("a%20b%2Bc%26d%3De%23f%2541g%25h%20%E4%B8%AD%E6%96%87="));
    }

    void repliesReachTheCallbackOrTheProgramOnce_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<bool>("handleError");
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("netErrors");
        QTest::addColumn<bool>("tokenInvalid");

        // A well-formed JSON object of a little over 17 MiB, so that its size, not its syntax,
        // makes the request fail.
        const QByteArray huge = "{\"s\": \"" + QByteArray(17 * 1024 * 1024, 'x') + "\"}";
        // name, status, body, length header, handleError, calls, ok, reply, netErrors, tokenInvalid
        QTest::newRow("an object") << 200 << QByteArray(R"({"status": 1, "data": [2]})") << true << false << 1 << true
                                   << QByteArray(R"({"status": 1, "data": [2]})") << 0 << false;
        // The text "50" is not the number 50: the reply reaches the callback and the account stays
        // signed in.
        QTest::newRow("status 50 as text") << 200 << QByteArray(R"({"status": "50"})") << true << false << 1 << true
                                           << QByteArray(R"({"status": "50"})") << 0 << false;
        // ok means that a usable object came, not that the service agreed; reading the status is
        // left to the callback's side.
        QTest::newRow("a refusal") << 200 << QByteArray(R"({"status": 2, "msg": "no"})") << true << false << 1 << true
                                   << QByteArray(R"({"status": 2, "msg": "no"})") << 0 << false;
        // This row and the next three share one outcome: the callback hears ok false with an empty
        // object, whether the body was {}, an array, missing or not JSON. No network error is
        // reported, as the transfer itself succeeded.
        QTest::newRow("an empty object") << 200 << QByteArray("{}") << true << false << 1 << false << QByteArray("{}")
                                         << 0 << false;
        QTest::newRow("an array") << 200 << QByteArray("[1, 2]") << true << false << 1 << false << QByteArray("{}") << 0
                                  << false;
        QTest::newRow("no body") << 200 << QByteArray() << true << false << 1 << false << QByteArray("{}") << 0
                                 << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << true << false << 1 << false
                                  << QByteArray("{}") << 0 << false;
        // The number 50 ends the session: the account is cleared, tokenInvalid fires once and the
        // callback is not called. The next row shows that handleError makes no difference here.
        QTest::newRow("status 50") << 200 << QByteArray(R"({"status": 50, "msg": "gone"})") << true << false << 0
                                   << false << QByteArray() << 0 << true;
        QTest::newRow("status 50 asked for failures")
            << 200 << QByteArray(R"({"status": 50})") << true << true << 0 << false << QByteArray() << 0 << true;
        // The HTTP status decides before the body is looked at: a body with "status": 1 does not
        // rescue it.
        QTest::newRow("HTTP 500") << 500 << QByteArray(R"({"status": 1})") << true << false << 0 << false
                                  << QByteArray() << 1 << false;
        // handleError moves the failure from the netError signal to the callback. The 401 is Qt's
        // error code for an internal server error, not an HTTP status.
        QTest::newRow("HTTP 500 asked for failures") << 500 << QByteArray(R"({"status": 1})") << true << true << 1
                                                     << false << QByteArray(R"({"netError": 401})") << 0 << false;
        QTest::newRow("too long, announced")
            << 200 << huge << true << false << 0 << false << QByteArray() << 1 << false;
        // Nothing announces the size, so the limit has to act while the body arrives. The 5 is
        // Qt's code for a cancelled operation.
        QTest::newRow("too long, unannounced")
            << 200 << huge << false << true << 1 << false << QByteArray(R"({"netError": 5})") << 0 << false;
    }

    void repliesReachTheCallbackOrTheProgramOnce()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, withLength);
        QFETCH(bool, handleError);
        QFETCH(int, calls);
        QFETCH(bool, ok);
        QFETCH(QByteArray, reply);
        QFETCH(int, netErrors);
        QFETCH(bool, tokenInvalid);

        // Needs a signed-in account, so that clearing it can be told apart from leaving it alone.
        signIn(9, "token-9");
        const QString before = accountText();
        CannedServer server;
        server.answer(status, body, withLength);
        // Both spies exist before the request starts, so their counts cover everything it sends
        // out.
        QSignalSpy netError(&appSetting()->runTime, &setting::RunTime::netError);
        QSignalSpy invalid(&appSetting()->user, &setting::User::tokenInvalid);
        auto owner = std::make_unique<QObject>();
        Heard heard;
        QUrlQuery query;
        QVERIFY(handled(
            apiFor(owner.get())->get(QUrl(server.base() + "/index.php/api/x"), query, hear, handleError, &heard)));
        QCOMPARE(heard.calls, calls);
        if (calls) {
            QCOMPARE(heard.ok, ok);
            // Compared as JSON objects, so key order and spacing do not matter.
            QCOMPARE(heard.reply, QJsonDocument::fromJson(reply).object());
        }
        QCOMPARE(netError.count(), netErrors);
        QCOMPARE(invalid.count(), tokenInvalid ? 1 : 0);
        // Both directions are checked: status 50 empties the account, and no other outcome may
        // change a single field of it.
        if (tokenInvalid) {
            QCOMPARE(appSetting()->user.id, 0);
            QVERIFY(appSetting()->user.token.isEmpty());
        } else {
            QCOMPARE(accountText(), before);
        }
    }

    void theLoginAndUpdateRepliesArePassedOnByTheirAdapters_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("netErrors");
        // The login adapters unwrap this reply: the rows expect the inner "user" object alone.
        const QByteArray user = R"({"status": 1, "user": {"id": 3, "tokeninfo": {"token": "t"}}})";
        // Here a refusal comes with ok false and the whole reply, whereas the plain get() passes
        // the same status 2 with ok true.
        const QByteArray refused = R"({"status": 2, "msg": "wrong"})";
        const QByteArray update = R"({"status": 1, "update_ver_code": 5})";
        for (const QString operation : {"smsLogin", "phoneLogin"}) {
            QTest::addRow("%s, the user", qPrintable(operation))
                << operation << user << 1 << true << QByteArray(R"({"id": 3, "tokeninfo": {"token": "t"}})") << 0;
            QTest::addRow("%s, refused", qPrintable(operation)) << operation << refused << 1 << false << refused << 0;
            QTest::addRow("%s, no answer", qPrintable(operation))
                << operation << QByteArray() << 0 << false << QByteArray() << 1;
        }
        QTest::newRow("checkUpdate, a version") << "checkUpdate" << update << 1 << true << update << 0;
        // "status": 1 is not enough for checkUpdate(): without update_ver_code the whole reply is
        // passed on with ok false.
        QTest::newRow("checkUpdate, no version")
            << "checkUpdate" << QByteArray(R"({"status": 1})") << 1 << false << QByteArray(R"({"status": 1})") << 0;
        QTest::newRow("checkUpdate, no answer") << "checkUpdate" << QByteArray() << 0 << false << QByteArray() << 1;
    }

    void theLoginAndUpdateRepliesArePassedOnByTheirAdapters()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, body);
        QFETCH(int, calls);
        QFETCH(bool, ok);
        QFETCH(QByteArray, reply);
        QFETCH(int, netErrors);
        CannedServer server;
        // No body stands for a broken connection, which these report to the program whatever their caller asks.
        if (body.isEmpty())
            server.drop();
        else
            server.answer(200, body);
        // The adapters take no URL, so the server is reached through this shared setting. It keeps
        // its value after the case, which is why cases that depend on it set it again.
        appSetting()->runTime.apiBase = server.base() + "/index.php";
        auto owner = std::make_unique<QObject>();
        QyxApi *client = apiFor(owner.get());
        QSignalSpy netError(&appSetting()->runTime, &setting::RunTime::netError);
        Heard heard;
        if (operation == "smsLogin")
            client->smsLogin("13800000000", "123456", hear, true, &heard);
        else if (operation == "phoneLogin")
            client->phoneLogin("13800000000", "pw", hear, true, &heard);
        else
            client->checkUpdate(7, hear, true, &heard);
        // No reply object is kept here, so the wait covers the client's requests as a whole.
        QVERIFY(allHandled(client));
        QCOMPARE(heard.calls, calls);
        if (calls) {
            QCOMPARE(heard.ok, ok);
            QCOMPARE(heard.reply, QJsonDocument::fromJson(reply).object());
        }
        QCOMPARE(netError.count(), netErrors);
        // The plain password never leaves the program: its MD5 goes instead.
        if (operation == "phoneLogin") {
            // value() is used so that a missing request or item gives an empty value and a failed
            // comparison, where at() would stop the program.
            const auto items = decodeForm(server.asked.value(0).body);
            QCOMPARE(items.value(1), qMakePair(QString("password"), md5Hex("pw")));
            // Pins md5Hex() itself to a known digest. Without it the comparison above would pass
            // with whatever that function returned.
            QCOMPARE(md5Hex("pw"), QString("8fe4c11451281c094a6578e6ddbf5eed"));
        }
    }

    void aFailedConnectionReachesTheProgramOrTheCallerOnce()
    {
        QString base;
        {
            CannedServer gone;
            // The address is kept while the server dies at the end of the block, so nothing
            // listens on that port any more and a connection is refused.
            base = gone.base();
        }
        auto owner = std::make_unique<QObject>();
        QSignalSpy netError(&appSetting()->runTime, &setting::RunTime::netError);
        Heard quiet;
        Heard told;
        QUrlQuery first;
        QUrlQuery second;
        // Two posts on one client that differ in handleError alone: the first has to end in the
        // signal, the second in its callback. One signal and one call in total show that neither
        // is reported twice.
        apiFor(owner.get())->post(QUrl(base + "/x"), first, hear, false, &quiet);
        apiFor(owner.get())->post(QUrl(base + "/x"), second, hear, true, &told);
        QVERIFY(allHandled(apiFor(owner.get())));
        QCOMPARE(netError.count(), 1);
        QCOMPARE(quiet.calls, 0);
        QCOMPARE(told.calls, 1);
        QCOMPARE(told.ok, false);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(told.reply, (QJsonObject{{"netError", int(QNetworkReply::ConnectionRefusedError)}}));
    }

    void aDroppedConnectionFailsOnce()
    {
        CannedServer server;
        server.drop();
        auto owner = std::make_unique<QObject>();
        QSignalSpy netError(&appSetting()->runTime, &setting::RunTime::netError);
        Heard told;
        QUrlQuery query;
        apiFor(owner.get())->post(QUrl(server.base() + "/x"), query, hear, true, &told);
        QVERIFY(allHandled(apiFor(owner.get())));
        // The HTTP layer may have tried again on a fresh connection; the caller hears of it once.
        QVERIFY(!server.asked.isEmpty());
        QCOMPARE(told.calls, 1);
        QCOMPARE(told.reply, (QJsonObject{{"netError", int(QNetworkReply::RemoteHostClosedError)}}));
        // The caller asked for failures, so the program-wide signal stays silent.
        QCOMPARE(netError.count(), 0);
    }

    void theRawGetAddsNothingAndHandsOverTheReply()
    {
        CannedServer server;
        server.answer(200, "raw bytes");
        auto owner = std::make_unique<QObject>();
        RawAnswer raw;
        QVERIFY(handled(apiFor(owner.get())->getRaw(QUrl(server.base() + "/file?a=b+c"), readRaw, &raw)));
        QCOMPARE(raw.calls, 1);
        QVERIFY(raw.ok);
        QCOMPARE(raw.body, QByteArray("raw bytes"));
        // The query arrives exactly as written: "+" is not re-encoded and no common items follow
        // it.
        QCOMPARE(server.asked.at(0).target, QByteArray("/file?a=b+c"));

        server.answer(404, "none");
        // raw is reused, hence the expected count of 2. A 404 still reaches the callback, with ok
        // false.
        QVERIFY(handled(apiFor(owner.get())->getRaw(QUrl(server.base() + "/file"), readRaw, &raw)));
        QCOMPARE(raw.calls, 2);
        QVERIFY(!raw.ok);
    }

    void aCallbackMayLetItsOwnerGo()
    {
        CannedServer server;
        server.answer(200, R"({"status": 1})");
        appSetting()->runTime.apiBase = server.base() + "/index.php";
        // The context owns the object that the client belongs to, so the callback can destroy its
        // own caller while it is still running.
        struct Ending
        {
            std::unique_ptr<QObject> owner = std::make_unique<QObject>();
            int calls = 0;
        };
        for (bool raw : {false, true}) {
            Ending ending;
            // Watches the client without owning it, and turns null when the owner takes it along.
            QPointer<QyxApi> client = apiFor(ending.owner.get());
            if (raw) {
                client->getRaw(
                    QUrl(server.base() + "/file"),
                    [](bool, QNetworkReply *reply, void *context) {
                        // Everything needed from the reply is read before the owner goes; the
                        // reply must not be touched after the reset() below.
                        reply->readAll();
                        auto *ending = static_cast<Ending *>(context);
                        ++ending->calls;
                        ending->owner.reset();
                    },
                    &ending);
            } else {
                client->getDrafts(
                    [](bool, QJsonObject, void *context) {
                        auto *ending = static_cast<Ending *>(context);
                        ++ending->calls;
                        ending->owner.reset();
                    },
                    false, &ending);
            }
            QTRY_VERIFY_WITH_TIMEOUT(client.isNull(), 10000);
            // Runs the deletions still queued, so that whatever they set off happens while ending
            // still exists and before the calls are counted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(ending.calls, 1);
        }
    }

    void aReplyForAGoneOwnerReachesNothing()
    {
        CannedServer server;
        // Keeps the request unanswered, so that the owner can be destroyed while it is still under
        // way.
        server.hold();
        appSetting()->runTime.apiBase = server.base() + "/index.php";
        auto owner = std::make_unique<QObject>();
        QPointer<QyxApi> client = apiFor(owner.get());
        // A second apiFor() with the same owner gives the same client, and that client is the
        // owner's child, which ties their lifetimes together.
        QCOMPARE(apiFor(owner.get()), client.data());
        QCOMPARE(client->parent(), owner.get());
        QSignalSpy netError(&appSetting()->runTime, &setting::RunTime::netError);
        Heard heard;
        client->getDrafts(hear, true, &heard);
        // Waits until the request has really arrived; otherwise the owner might go before anything
        // was sent and the case would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(server.asked.size(), 1, 10000);
        owner.reset();
        // The client goes together with its owner, without waiting for the event loop.
        QVERIFY(client.isNull());
        server.releaseHeld();
        // A new owner gets a client of its own, even at the address of the gone one.
        auto next = std::make_unique<QObject>();
        QyxApi *nextClient = apiFor(next.get());
        QCOMPARE(nextClient->parent(), next.get());
        server.answer(200, R"({"status": 1})");
        Heard fresh;
        nextClient->getDrafts(hear, true, &fresh);
        // Waiting for the new client's reply also runs the event loop long enough for a stray call
        // from the old request to show in the two counts below.
        QTRY_COMPARE_WITH_TIMEOUT(fresh.calls, 1, 10000);
        QCOMPARE(heard.calls, 0);
        QCOMPARE(netError.count(), 0);
    }

    void theDownloadCacheWritesWholeFilesInAPrivateFolder()
    {
        // A folder left open to others by an earlier run is closed again.
        const QString folder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("downloads");
        QDir().mkpath(folder);
        // Opens the folder to others on purpose, so that the check after cacheFolder() shows the
        // permissions being narrowed and not merely left alone.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QCOMPARE(QyxApi::cacheFolder(), folder);
        // The mask keeps the user, group and other bits and leaves out Qt's separate owner bits,
        // so the comparison demands that group and others have nothing.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0777,
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

        // Held by pointer, so that it can be destroyed halfway through, before the cached lookup.
        auto server = std::make_unique<CannedServer>();
        const QString url = server->base() + "/Pictures/Cover.PNG";
        // The file name is the MD5 of the lower-case URL, so addresses that differ only in case
        // share one file.
        QCOMPARE(QyxApi::cachePathOf(url), QDir(folder).filePath(md5Hex(url.toLower())));
        auto owner = std::make_unique<QObject>();
        QyxApi *client = apiFor(owner.get());

        // A failed download calls nothing and leaves nothing; nor does a redirection, which holds no file.
        for (const QString &failure : QStringList{"missing", "dropped", "moved"}) {
            if (failure == "dropped")
                server->drop();
            else
                server->answer(failure == "missing" ? 404 : 302, "not the picture");
            Heard failed;
            // Even with failures asked for, the callback stays silent when the service gives no
            // file.
            client->downloadCached(url, hear, true, &failed);
            QVERIFY(allHandled(client));
            QVERIFY(!server->asked.isEmpty());
            QVERIFY2(failed.calls == 0, qPrintable(failure));
            // Hidden files are listed as well, so a half-written temporary file would be noticed.
            // The whole folder is looked at, so a file kept there by an earlier case would fail
            // this one too.
            QVERIFY2(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty(), qPrintable(failure));
        }

        // A fresh one is written, then called back once.
        const QByteArray picture(300 * 1024, 'p');
        // 300 KiB is enough to arrive in several pieces, so a file holding just the first of them
        // would differ from the picture.
        server->answer(200, picture);
        Heard fresh;
        client->downloadCached(url, hear, false, &fresh);
        // A fresh download does not call back from inside downloadCached(); that takes a turn of
        // the event loop.
        QCOMPARE(fresh.calls, 0);
        QTRY_COMPARE_WITH_TIMEOUT(fresh.calls, 1, 10000);
        QVERIFY(fresh.ok);
        const QString path = fresh.reply.value("local").toString();
        QCOMPARE(path, QyxApi::cachePathOf(url));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), picture);
        // Exactly one file: no temporary one is left beside the finished picture.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // A cached one is there at once, with the service gone, whatever the case of the URL.
        server.reset();
        Heard cached;
        // The scheme is put back in lower case and the rest stays upper case. cachePathOf()
        // lower-cases the text, so the hash and the file are the same as before.
        client->downloadCached(url.toUpper().replace("HTTP://", "http://"), hear, false, &cached);
        // Checked without any waiting: for a cached file the callback runs before downloadCached()
        // returns.
        QCOMPARE(cached.calls, 1);
        QVERIFY(cached.ok);
        QCOMPARE(cached.reply, (QJsonObject{{"local", path}}));
        // No reply object under the client means that no request was started.
        QVERIFY(client->findChildren<QNetworkReply *>().isEmpty());
        QCOMPARE(fresh.calls, 1);
    }

    void aDownloadOfAnotherSchemeReadsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        // The rows carry a word and not a URL, because the file address depends on a temporary
        // folder that exists only while the test runs.
        QTest::newRow("file") << "file";
        QTest::newRow("data") << "data";
        QTest::newRow("ftp") << "ftp";
    }

    void aDownloadOfAnotherSchemeReadsNothing()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString secret = folder.filePath("secret.txt");
        // The file really exists and can be read, so an empty body below comes from refusing the
        // scheme and not from a missing file.
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("secret");
        file.close();
        const QString url = kind == "file" ? QUrl::fromLocalFile(secret).toString()
                            : kind == "data" ? QString("data:text/plain,secret")
                                             : QString("ftp://127.0.0.1:1/secret.txt");
        auto owner = std::make_unique<QObject>();
        QyxApi *client = apiFor(owner.get());

        // The raw download still reaches its handler, with nothing read.
        RawAnswer raw;
        // A refused address still gives a reply that finishes and is deleted, so callers of
        // getRaw() hear of it in the usual way.
        QVERIFY(handled(client->getRaw(QUrl(url), readRaw, &raw)));
        QCOMPARE(raw.calls, 1);
        QVERIFY(!raw.ok);
        QVERIFY(raw.body.isEmpty());

        // The cached download says at once that it failed, and keeps nothing.
        QFile::remove(QyxApi::cachePathOf(url));
        Heard cached;
        // Called back inside the call even though handleError is false, unlike a download that
        // fails at the service, which calls nothing.
        client->downloadCached(url, hear, false, &cached);
        QCOMPARE(cached.calls, 1);
        QVERIFY(!cached.ok);
        QVERIFY(!QFile::exists(QyxApi::cachePathOf(url)));
        QVERIFY(allHandled(client));
    }

    void aDownloadThatCannotBeKeptFails()
    {
        CannedServer server;
        server.answer(200, "the paint file");
        const QString url = server.base() + "/paint/unkept.zip";
        // A full disk's stand-in: the cache folder's place is taken by a file, so that nothing can be written there.
        const QString folder = QyxApi::cacheFolder();
        // Takes whatever earlier cases cached with it, so no case may count on files kept by
        // another.
        QVERIFY(QDir(folder).removeRecursively());
        // A plain file under the folder's name: no directory can be made there and no file opened
        // beneath it.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto owner = std::make_unique<QObject>();
        Heard heard;
        apiFor(owner.get())->downloadCached(url, hear, false, &heard);
        // The result is stored and checked further down. QVERIFY leaves the function when it
        // fails, and the blocking file would then stay in the way of later cases.
        const bool came = QTest::qWaitFor([&] { return heard.calls > 0; }, 10000);
        // From here the folder is restored with access for its owner alone, before the outcome is
        // judged.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(came);
        QCOMPARE(heard.calls, 1);
        // The transfer succeeded but the file could not be written, and the caller is told so with
        // ok false.
        QVERIFY(!heard.ok);
        QVERIFY(!QFile::exists(QyxApi::cachePathOf(url)));
    }
};

// The moc file included after this is needed because a class with Q_OBJECT is defined in this
// source file and not in a header.
MORVATELLE_TEST_MAIN(TestNetBase)
#include "tst_netbase.moc"
