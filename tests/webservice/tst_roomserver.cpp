// The loopback room server: the room routes over HTTP as the web client sends them, and the room socket with the
// client's own frames, records and paint packing.

#include "engine/canvas/RoomRecords.h"
#include "engine/util/ByteOrder.h"
#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "team/PaintDataPacking.h"
#include "team/TeamMessageCodec.h"
#include "tests/support/ApiAnswer.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>

#include <lz4.h>

#include <JlCompress.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Ten seconds in milliseconds, the limit of each single wait on an HTTP answer or a socket. A wait
// ends as soon as its condition holds, so only something that never comes costs the full time.
constexpr int WaitMs = 10000;

using Answer = ApiAnswer;

/// A signed-in account of the test.
struct Account
{
    // Stays 0 when the sign-in fails, so tests check `id > 0` before they use an account.
    int id = 0;
    QString nick;
    /// The login's user object, to act as the account.
    QJsonObject login;
    // The token sits one level down, under "tokeninfo". An account that never signed in has an
    // empty login object and so gives an empty token.
    QString token() const { return login.value("tokeninfo").toObject().value("token").toString(); }
};

using Send = ApiSend;

/// One call of the web client as the account, waited for.
Answer callAs(const Account &who, const Send &send)
{
    // The stored login is shared by the whole process, so it is set anew before each call. That
    // lets a test switch between accounts from one line to the next; a request made without this
    // step would go out as whoever called last.
    accountForm::storeLogin(who.login);
    return callApi(send, WaitMs);
}

/// One message that came on a room socket: its bytes and, when they decode, the envelope.
struct Received
{
    // Kept for frames that do not decode as well, so a test can still look at their size.
    QByteArray bytes;
    // False leaves the four fields below empty. `next()` passes such a message over, while
    // `waitForCount()` counts it.
    bool decoded = false;
    QString action;
    QString msgType;
    QString msg;
    QJsonObject data;
};

/// A member's room socket, as the work book opens it.
class RoomSocket
{
public:
    // Builds the path as /room/1/<room id>/<user id>. Tests that need a malformed or foreign path
    // use the constructor with a whole URL.
    RoomSocket(const QString &address, int roomId, int userId)
        : RoomSocket(QString("ws://%1/room/1/%2/%3").arg(address).arg(roomId).arg(userId))
    {
    }

    explicit RoomSocket(const QString &url)
    {
        // The lambdas hold `this`, so the object has to stay where it was built. With `m_socket`
        // as the context, the connections end together with the socket.
        QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, &m_socket,
                         [this](const QByteArray &message) { take(message); });
        // Text messages go into the same log as binary ones, so whatever the server sends takes
        // part in the counts.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                         [this](const QString &message) { take(message.toUtf8()); });
        // Set once and never reset: one RoomSocket stands for one connection, and coming back into
        // a room takes a new object.
        QObject::connect(&m_socket, &QWebSocket::disconnected, &m_socket, [this] { m_closed = true; });
        // Only starts the connection. It is completed while a later wait runs the event loop, and
        // a failure shows as a message that never comes.
        m_socket.open(QUrl(url));
    }

    /// The next message of the action (and type, when given) after the ones taken so far; the messages before it
    /// are passed over. None when it does not come in time.
    std::optional<Received> next(const QString &action, const QString &msgType = QString())
    {
        // Filled inside the condition below. The message is copied out, so the result does not
        // depend on the log once the list grows.
        std::optional<Received> found;
        const bool came = QTest::qWaitFor(
            [&] {
                // The read position lives in the object and outlasts the call. A message passed
                // over here is gone for later calls: after waiting for a kick, an earlier control
                // message can no longer be fetched. Tests therefore have to ask in the order in
                // which the messages arrive.
                while (m_read < m_received.size()) {
                    // The position moves on before the comparison, so the matching message counts
                    // as taken too, and asking twice for one action gives two different messages.
                    const Received &message = m_received.at(m_read++);
                    if (message.decoded && message.action == action
                        && (msgType.isEmpty() || message.msgType == msgType)) {
                        found = message;
                        return true;
                    }
                }
                return false;
            },
            WaitMs);
        return came ? found : std::nullopt;
    }

    /// The data of the next message of the action; an empty object when none came.
    QJsonObject data(const QString &action, const QString &msgType = QString())
    {
        // An arrived message with empty data looks the same as none, so use `next()` where only
        // the arrival matters.
        const auto message = next(action, msgType);
        return message ? message->data : QJsonObject();
    }

    /// Waits for the count of messages received in all.
    bool waitForCount(int count)
    {
        // Counts from the opening of the socket, undecodable messages included, and leaves the
        // read position of `next()` alone.
        return QTest::qWaitFor([&] { return m_received.size() >= count; }, WaitMs);
    }

    bool waitForClose()
    {
        return QTest::qWaitFor([&] { return m_closed; }, WaitMs);
    }

    /// Sends the payload as the canvas does, in chunks of paint requests; the frames sent.
    QList<QJsonObject> sendPayload(const QByteArray &payload, int startId, int endId, const QList<int> *penIds,
                                   int type)
    {
        // Collects the data objects as they went out, so that a broadcast can be compared with
        // exactly what was sent.
        QList<QJsonObject> sent;
        // The envelopes come as raw pointers that this loop owns. Each is encoded, sent, has its
        // data copied and is deleted last; deleting it earlier would leave the copy reading freed
        // memory.
        for (WebSocketDataEntity *envelope :
             splitPaintData(payload.constData(), payload.size(), startId, endId, penIds, type)) {
            // `encode()` hands over a heap array, so the unique_ptr frees it at the end of each
            // round.
            const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(*envelope));
            m_socket.sendBinaryMessage(*frame);
            sent.append(envelope->data);
            delete envelope;
        }
        return sent;
    }

    // The whole log, including messages that `next()` has taken or passed over. It only grows at
    // the end, so an index noted earlier keeps pointing at the same message.
    const QList<Received> &received() const { return m_received; }
    bool isClosed() const { return m_closed; }
    QWebSocket &socket() { return m_socket; }

private:
    // Every message adds exactly one entry, decoded or not. The tests with malformed frames count
    // on that when they wait for one message more.
    void take(const QByteArray &message)
    {
        Received entry;
        entry.bytes = message;
        // A frame is a four-byte length followed by the packed block. The decoder gets the start
        // of the frame but the size of the block alone, hence the minus 4. For a frame of 3 bytes
        // that size is -1, and the malformed frame test expects no envelope from it.
        const std::unique_ptr<WebSocketDataEntity> envelope(
            TeamMessageCodec::decode(message.constData(), message.size() - 4));
        if (envelope) {
            entry.decoded = true;
            entry.action = envelope->action;
            entry.msgType = envelope->msgType;
            entry.msg = envelope->msg;
            entry.data = envelope->data;
        }
        m_received.append(entry);
    }

    QWebSocket m_socket;
    QList<Received> m_received;
    // Index of the first message `next()` has not looked at yet. It never goes back.
    int m_read = 0;
    bool m_closed = false;
};

// Gives the chunk as raw bytes. For the small payloads of these tests that is a leading byte 0x04
// and then the payload, which is why comparisons put that byte in front.
QByteArray chunkOf(const QString &base64)
{
    return QByteArray::fromBase64(base64.toLatin1());
}

/// A room of the owner's with the others seated in it; its id, 0 when that failed.
int roomWith(const Account &owner, const QList<Account> &members, int userLimit = 3, const QString &pwd = QString())
{
    // The user limit counts the owner, so the default of 3 leaves room for two members. They join
    // in list order, which puts the first on floor 2 and the second on floor 3; several tests rely
    // on those floors.
    const Answer created = callAs(owner, [&](QyxApi *api, ApiCallback done, void *context) {
        api->createRoom("room", userLimit, pwd, 3, "", done, false, context);
    });
    const int roomId = created.data().value("roomId").toInt();
    for (const Account &member : members) {
        const Answer joined = callAs(member, [&](QyxApi *api, ApiCallback done, void *context) {
            api->joinRoom(roomId, pwd, 3, done, false, context);
        });
        // Only a fresh join passes. Status 51, the answer to a member already seated, makes the
        // whole helper fail, so an account may be listed only once.
        if (joined.status() != 0)
            return 0;
    }
    // With an empty member list the loop never runs, and this is the only check that the room was
    // created.
    return created.status() == 0 ? roomId : 0;
}

struct Paint
{
    QByteArray payload;
    int seq = 0;
};

/// One record of a paint file.
struct FileRecord
{
    // The first of three little-endian 32-bit fields that head each record: the number at offset
    // 0, the sender at 4, the chunk length at 8. The chunk follows at offset 12.
    quint32 paintSeq = 0;
    quint32 senderId = 0;
    QByteArray chunk;
    // Lets two whole lists of records be compared with `==`, so order, senders and bytes are
    // checked in one step.
    bool operator==(const FileRecord &other) const
    {
        return paintSeq == other.paintSeq && senderId == other.senderId && chunk == other.chunk;
    }
};

/// The records of one paint file's bytes; sets `exact` when they end exactly at its end.
QList<FileRecord> recordsOf(const QByteArray &bytes, bool *exact)
{
    QList<FileRecord> records;
    int pos = 0;
    // Twelve bytes are the smallest possible record, a header with an empty chunk. Fewer bytes
    // left over end the loop and make `exact` false.
    while (bytes.size() - pos >= 12) {
        // A stored length with its top bit set turns negative in the int, which the next check
        // catches.
        const int length = readU32LE(bytes.constData(), pos + 8);
        // The length is compared with the bytes that are left instead of being added to the
        // position, so a huge value cannot overflow the sum. A record cut short is dropped and
        // leaves `pos` before the end.
        if (length < 0 || bytes.size() - pos - 12 < length)
            break;
        records.append({quint32(readU32LE(bytes.constData(), pos)), quint32(readU32LE(bytes.constData(), pos + 4)),
                        bytes.mid(pos + 12, length)});
        // The chunk "\x04chunk-1" has 8 bytes, so its record takes 20 and the next one begins 20
        // bytes further on.
        pos += 12 + length;
    }
    *exact = pos == bytes.size();
    return records;
}

/// A frame around any text, as the client's codec packs it.
QByteArray frameOfText(const QByteArray &text)
{
    // `LZ4_compressBound` gives the largest size the packed text can take, so packing cannot fail
    // for lack of room. The buffer is cut down to the bytes really written on the next line.
    QByteArray block(LZ4_compressBound(text.size()), Qt::Uninitialized);
    block.truncate(LZ4_compress_default(text.constData(), block.data(), text.size(), block.size()));
    // The prefix holds the size of the unpacked text, not of the block. A receiver can thus judge
    // the unpacked size before it unpacks anything.
    return u32ToBytesLE(text.size()) + block;
}

/// The frames a server wrote after its handshake answer: opcode and payload of each whole one.
QList<QPair<int, QByteArray>> serverFrames(const QByteArray &stream)
{
    // Works on the bytes after the blank line of the HTTP answer. Bytes of the handshake left in
    // front would be read as frame headers.
    QList<QPair<int, QByteArray>> frames;
    int pos = 0;
    while (stream.size() - pos >= 2) {
        // The low four bits are the opcode, for example 2 for binary and 8 for close. The
        // final-fragment bit above them is dropped, so fragments would be listed as separate
        // frames.
        const int opcode = quint8(stream.at(pos)) & 0x0f;
        // The low seven bits hold a length of up to 125 directly. The top bit announces a mask,
        // which a server does not use, so no mask key is skipped.
        qint64 length = quint8(stream.at(pos + 1)) & 0x7f;
        int header = 2;
        // 126 and 127 are markers: the real length follows in 2 or 8 bytes, highest byte first.
        // After a marker of 126, the bytes 0x01 0x00 mean 256.
        if (length == 126 || length == 127) {
            const int bytes = length == 126 ? 2 : 8;
            if (stream.size() - pos < 2 + bytes)
                break;
            // Cleared because it still holds the marker, which would otherwise be shifted into the
            // result.
            length = 0;
            for (int i = 0; i < bytes; ++i)
                length = (length << 8) | quint8(stream.at(pos + 2 + i));
            header += bytes;
        }
        // A frame whose payload has not fully arrived is left out of the list. Past this check the
        // length is no larger than the stream, so the casts to int below lose nothing.
        if (stream.size() - pos - header < length)
            break;
        frames.append({opcode, stream.mid(pos + header, int(length))});
        pos += header + int(length);
    }
    return frames;
}

} // namespace

// One service and three accounts serve all the slots, while each slot makes its own rooms, so
// members, numbers and controls do not carry over. HTTP calls go through `callAs()`, which sets
// the acting account, and their effects are then read from the RoomSocket objects of the members
// concerned. Qt Test runs the slots in the order of their declaration.
class RoomServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WebService> m_service;
    Account m_owner;
    Account m_guest;
    // Mostly the one without a seat; in the test of the owner's rights it holds the third floor.
    Account m_stranger;
    // For requests that go around the client's own api: login fields that contradict each other,
    // and file downloads.
    QNetworkAccessManager m_manager;

    Account signIn(const QString &phone) { return signIn(*m_service, phone); }

    // Takes the service as a parameter because the quota test signs accounts in at a second one.
    // On any failure the account comes back with id 0.
    static Account signIn(WebService &service, const QString &phone)
    {
        Account account;
        if (!service.addAccount(phone, "secret1"))
            return account;
        // Drops the account the last call left in the settings, so the login starts without one.
        appSetting()->user.logout();
        QObject owner;
        Answer login;
        // The callback writes its answer into `login` through the context pointer, and the wait
        // below watches `login.done`.
        apiFor(&owner)->phoneLogin(phone, "secret1", &recordApiAnswer, false, &login);
        if (!QTest::qWaitFor([&] { return login.done; }, WaitMs))
            return account;
        // The whole reply is kept, because `callAs()` stores exactly this object to act as the
        // account later on.
        account.login = login.reply;
        account.id = login.reply.value("id").toInt();
        account.nick = login.reply.value("nick").toString();
        return account;
    }

    /// A plain request to the service, with the items as given; the reply's JSON (empty when it is not JSON) and
    /// its HTTP status.
    QPair<int, QByteArray> plain(const QString &method, const QString &path,
                                 const QList<QPair<QString, QString>> &items)
    {
        QUrlQuery query;
        // The values are percent-encoded here because QUrlQuery leaves characters such as "+" as
        // they stand, and a form reader takes "+" for a space. Encoded first, it travels as "%2B".
        for (const auto &item : items)
            query.addQueryItem(item.first, QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
        QUrl url(m_service->base() + path);
        QNetworkRequest request(url);
        QNetworkReply *reply = nullptr;
        if (method == "GET") {
            url.setQuery(query);
            // The request holds its own copy of the URL, so it has to be given the one that now
            // carries the query.
            request.setUrl(url);
            reply = m_manager.get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            reply = m_manager.post(request, query.toString(QUrl::FullyEncoded).toLatin1());
        }
        // Aborting also finishes the reply, so the lines below can read it either way. When no
        // answer came at all the status is 0, which matches none of the codes the tests expect.
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, WaitMs))
            reply->abort();
        const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        // The body goes back as raw bytes, since the paint file download needs the zip untouched;
        // `jsonOf()` does the parsing where JSON is expected.
        return {http, body};
    }

    // Bytes that hold no JSON object give an empty one, whose status reads as 0. The callers
    // compare with 1 and 50, which such a body cannot match.
    static QJsonObject jsonOf(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<WebService>();
        QVERIFY(m_service->isRunning());
        QVERIFY(m_service->roomAddress().startsWith("127.0.0.1:"));
        // Points the client's settings at this service. It has to come before the sign-ins, which
        // already go through the client's api.
        m_service->useForSettings();
        m_owner = signIn("13800000001");
        m_guest = signIn("13800000002");
        m_stranger = signIn("13800000003");
        // A failure here ends the set-up, and Qt Test then skips the other slots, so they can take
        // the three accounts for granted.
        QVERIFY(m_owner.id > 0 && m_guest.id > 0 && m_stranger.id > 0);
    }

    void roomsAreCreatedListedAndJoined()
    {
        // The room without a password is created first and the locked one second, which fixes the
        // order that the lists below must show. Name and rules hold Chinese text and a line break,
        // to be compared unchanged further down.
        const Answer open = callAs(m_owner, [](QyxApi *api, ApiCallback done, void *context) {
            api->createRoom(QString::fromUtf8("晚霞小屋"), 3, "", 3, QString::fromUtf8("规则\r\n第二行"), done, false,
                            context);
        });
        QCOMPARE(open.status(), 0);
        QCOMPARE(open.data().value("serverAddress").toString(), m_service->roomAddress());
        const int openId = open.data().value("roomId").toInt();
        QVERIFY(openId > 0);
        QVERIFY(!open.data().value("groupId").toString().isEmpty());
        // A limit of 2 means that the owner and one guest fill the room, which the joins below use
        // to reach the answer for a full room.
        const Answer locked = callAs(m_owner, [](QyxApi *api, ApiCallback done, void *context) {
            api->createRoom(QString::fromUtf8("秘密花园"), 2, "abc", 3, "", done, false, context);
        });
        QCOMPARE(locked.status(), 0);
        const int lockedId = locked.data().value("roomId").toInt();

        // The lists: newest first, the no-password tick, the keyword taken literally, pages from 1.
        struct Search
        {
            QString keyword;
            bool withoutPassword;
            int pageNo;
            int pageSize;
            // The expected ids in the order of the list, limited to the two rooms of this test.
            QList<int> ids;
        };
        // Page 2 with one room per page gives the second newest, the open room. The keyword "%"
        // must find nothing, although as a pattern it would match every name, and the last row
        // finds a room by its number.
        const QList<Search> searches{
            {"", false, 1, 24, {lockedId, openId}},
            {"", true, 1, 24, {openId}},
            {QString::fromUtf8("花园"), false, 1, 24, {lockedId}},
            {"%", false, 1, 24, {}},
            {"", false, 2, 1, {openId}},
            {QString::number(openId), false, 1, 24, {openId}},
        };
        for (const Search &search : searches) {
            const Answer found = callAs(m_guest, [&](QyxApi *api, ApiCallback done, void *context) {
                api->searchRooms(search.keyword, search.withoutPassword, search.pageNo, search.pageSize, done, false,
                                 context);
            });
            QCOMPARE(found.status(), 0);
            // Removing foreign ids keeps the rest in their order, so the comparison below checks
            // the sorting as well as the content.
            QList<int> ids;
            for (const QJsonValue &room : found.list())
                ids.append(room.toObject().value("id").toInt());
            // Rooms of the other tests of this run are older: only the order of these two counts.
            ids.erase(std::remove_if(ids.begin(), ids.end(), [&](int id) { return id != openId && id != lockedId; }),
                      ids.end());
            QVERIFY2(ids == search.ids, qPrintable("keyword " + search.keyword));
        }

        const Answer all = callAs(m_guest, [](QyxApi *api, ApiCallback done, void *context) {
            api->searchRooms("", false, 1, 24, done, false, context);
        });
        // Stays empty when the room is missing from the list, and the comparison of the name then
        // fails.
        QJsonObject listed;
        for (const QJsonValue &room : all.list()) {
            if (room.toObject().value("id").toInt() == openId)
                listed = room.toObject();
        }
        QCOMPARE(listed.value("name").toString(), QString::fromUtf8("晚霞小屋"));
        QCOMPARE(listed.value("nick").toString(), m_owner.nick);
        // The owner counts as joined from the moment the room is created.
        QCOMPARE(listed.value("joinedUserCount").toInt(), 1);
        QCOMPARE(listed.value("userLimit").toInt(), 3);
        // Type 1 marks the room without a password; the locked one is checked for type 2 at the
        // end of this test.
        QCOMPARE(listed.value("type").toInt(), 1);
        QCOMPARE(listed.value("desc").toString(), QString::fromUtf8("规则\r\n第二行"));
        QCOMPARE(listed.value("currOwnerId").toInt(), m_owner.id);
        QCOMPARE(listed.value("groupId").toString(), open.data().value("groupId").toString());
        const QDateTime end = QDateTime::fromString(listed.value("expireTime").toString(), "yyyy-MM-dd hh:mm:ss");
        QVERIFY(end.isValid());
        // The text carries no time zone and is read as local time, so it is measured against the
        // local clock.
        const qint64 left = QDateTime::currentDateTime().secsTo(end);
        // A new room lasts an hour. The check allows up to 100 seconds for the steps since its
        // creation, and more than 3600 would mean a wrong start or zone.
        QVERIFY2(left > 3500 && left <= 3600, qPrintable(QString::number(left)));
        QVERIFY(!listed.contains("pwd"));

        struct Join
        {
            // Points at the accounts of the test class, which outlive the table.
            const Account *who;
            int roomId;
            QString pwd;
            int status;
            QString msg;
        };
        // The rows build on each other and must run in this order. The guest's second try gives 51
        // because the first seated it, and the right password after two wrong ones takes the last
        // place in the locked room. Only then does the stranger find it full in spite of the right
        // password.
        const QList<Join> joins{
            {&m_guest, openId, "", 0, "ok"},
            {&m_guest, openId, "", 51, "ok"},
            {&m_guest, lockedId, "abd", 1, QString::fromUtf8("房间密码错误")},
            {&m_guest, lockedId, "", 1, QString::fromUtf8("房间密码错误")},
            {&m_guest, lockedId, "abc", 0, "ok"},
            {&m_stranger, lockedId, "abc", 1, QString::fromUtf8("房间人数已满")},
            {&m_stranger, 999999, "", 1, QString::fromUtf8("房间不存在")},
        };
        for (const Join &join : joins) {
            const Answer joined = callAs(*join.who, [&](QyxApi *api, ApiCallback done, void *context) {
                api->joinRoom(join.roomId, join.pwd, 3, done, false, context);
            });
            const QString row = QString("%1 into %2 with \"%3\"").arg(join.who->id).arg(join.roomId).arg(join.pwd);
            QVERIFY2(joined.status() == join.status, qPrintable(row));
            QVERIFY2(joined.reply.value("msg").toString() == join.msg, qPrintable(row));
            // Status 51 carries the same data as a fresh join, so a member already seated can go
            // on into the room just like a new one.
            if (join.status == 0 || join.status == 51) {
                QCOMPARE(joined.data().value("serverAddress").toString(), m_service->roomAddress());
                QCOMPARE(joined.data().value("roomId").toInt(), join.roomId);
            }
        }

        const Answer joined = callAs(m_guest, [](QyxApi *api, ApiCallback done, void *context) {
            api->getJoinedRooms(1, 3, 1, done, false, context);
        });
        QCOMPARE(joined.status(), 0);
        // Counts on this slot running before the others that seat the guest, since their rooms
        // would appear in the list as well.
        QCOMPARE(joined.list().size(), 2);
        QCOMPARE(joined.list().at(0).toObject().value("id").toInt(), lockedId);
        QCOMPARE(joined.list().at(1).toObject().value("id").toInt(), openId);
        QCOMPARE(joined.list().at(0).toObject().value("type").toInt(), 2);
    }

    void aRequestSpeaksOnlyForItsOwnLogin()
    {
        const QList<QPair<QString, QString>> common{{"name", "r"}, {"userLimit", "2"}, {"pwd", ""}};
        // The login fields are the owner's and valid, but `userId` names the guest. The request
        // has to fail on that mismatch alone, so the token here must be a good one.
        const auto asOther = plain("POST", "/room/create",
                                   QList<QPair<QString, QString>>{{"userId", QString::number(m_guest.id)}} + common
                                       + QList<QPair<QString, QString>>{{"cur_user_id", QString::number(m_owner.id)},
                                                                        {"token", m_owner.token()}});
        QCOMPARE(jsonOf(asOther.second).value("status").toInt(), 1);
        QCOMPARE(jsonOf(asOther.second).value("msg").toString(), QString::fromUtf8("用户信息不符"));
        // Here the ids agree and only the token is wrong, which gives status 50 instead of 1.
        const auto wrongToken = plain(
            "POST", "/room/create",
            QList<QPair<QString, QString>>{{"userId", QString::number(m_owner.id)}} + common
                + QList<QPair<QString, QString>>{{"cur_user_id", QString::number(m_owner.id)}, {"token", "forged"}});
        QCOMPARE(jsonOf(wrongToken.second).value("status").toInt(), 50);
    }

    void membersMeetOnTheRoomSocket()
    {
        const int roomId = roomWith(m_owner, {m_guest});
        QVERIFY(roomId > 0);

        // The owner connects while the guest is only seated, so the first room data shows the
        // guest as away and its later arrival can be observed.
        RoomSocket owner(m_service->roomAddress(), roomId, m_owner.id);
        const std::unique_ptr<RoomInitData> init(RoomInitData::fromJson(owner.data(ACTION_INIT_DATA)));
        QVERIFY(init && init->room);
        QCOMPARE(init->room->id, roomId);
        QCOMPARE(init->room->currOwnerId, m_owner.id);
        QCOMPARE(init->room->userLimit, 3);
        QVERIFY(init->room->lastSecond > 3500 && init->room->lastSecond <= 3600);
        QVERIFY(init->room->pwd.isEmpty());
        // Every floor in seat order: the owner online, the guest seated but away, the third floor empty.
        QCOMPARE(init->members.size(), 3);
        // Each row is floor, member id and connection state: 1 is connected, 2 is seated without a
        // connection, 0 is an empty floor with member id 0.
        const QList<QList<int>> seats{{1, m_owner.id, 1}, {2, m_guest.id, 2}, {3, 0, 0}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(init->members.at(i)->layerId, seats.at(i).at(0));
            QCOMPARE(init->members.at(i)->memberId, seats.at(i).at(1));
            QCOMPARE(init->members.at(i)->tcpStatus, seats.at(i).at(2));
        }
        QCOMPARE(init->members.at(1)->nick, m_guest.nick);

        RoomSocket guest(m_service->roomAddress(), roomId, m_guest.id);
        const std::unique_ptr<RoomInitData> guestInit(RoomInitData::fromJson(guest.data(ACTION_INIT_DATA)));
        QVERIFY(guestInit);
        // The newcomer's own room data already counts it as connected; the owner learns the same
        // from the message read next.
        QCOMPARE(guestInit->members.at(1)->tcpStatus, 1);
        const std::unique_ptr<RoomMember> online(RoomMember::fromJson(owner.data(ACTION_NEW_JOIN)));
        QVERIFY(online);
        QCOMPARE(online->memberId, m_guest.id);
        QCOMPARE(online->layerId, 2);
        QCOMPARE(online->tcpStatus, 1);

        // A payload of three chunks: each gets the next number; only the last carries the ids and the pens.
        const QList<int> pens{3, 4};
        // Long enough for `splitPaintData()` to cut it into three chunks, so one payload shows
        // both the running numbers and the special last chunk.
        const QByteArray payload(12000, 'p');
        const QList<QJsonObject> sent = owner.sendPayload(payload, 5, 9, &pens, 0);
        QCOMPARE(sent.size(), 3);
        // For chunks 0 and 1 the answers carry 0, 0 and no pens; chunk 2 brings back 5, 9 and {3,
        // 4}. The sender reads its answer and the guest the broadcast of the same number in each
        // round.
        for (int i = 0; i < 3; ++i) {
            const std::unique_ptr<SendPaintDataResponse> response(
                SendPaintDataResponse::fromJson(owner.data(ACTION_PAINT_BROADCAST, MSG_TYPE_RESPONSE)));
            QVERIFY(response);
            QCOMPARE(response->paintSeq, i + 1);
            QCOMPARE(response->roomId, roomId);
            QCOMPARE(response->type, 0);
            QCOMPARE(response->startId, i == 2 ? 5 : 0);
            QCOMPARE(response->endId, i == 2 ? 9 : 0);
            QCOMPARE(response->penIds, i == 2 ? pens : QList<int>());
            const QJsonObject broadcast = guest.data(ACTION_PAINT_BROADCAST, MSG_TYPE_BROADCAST);
            QCOMPARE(broadcast.value("paintSeq").toInt(), i + 1);
            QCOMPARE(broadcast.value("senderId").toInt(), m_owner.id);
            // Compares the base64 text itself, so the server has to pass a chunk on without
            // changing it.
            QCOMPARE(broadcast.value("paintContent").toString(), sent.at(i).value("data").toString());
        }
        // The numbers run through the whole room and not per sender: after the owner's three
        // chunks the guest's first one gets 4.
        guest.sendPayload("user-info", m_guest.id, m_guest.id, nullptr, 2);
        QCOMPARE(guest.data(ACTION_PAINT_BROADCAST, MSG_TYPE_RESPONSE).value("paintSeq").toInt(), 4);
        const QJsonObject fromGuest = owner.data(ACTION_PAINT_BROADCAST, MSG_TYPE_BROADCAST);
        QCOMPARE(fromGuest.value("paintSeq").toInt(), 4);
        // The hex escape ends at the "u" because that is no hex digit. A payload beginning with a
        // letter from a to f would need the byte written separately.
        QCOMPARE(chunkOf(fromGuest.value("paintContent").toString()), QByteArray("\x04user-info"));
        // Nobody hears its own paint back.
        for (const Received &message : owner.received())
            QVERIFY(message.msgType != MSG_TYPE_BROADCAST || message.data.value("senderId").toInt() != m_owner.id);

        guest.socket().close();
        const QJsonObject offline = owner.data(ACTION_USER_OFFLINE);
        QCOMPARE(offline.value("userId").toInt(), m_guest.id);
        QCOMPARE(offline.value("roomId").toInt(), roomId);

        // The same account entering again takes over; the earlier socket is told and closed.
        RoomSocket again(m_service->roomAddress(), roomId, m_owner.id);
        // The room data shows that the new connection is accepted before the old one is examined.
        QVERIFY(again.next(ACTION_INIT_DATA));
        QVERIFY(owner.next(ACTION_SOCK_DUPLICATE));
        QVERIFY(owner.waitForClose());
        // Closing the earlier socket must not affect the later one, although both belong to the
        // same account and room.
        QVERIFY(!again.isClosed());
    }

    void theSocketTakesOnlySeatedMembers()
    {
        const int roomId = roomWith(m_owner, {});
        QVERIFY(roomId > 0);
        const QString address = m_service->roomAddress();
        // Each address has one thing wrong: an account without a seat, an unknown room, a room id
        // that is not a number, and another segment after /room/.
        const QStringList urls{
            QString("ws://%1/room/1/%2/%3").arg(address).arg(roomId).arg(m_stranger.id),
            QString("ws://%1/room/1/%2/%3").arg(address).arg(999999).arg(m_owner.id),
            QString("ws://%1/room/1/x%2/%3").arg(address).arg(roomId).arg(m_owner.id),
            QString("ws://%1/room/2/%2/%3").arg(address).arg(roomId).arg(m_owner.id),
        };
        for (const QString &url : urls) {
            RoomSocket socket(url);
            // The refusal comes as a message on an open socket and the close follows, so the
            // client has a text to show.
            const auto refused = socket.next(ACTION_ROOM_ERROR);
            QVERIFY2(refused && !refused->msg.isEmpty(), qPrintable(url));
            QVERIFY2(socket.waitForClose(), qPrintable(url));
            // Looks through the whole log, because `next()` would have silently passed over room
            // data sent before the refusal.
            for (const Received &message : socket.received())
                QVERIFY2(message.action != ACTION_INIT_DATA, qPrintable(url));
        }
    }

    void onlyTheOwnerRulesTheRoom()
    {
        // The guest sits on floor 2 and the stranger on floor 3. The stranger stays unconnected at
        // first, as the refused kick needs only its seat.
        const int roomId = roomWith(m_owner, {m_guest, m_stranger});
        QVERIFY(roomId > 0);
        RoomSocket owner(m_service->roomAddress(), roomId, m_owner.id);
        RoomSocket guest(m_service->roomAddress(), roomId, m_guest.id);
        // Both must be in the room before anything changes; a member who connects later would miss
        // the notices read below.
        QVERIFY(owner.next(ACTION_INIT_DATA) && guest.next(ACTION_INIT_DATA));

        // The name of each attempt labels a failure. The calls are good in themselves and only
        // come from the wrong account, so the message must be the one about ownership.
        const QList<QPair<QString, Send>> ownersOnly{
            {"kick", [&](QyxApi *api, ApiCallback done,
                         void *context) { api->kickMember(roomId, m_stranger.id, done, false, context); }},
            {"changeOwner", [&](QyxApi *api, ApiCallback done,
                                void *context) { api->changeOwner(roomId, m_guest.id, done, false, context); }},
            {"extend",
             [&](QyxApi *api, ApiCallback done, void *context) { api->extendRoom(roomId, done, false, context); }},
            {"destroy",
             [&](QyxApi *api, ApiCallback done, void *context) { api->destroyRoom(roomId, done, false, context); }},
        };
        // None of these may take effect: the steps below still need the stranger's seat, the
        // owner's rights and the room itself.
        for (const auto &attempt : ownersOnly) {
            const Answer refused = callAs(m_guest, attempt.second);
            QVERIFY2(refused.status() == 1, qPrintable(attempt.first));
            QVERIFY2(refused.reply.value("msg").toString() == QString::fromUtf8("只有房主可以这样做"),
                     qPrintable(attempt.first));
        }

        const Answer extended = callAs(m_owner, [&](QyxApi *api, ApiCallback done, void *context) {
            api->extendRoom(roomId, done, false, context);
        });
        QCOMPARE(extended.status(), 0);
        // The data of this answer is a plain number, the seconds left, so it is read from the
        // reply directly. Close to 3600 remaining plus 3600 added gives just under 7200.
        const int left = extended.reply.value("data").toInt();
        QVERIFY2(left > 7100 && left <= 7200, qPrintable(QString::number(left)));
        // The one who made the call is told over the socket as well, so every client can update
        // from the same message.
        for (RoomSocket *socket : {&owner, &guest}) {
            const std::unique_ptr<RoomExtend> extend(RoomExtend::fromJson(socket->data(ACTION_EXTEND_DATE)));
            QVERIFY(extend);
            QCOMPARE(extend->extendSecond, 3600);
            QCOMPARE(extend->roomId, roomId);
        }

        const Answer handedOver = callAs(m_owner, [&](QyxApi *api, ApiCallback done, void *context) {
            api->changeOwner(roomId, m_guest.id, done, false, context);
        });
        QCOMPARE(handedOver.status(), 0);
        for (RoomSocket *socket : {&owner, &guest}) {
            const std::unique_ptr<OwnerChange> change(OwnerChange::fromJson(socket->data(ACTION_CHANGE_OWNER)));
            QVERIFY(change);
            QCOMPARE(change->orgOwner, m_owner.id);
            QCOMPARE(change->changeTo, m_guest.id);
        }
        // The former owner rules no more; the new one removes a member, but not itself.
        QCOMPARE(callAs(m_owner, [&](QyxApi *api, ApiCallback done,
                                     void *context) { api->kickMember(roomId, m_stranger.id, done, false, context); })
                     .status(),
                 1);
        // The status is the same as for a member without rights, but here the caller is the owner
        // and names itself.
        QCOMPARE(callAs(m_guest, [&](QyxApi *api, ApiCallback done,
                                     void *context) { api->kickMember(roomId, m_guest.id, done, false, context); })
                     .status(),
                 1);
        // Gets in only because the kick attempts above were refused and its seat is intact.
        RoomSocket stranger(m_service->roomAddress(), roomId, m_stranger.id);
        QVERIFY(stranger.next(ACTION_INIT_DATA));
        const Answer kicked = callAs(m_guest, [&](QyxApi *api, ApiCallback done, void *context) {
            api->kickMember(roomId, m_stranger.id, done, false, context);
        });
        QCOMPARE(kicked.status(), 0);
        // The removed member is among those told, so it learns the reason before its socket
        // closes.
        for (RoomSocket *socket : {&owner, &guest, &stranger}) {
            const std::unique_ptr<RoomMember> gone(RoomMember::fromJson(socket->data(ACTION_KICK)));
            QVERIFY(gone);
            QCOMPARE(gone->memberId, m_stranger.id);
            QCOMPARE(gone->layerId, 3);
        }
        // The removed member's socket is closed; without a seat there is no way back in.
        QVERIFY(stranger.waitForClose());
        RoomSocket back(m_service->roomAddress(), roomId, m_stranger.id);
        QVERIFY(back.next(ACTION_ROOM_ERROR));
        QVERIFY(back.waitForClose());
        owner.sendPayload("next", 1, 1, nullptr, 0);
        // The first paint in this room, so it gets number 1. It also shows that the former owner
        // keeps its seat and can still paint.
        QCOMPARE(owner.data(ACTION_PAINT_BROADCAST, MSG_TYPE_RESPONSE).value("paintSeq").toInt(), 1);

        const Answer closed = callAs(m_guest, [&](QyxApi *api, ApiCallback done, void *context) {
            api->destroyRoom(roomId, done, false, context);
        });
        QCOMPARE(closed.status(), 0);
        // The closing is announced with the same action as a refused entry, followed by the end of
        // the connection.
        QVERIFY(owner.next(ACTION_ROOM_ERROR));
        QVERIFY(owner.waitForClose() && guest.waitForClose());
        // The former owner held a seat until the end, yet hears that the room is closed: this goes
        // before the answer for members already seated.
        const Answer rejoin = callAs(m_owner, [&](QyxApi *api, ApiCallback done, void *context) {
            api->joinRoom(roomId, "", 3, done, false, context);
        });
        QCOMPARE(rejoin.reply.value("msg").toString(), QString::fromUtf8("房间已关闭"));
    }

    void controlOfAFloorIsAskedAndAnswered()
    {
        const int roomId = roomWith(m_owner, {m_guest});
        QVERIFY(roomId > 0);
        RoomSocket owner(m_service->roomAddress(), roomId, m_owner.id);
        RoomSocket guest(m_service->roomAddress(), roomId, m_guest.id);
        QVERIFY(owner.next(ACTION_INIT_DATA) && guest.next(ACTION_INIT_DATA));
        // All requests for control come from the owner here. `deal` takes the answering account as
        // a parameter, because who may answer is part of the test.
        const auto apply = [&](int layer) {
            return callAs(m_owner, [&](QyxApi *api, ApiCallback done, void *context) {
                api->applyControl(roomId, layer, done, false, context);
            });
        };
        const auto deal = [&](const Account &who, int applyId, bool accept) {
            return callAs(who, [&](QyxApi *api, ApiCallback done, void *context) {
                api->dealControl(roomId, applyId, accept, done, false, context);
            });
        };
        const auto release = [&](int layer) {
            return callAs(m_owner, [&](QyxApi *api, ApiCallback done, void *context) {
                api->releaseControl(roomId, layer, done, false, context);
            });
        };

        // Floor 1 is the owner's own.
        QCOMPARE(apply(1).status(), 1);
        // The room has only three floors, so there is no fourth to ask for.
        QCOMPARE(apply(4).status(), 1);
        const Answer asked = apply(2);
        QCOMPARE(asked.status(), 0);
        const std::unique_ptr<ReqControlNotice> notice(ReqControlNotice::fromJson(guest.data(ACTION_CONTROL_APPLY)));
        QVERIFY(notice && notice->user);
        // The id in the HTTP answer and the one in the guest's message must agree, since the
        // guest's decision refers to it.
        QCOMPARE(notice->applyId, asked.data().value("applyId").toInt());
        QCOMPARE(notice->layerId, 2);
        QCOMPARE(notice->roomId, roomId);
        QCOMPARE(notice->user->nick, m_owner.nick);
        // Only the floor's member answers, once.
        QCOMPARE(deal(m_owner, notice->applyId, true).status(), 1);
        // Succeeds although the owner has just tried to answer its own request: that refused
        // attempt must not use the request up. The guest's second answer then finds it settled.
        QCOMPARE(deal(m_guest, notice->applyId, true).status(), 0);
        QCOMPARE(deal(m_guest, notice->applyId, true).status(), 1);
        // Both sides get the result, the one who asked and the one who agreed.
        for (RoomSocket *socket : {&owner, &guest}) {
            const std::unique_ptr<ControlRet> success(ControlRet::fromJson(socket->data(ACTION_CONTROL_SUCCESS)));
            QVERIFY(success && success->applyUser && success->answerUser);
            QCOMPARE(success->applyUser->id, m_owner.id);
            QCOMPARE(success->answerUser->id, m_guest.id);
            QCOMPARE(success->layerId, 2);
        }
        // The room data of a newcomer holds the control.
        QVERIFY(m_service->sendInitDataAgain(m_guest.id));
        // Reads the second room data of this socket, as the first was taken above. It lists the
        // controls in force, so a client that connects late can catch up.
        const std::unique_ptr<RoomInitData> init(RoomInitData::fromJson(guest.data(ACTION_INIT_DATA)));
        QVERIFY(init);
        QCOMPARE(init->controls.size(), 1);
        QCOMPARE(init->controls.at(0)->userId, m_owner.id);
        QCOMPARE(init->controls.at(0)->targetUserId, m_guest.id);
        QVERIFY(init->controls.at(0)->targetUser);

        // Asking for a floor already under control needs no new consent: the owner is told that
        // the control is kept.
        QCOMPARE(apply(2).status(), 0);
        const std::unique_ptr<ControlRet> kept(ControlRet::fromJson(owner.data(ACTION_CONTROL_KEEP)));
        QVERIFY(kept);
        QCOMPARE(kept->layerId, 2);
        QCOMPARE(release(2).status(), 0);
        // The first release ended the control, so there is nothing left to give back.
        QCOMPARE(release(2).status(), 1);
        const std::unique_ptr<RoomControls> released(RoomControls::fromJson(guest.data(ACTION_CONTROL_RELEASE)));
        QVERIFY(released && released->user);
        QCOMPARE(released->user->id, m_owner.id);
        // The message lists the controls that remain after the release. There was only one, so the
        // list is empty.
        QVERIFY(released->controls.isEmpty());

        const Answer again = apply(2);
        // A refusal is a successful answer for the guest, hence status 0; the owner learns the
        // outcome over the socket.
        QCOMPARE(deal(m_guest, again.data().value("applyId").toInt(), false).status(), 0);
        const std::unique_ptr<ControlRet> refused(ControlRet::fromJson(owner.data(ACTION_CONTROL_REFUSE)));
        QVERIFY(refused && refused->answerUser);
        QCOMPARE(refused->answerUser->nick, m_guest.nick);

        // An empty floor has nobody to ask: the control holds at once.
        QCOMPARE(apply(3).status(), 0);
        const std::unique_ptr<ControlRet> empty(ControlRet::fromJson(guest.data(ACTION_CONTROL_SUCCESS)));
        // Nobody gave consent, so the message has no answering user. Code that reads it has to
        // allow for the null pointer.
        QVERIFY(empty && empty->applyUser && !empty->answerUser);
        QCOMPARE(empty->layerId, 3);

        // Removing a member ends the controls it granted; the others stay.
        QCOMPARE(deal(m_guest, apply(2).data().value("applyId").toInt(), true).status(), 0);
        QVERIFY(owner.next(ACTION_CONTROL_SUCCESS));
        QCOMPARE(callAs(m_owner, [&](QyxApi *api, ApiCallback done,
                                     void *context) { api->kickMember(roomId, m_guest.id, done, false, context); })
                     .status(),
                 0);
        // The kick has to be read before the release that follows it, because `next()` would pass
        // over whatever comes earlier.
        QVERIFY(owner.next(ACTION_KICK));
        const std::unique_ptr<RoomControls> left(RoomControls::fromJson(owner.data(ACTION_CONTROL_RELEASE)));
        QVERIFY(left && left->user);
        // The user in the message is the removed member and not the one who held the control.
        QCOMPARE(left->user->id, m_guest.id);
        QCOMPARE(left->controls.size(), 1);
        // Control of the empty floor 3 depended on no member's consent and therefore survives.
        QCOMPARE(left->controls.at(0)->layerId, 3);
    }

    void theHistoryGivesChunksInlineAndInPaintFiles()
    {
        const int roomId = roomWith(m_owner, {m_guest});
        QVERIFY(roomId > 0);
        RoomSocket owner(m_service->roomAddress(), roomId, m_owner.id);
        QVERIFY(owner.next(ACTION_INIT_DATA));
        // The empty first entry makes the index equal to the paint number, which starts at 1.
        QList<QByteArray> chunks{QByteArray()};
        // Waits for the answer to each chunk before it sends the next, so the numbers follow the
        // order of sending.
        const auto paint = [&](int count) {
            for (int i = 0; i < count; ++i) {
                // The list already holds one entry, so the first payload is "chunk-1", the same
                // number its answer must carry.
                const QByteArray payload = QString("chunk-%1").arg(chunks.size()).toLatin1();
                owner.sendPayload(payload, 1, 1, nullptr, 0);
                chunks.append('\x04' + payload);
                if (owner.data(ACTION_PAINT_BROADCAST, MSG_TYPE_RESPONSE).value("paintSeq").toInt()
                    != chunks.size() - 1)
                    return false;
            }
            return true;
        };
        const auto history = [&](const Account &who, int startSeq, int pageSize) {
            // The start number is exclusive: asking from 3 begins with chunk 4, so a client can
            // pass the last number it holds. A page size of 0 brings everything.
            return callAs(who, [&](QyxApi *api, ApiCallback done, void *context) {
                api->getRoomMessages(roomId, startSeq, pageSize, done, false, context);
            });
        };
        /// The entries as "seq:type", the inline ones checked against what was sent.
        const auto entries = [&](const Answer &answer) {
            QStringList list;
            const std::unique_ptr<HistoryPaintData> data(HistoryPaintData::fromJson(answer.reply));
            if (!data || data->status != 0)
                return QStringList{"refused"};
            for (const HistoryPaintItem *item : data->items) {
                list.append(QString("%1:%2").arg(item->seq).arg(item->type));
                // Type 2 carries the chunk itself and is compared with what was sent. Type 1
                // carries the address of a paint file, which is opened further down. `value()`
                // gives an empty array for a number never sent, so that shows as a wrong chunk
                // too.
                if (item->type == 2 && (item->userId != m_owner.id || chunkOf(item->msg) != chunks.value(item->seq)))
                    list.append("wrong chunk");
            }
            return list;
        };

        QVERIFY(paint(5));
        QCOMPARE(entries(history(m_guest, 0, 0)), QStringList({"1:2", "2:2", "3:2", "4:2", "5:2"}));
        QCOMPARE(entries(history(m_guest, 3, 0)), QStringList({"4:2", "5:2"}));
        QCOMPARE(entries(history(m_guest, 0, 2)), QStringList({"1:2", "2:2"}));
        // Reading the history takes a seat in the room, just like the socket.
        QCOMPARE(history(m_stranger, 0, 0).status(), 1);

        // Set after five chunks, which were all still inline. The next five complete two files,
        // ending at 6 and at 9, and leave chunk 10 inline.
        QVERIFY(m_service->packPaintFilesEvery(3));
        QVERIFY(paint(5));
        // Set back before anything else is checked, because the other slots share this service.
        QVERIFY(m_service->packPaintFilesEvery(0));
        QCOMPARE(entries(history(m_guest, 0, 0)), QStringList({"6:1", "9:1", "10:2"}));
        // A file is listed under its last number. Asking from 7 still brings the whole file that
        // ends at 9, and the one ending at 6 is left out.
        QCOMPARE(entries(history(m_guest, 7, 0)), QStringList({"9:1", "10:2"}));

        // The paint files hold every chunk up to 9 in order, as the history reader takes them apart.
        const std::unique_ptr<HistoryPaintData> data(HistoryPaintData::fromJson(history(m_guest, 0, 0).reply));
        QTemporaryDir folder;
        QList<FileRecord> records;
        // The first two entries are the files; the third is the inline chunk 10.
        for (int i = 0; i < 2; ++i) {
            const QString url = data->items.at(i)->msg;
            QVERIFY2(url.startsWith(m_service->base() + "/room/paintfile/"), qPrintable(url));
            // Only the path is used, because `plain()` puts the base address in front again.
            const auto download = plain("GET", QUrl(url).path(), {});
            QCOMPARE(download.first, 200);
            const QString zip = folder.filePath(QString("%1.zip").arg(i));
            QFile file(zip);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(download.second) == download.second.size());
            // Closing writes out what is still buffered. The unpacking opens the file by its name
            // and could otherwise find it incomplete.
            file.close();
            const QStringList unpacked = JlCompress::extractDir(zip, folder.filePath(QString::number(i)));
            QCOMPARE(unpacked.size(), 1);
            QFile entry(unpacked.first());
            QVERIFY(entry.open(QIODevice::ReadOnly));
            bool exact = false;
            // The records of both files go into one list, which shows that the second continues
            // where the first ends, without gap or repeat.
            records += recordsOf(entry.readAll(), &exact);
            QVERIFY(exact);
        }
        QList<FileRecord> expected;
        for (int seq = 1; seq <= 9; ++seq)
            expected.append({quint32(seq), quint32(m_owner.id), chunks.at(seq)});
        QVERIFY(records == expected);

        // A well-formed name that no history answer gave out.
        QCOMPARE(plain("GET", "/room/paintfile/1-1-3-0123456789abcdef.zip", {}).first, 404);
        // A path that climbs out of the paint file folder gets the same 404.
        QCOMPARE(plain("GET", "/room/paintfile/../service.sqlite", {}).first, 404);
    }

    void aMemberWhoSendsTooMuchIsClosedAlone_data()
    {
        // Qt Test runs the slot of the same name once for each row below, with these two columns
        // as its input.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("closeCode");
        // 66 kB on the wire that unpack to 16 MiB: refused from its length field alone.
        QTest::newRow("a frame that unpacks to 16 MiB") << "bomb" << int(QWebSocketProtocol::CloseCodeTooMuchData);
        // Each frame within bounds, but far more of them each second than any painting member sends.
        QTest::newRow("a flood of frames that unpack to 200 KiB each")
            << "flood" << int(QWebSocketProtocol::CloseCodePolicyViolated);
    }

    void aMemberWhoSendsTooMuchIsClosedAlone()
    {
        QFETCH(QString, kind);
        QFETCH(int, closeCode);
        // Each row signs in with its own number, 13800001101 or 13800001102, as both run against
        // the same service.
        const Account hostileAccount = signIn(QString("1380000%1").arg(kind == "bomb" ? 1101 : 1102));
        QVERIFY(hostileAccount.id > 0);
        const int roomId = roomWith(m_owner, {m_guest, hostileAccount});
        QVERIFY(roomId > 0);
        RoomSocket owner(m_service->roomAddress(), roomId, m_owner.id);
        RoomSocket guest(m_service->roomAddress(), roomId, m_guest.id);
        RoomSocket hostile(m_service->roomAddress(), roomId, hostileAccount.id);
        QVERIFY(owner.next(ACTION_INIT_DATA) && guest.next(ACTION_INIT_DATA) && hostile.next(ACTION_INIT_DATA));

        if (kind == "bomb") {
            // LZ4 needs about one byte for 255 repeated ones, so 16,777,216 zero bytes shrink to
            // roughly 66,000.
            const QByteArray frame = frameOfText(QByteArray(16 * 1024 * 1024, '\0'));
            // Makes sure that the frame is small on the wire, so what gets it refused is the size
            // it claims to unpack to.
            QVERIFY(frame.size() < 70 * 1024);
            for (int i = 0; i < 20; ++i)
                hostile.socket().sendBinaryMessage(frame);
        } else {
            // Valid JSON with an action nobody knows, so neither its form nor its single size is
            // the reason for the close.
            const QByteArray text = "{\"action\":\"x\",\"msg\":\"" + QByteArray(200 * 1024, 'x') + "\"}";
            const QByteArray frame = frameOfText(text);
            // At most 400 frames, about 78 MiB unpacked. The loop ends early once the close has
            // been noticed.
            for (int i = 0; i < 400 && !hostile.isClosed(); ++i) {
                hostile.socket().sendBinaryMessage(frame);
                // Lets the event loop run every 50 frames. Without it the frames would pile up
                // unsent and `isClosed()` could not change inside the loop.
                if (i % 50 == 0)
                    QTest::qWait(1);
            }
        }
        // The member is told why, in the text its client shows, and its connection is closed with the reason.
        const auto told = hostile.next(ACTION_ROOM_ERROR);
        QVERIFY(told);
        QVERIFY(!told->msg.isEmpty());
        QVERIFY(hostile.waitForClose());
        QCOMPARE(int(hostile.socket().closeCode()), closeCode);
        // For the rest of the room this looks like any other member going offline.
        QCOMPARE(owner.data(ACTION_USER_OFFLINE).value("userId").toInt(), hostileAccount.id);

        // The others paint on as before.
        guest.sendPayload("after", 1, 1, nullptr, 0);
        QVERIFY(!guest.data(ACTION_PAINT_BROADCAST, MSG_TYPE_RESPONSE).isEmpty());
        // Compares only the end, because a leading byte stands before the payload in the chunk.
        QVERIFY(chunkOf(owner.data(ACTION_PAINT_BROADCAST, MSG_TYPE_BROADCAST).value("paintContent").toString())
                    .endsWith("after"));
        QVERIFY(!owner.isClosed() && !guest.isClosed());
    }

    void anUnmaskedFrameIsAProtocolError()
    {
        // The guest is the witness here: its socket stays open and shows afterwards that the room
        // still works.
        const int roomId = roomWith(m_owner, {m_guest});
        QVERIFY(roomId > 0);
        RoomSocket guest(m_service->roomAddress(), roomId, m_guest.id);
        QVERIFY(guest.next(ACTION_INIT_DATA));

        // A client that speaks the handshake right but sends its frame without a mask.
        QTcpSocket raw;
        // The address is host and port without a scheme, which a plain TCP socket takes
        // separately.
        const QStringList address = m_service->roomAddress().split(':');
        raw.connectToHost(address.at(0), quint16(address.at(1).toInt()));
        QVERIFY(raw.waitForConnected(WaitMs));
        // QWebSocket masks its frames by itself, so the handshake is written by hand to reach the
        // room without it.
        raw.write(QString("GET /room/1/%1/%2 HTTP/1.1\r\nHost: %3\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
                      .arg(roomId)
                      .arg(m_owner.id)
                      .arg(m_service->roomAddress())
                      .toLatin1());
        QByteArray answer;
        // Bytes may come in pieces, so they are gathered until the blank line that ends the HTTP
        // header. Anything behind it already belongs to the first frames.
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += raw.readAll();
                return answer.contains("\r\n\r\n");
            },
            WaitMs));
        QVERIFY(answer.startsWith("HTTP/1.1 101"));
        // A complete and proper paint request, so that the missing mask is the only thing wrong
        // with the frame.
        WebSocketDataEntity paint;
        paint.action = ACTION_PAINT_BROADCAST;
        paint.msgType = MSG_TYPE_REQUEST;
        paint.direction = DIRECTION_C2S;
        // The size 9 is needed because the literal begins with a zero byte; without it the array
        // would end right there and be empty.
        paint.data = QJsonObject{{"data", QString::fromLatin1(QByteArray("\x00unmasked", 9).toBase64())}};
        const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(paint));
        // Up to 125 bytes the length fits into the one header byte written next; a longer frame
        // would need the extended form.
        QVERIFY(frame->size() < 126);
        // 0x82 is the final-fragment bit 0x80 plus opcode 2 for binary. The second byte is the
        // bare length, and its clear top bit says that there is no mask.
        raw.write(QByteArray(1, char(0x82)) + QByteArray(1, char(frame->size())) + *frame);
        // Reads until the server has ended the connection, so the close frame is in the buffer by
        // then.
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += raw.readAll();
                return raw.state() == QAbstractSocket::UnconnectedState;
            },
            WaitMs));
        answer += raw.readAll();

        // The server answers with a close frame of code 1002 and takes nothing of the frame.
        const auto frames = serverFrames(answer.mid(answer.indexOf("\r\n\r\n") + 4));
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.last().first, 8);
        // A close frame begins its payload with a two-byte code, so the next line may read both
        // bytes.
        QVERIFY(frames.last().second.size() >= 2);
        // Highest byte first: 0x03 and 0xEA give 3 * 256 + 234 = 1002, the code for a protocol
        // error.
        QCOMPARE(quint8(frames.last().second.at(0)) << 8 | quint8(frames.last().second.at(1)), 1002);
        for (const auto &sent : frames)
            QVERIFY(sent.first == 8 || !sent.second.isEmpty());
        guest.sendPayload("masked", 1, 1, nullptr, 0);
        const QJsonObject response = guest.data(ACTION_PAINT_BROADCAST, MSG_TYPE_RESPONSE);
        QVERIFY(!response.isEmpty());
        // Number 1 goes to the guest, so the unmasked paint was neither stored nor numbered.
        QCOMPARE(response.value("paintSeq").toInt(), 1);
    }

    void paintDataBeyondAQuotaIsRefusedWithAMessage()
    {
        // A second service with small limits of its own, so the rooms of the other slots keep
        // theirs.
        WebService limited(QString(), QString(), {"--room-member-quota", "1", "--room-quota", "2"});
        QVERIFY(limited.isRunning());
        // Sends the client's api to this service; the last line of the test turns it back to the
        // shared one.
        limited.useForSettings();
        const Account first = signIn(limited, "13800002001");
        const Account second = signIn(limited, "13800002002");
        const Account third = signIn(limited, "13800002003");
        QVERIFY(first.id > 0 && second.id > 0 && third.id > 0);
        const int roomId = roomWith(first, {second, third});
        QVERIFY(roomId > 0);
        RoomSocket one(limited.roomAddress(), roomId, first.id);
        RoomSocket two(limited.roomAddress(), roomId, second.id);
        RoomSocket three(limited.roomAddress(), roomId, third.id);
        QVERIFY(one.next(ACTION_INIT_DATA) && two.next(ACTION_INIT_DATA) && three.next(ACTION_INIT_DATA));

        // The chunks a member sends, each answered, until the first that is refused; -1 when none was refused.
        const auto sendUntilRefused = [](RoomSocket &socket, int chunks) {
            // A refused chunk gets no answer, so the wait runs out and the index returned equals
            // the number of chunks accepted before it. Each refusal thus costs the full wait.
            for (int i = 0; i < chunks; ++i) {
                // One byte goes in front of the 5000, so each chunk counts as 5001.
                socket.sendPayload(QByteArray(5000, char('a' + i % 26)), 1, 1, nullptr, 0);
                const auto answer = socket.next(ACTION_PAINT_BROADCAST, MSG_TYPE_RESPONSE);
                if (!answer)
                    return i;
            }
            return -1;
        };
        const auto refusalOf = [](RoomSocket &socket) {
            // Searches the log from its start, because the wait for an answer has already moved
            // the read position past the refusal.
            for (const Received &message : socket.received())
                if (message.action == ACTION_ROOM_ERROR)
                    return message.msg;
            return QString();
        };
        // A member's own quota: 1 MiB holds 209 chunks of 5001 bytes, the next is refused and the member told.
        QCOMPARE(sendUntilRefused(one, 215), 209);
        // 209 chunks make 1,045,209 bytes; one more would be 1,050,210, above the 1,048,576 of 1
        // MiB.
        QVERIFY(refusalOf(one).contains(QString::fromUtf8("您在本房间")));
        // Going over a quota costs the chunk, not the connection, unlike a flood of frames.
        QVERIFY(!one.isClosed());
        // The room's: with 1 MiB of the first member's, the second's 200 chunks fit, the third's 10th does not.
        QCOMPARE(sendUntilRefused(two, 200), -1);
        // The first two members hold 1,045,209 and 1,000,200 bytes, which leaves 51,743 of the
        // room's 2 MiB. Ten chunks take 50,010 of that, and an eleventh does not fit.
        QCOMPARE(sendUntilRefused(three, 20), 10);
        QVERIFY(refusalOf(three).contains(QString::fromUtf8("本房间的绘画数据已达上限")));
        QVERIFY(refusalOf(two).isEmpty());

        // The counts hold across a restart of the service.
        QVERIFY(limited.restart());
        // The address is asked for anew and a new socket opened, as the restart ended the old
        // connections.
        RoomSocket again(limited.roomAddress(), roomId, second.id);
        QVERIFY(again.next(ACTION_INIT_DATA));
        // Only 1,733 bytes are left in the room, so the very first chunk is refused. The second
        // member is still below its own limit, so the message must be the room's.
        QCOMPARE(sendUntilRefused(again, 20), 0);
        QVERIFY(refusalOf(again).contains(QString::fromUtf8("本房间的绘画数据已达上限")));
        // Without this the slots that follow would send their calls to a service that ends with
        // this function.
        m_service->useForSettings();
    }

    void paintFaultsReachOneMember()
    {
        const int roomId = roomWith(m_owner, {m_guest});
        QVERIFY(roomId > 0);
        RoomSocket owner(m_service->roomAddress(), roomId, m_owner.id);
        RoomSocket guest(m_service->roomAddress(), roomId, m_guest.id);
        QVERIFY(owner.next(ACTION_INIT_DATA) && guest.next(ACTION_INIT_DATA));
        // Waits for the owner's answers only. Those must keep coming even while broadcasts to
        // others are skipped or held.
        const auto paint = [&](int count) {
            for (int i = 0; i < count; ++i) {
                owner.sendPayload("x", 1, 1, nullptr, 0);
                if (owner.data(ACTION_PAINT_BROADCAST, MSG_TYPE_RESPONSE).isEmpty())
                    return false;
            }
            return true;
        };

        // A skipped number: the guest's next broadcast is left out, so it sees 2 after nothing.
        QVERIFY(m_service->skipNextBroadcast(m_guest.id));
        QVERIFY(paint(2));
        // Number 1 was the broadcast left out. The number itself is used up, so the guest can tell
        // from the gap that something is missing.
        QCOMPARE(guest.data(ACTION_PAINT_BROADCAST, MSG_TYPE_BROADCAST).value("paintSeq").toInt(), 2);
        for (const Received &message : guest.received())
            QVERIFY(message.data.value("paintSeq").toInt() != 1);

        // Held broadcasts stay back behind a second room data, and then come in order.
        const int before = guest.received().size();
        QVERIFY(m_service->holdBroadcasts());
        QVERIFY(paint(2));
        QVERIFY(m_service->sendInitDataAgain(m_guest.id));
        // Serves as the marker: the two paints were answered before this room data was asked for,
        // so a broadcast that was not held would stand ahead of it in the log.
        QVERIFY(guest.next(ACTION_INIT_DATA));
        for (int i = before; i < guest.received().size(); ++i)
            QVERIFY(guest.received().at(i).action != ACTION_PAINT_BROADCAST);
        QVERIFY(m_service->releaseBroadcasts());
        // Held broadcasts are delayed and not dropped, unlike the skipped one above, so no number
        // is missing.
        QCOMPARE(guest.data(ACTION_PAINT_BROADCAST, MSG_TYPE_BROADCAST).value("paintSeq").toInt(), 3);
        QCOMPARE(guest.data(ACTION_PAINT_BROADCAST, MSG_TYPE_BROADCAST).value("paintSeq").toInt(), 4);
    }

    void socketFaultsReachOneMember()
    {
        const int roomId = roomWith(m_owner, {m_guest});
        QVERIFY(roomId > 0);
        RoomSocket owner(m_service->roomAddress(), roomId, m_owner.id);
        RoomSocket guest(m_service->roomAddress(), roomId, m_guest.id);
        QVERIFY(owner.next(ACTION_INIT_DATA) && guest.next(ACTION_INIT_DATA));

        // Each malformed frame reaches the guest as one message that yields no envelope; the socket stays.
        for (const QString &kind : QStringList{"short", "huge", "lz4", "nonjson"}) {
            // Equals the index at which the next message will be stored.
            const int before = guest.received().size();
            QVERIFY2(m_service->sendMalformedFrame(m_guest.id, kind), qPrintable(kind));
            QVERIFY2(guest.waitForCount(before + 1), qPrintable(kind));
            QVERIFY2(!guest.received().at(before).decoded, qPrintable(kind));
            // Three bytes cannot even hold the four-byte length field, the shortest case the
            // decoder has to cope with.
            if (kind == "short")
                QCOMPARE(guest.received().at(before).bytes.size(), 3);
        }
        // An unknown kind is reported as a failure, so a misspelt name in a test cannot pass as a
        // frame sent.
        QVERIFY(!m_service->sendMalformedFrame(m_guest.id, "other"));
        owner.sendPayload("still here", 1, 1, nullptr, 0);
        // `next()` steps over the four undecodable messages and finds the first paint, so the
        // connection survived them.
        QCOMPARE(guest.data(ACTION_PAINT_BROADCAST, MSG_TYPE_BROADCAST).value("paintSeq").toInt(), 1);

        QVERIFY(m_service->dropRoomSocket(m_guest.id));
        QVERIFY(guest.waitForClose());
        QCOMPARE(owner.data(ACTION_USER_OFFLINE).value("userId").toInt(), m_guest.id);
        // The guest has no connection left to drop, and the call says so.
        QVERIFY(!m_service->dropRoomSocket(m_guest.id));
        QVERIFY(!owner.isClosed());
    }

    void aPaintRequestsNumbersAreReadOnlyWhenTheyAreInts_data()
    {
        // JSON numbers are doubles, so values no integer can hold may well arrive in a request.
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("answered");
        QTest::newRow("an int") << 7.0 << 7;
        QTest::newRow("far beyond any integer") << 1e300 << 0;
        QTest::newRow("far below any integer") << -1e300 << 0;
        // 1e19 lies above the largest signed 64-bit value, about 9.2e18, so a detour through a
        // 64-bit integer would not make it valid.
        QTest::newRow("beyond 64 bits") << 1e19 << 0;
        // 2147483648 is 2 to the power of 31, one more than the largest int.
        QTest::newRow("just beyond int") << 2147483648.0 << 0;
        // Must not be cut to 2: a number with a fraction counts as no int at all.
        QTest::newRow("a fraction") << 2.5 << 0;
    }

    void aPaintRequestsNumbersAreReadOnlyWhenTheyAreInts()
    {
        QFETCH(double, number);
        QFETCH(int, answered);
        const int roomId = roomWith(m_owner, {});
        QVERIFY(roomId > 0);
        RoomSocket owner(m_service->roomAddress(), roomId, m_owner.id);
        QVERIFY(owner.next(ACTION_INIT_DATA));

        // The member's own numbers come back in the answer; one that is no int comes back as 0.
        const QList<WebSocketDataEntity *> envelopes = splitPaintData("x", 1, 1, 1, nullptr, 0);
        // A payload of one byte gives a single chunk, which is both first and last and therefore
        // carries ids and pens.
        QCOMPARE(envelopes.size(), 1);
        WebSocketDataEntity *envelope = envelopes.first();
        // The numbers are written over the finished envelope because `splitPaintData()` takes ints
        // and could not express the other rows.
        for (const char *key : {"startId", "endId", "type"})
            envelope->data.insert(key, number);
        envelope->data.insert("penIds", QJsonArray{number});
        const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(*envelope));
        // The frame holds its own encoded bytes, so the envelope can go before the sending.
        delete envelope;
        owner.socket().sendBinaryMessage(*frame);

        const QJsonObject answer = owner.data(ACTION_PAINT_BROADCAST, MSG_TYPE_RESPONSE);
        QVERIFY(!answer.isEmpty());
        // The default of -1 tells a missing or unreadable value from a real 0, so the server has
        // to write the 0 itself.
        for (const char *key : {"startId", "endId", "type"})
            QCOMPARE(answer.value(key).toInt(-1), answered);
        // A pen id that is no int stays in the list as 0 and is not dropped, so the length of the
        // list is kept.
        QCOMPARE(answer.value("penIds").toArray(), QJsonArray{answered});
        // Converting a double outside the range of int is undefined in C++, so the test also
        // checks that the service has lived through it.
        QVERIFY(m_service->isRunning());
    }
};

// The test class is defined in this source file, so the moc output has to be included below it for
// the code behind Q_OBJECT to be compiled.
MORVATELLE_TEST_MAIN(RoomServerTest)
#include "tst_roomserver.moc"
