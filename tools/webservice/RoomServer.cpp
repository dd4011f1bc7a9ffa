/*
 * Runs shared drawing rooms over two channels: web routes, entered through answer, change rooms,
 * seats and floor controls in the store, and WebSocket connections carry the paint data and the
 * notices about those changes. A member first takes a seat through create or join; only then does
 * onConnection let its socket in. Bytes pass from the gate, which checks masks, over a relay to
 * the inner socket server, then through onMessage, handleWaiting and handleFrame to onPaint, which
 * stores a chunk before passing it on. The map m_peers says who is connected where, and both
 * channels rely on it. Everything runs by signals and timers of the event loop, so handlers must
 * expect sockets to vanish between turns.
 */
#include "RoomServer.h"

#include "Paging.h"
#include "RoomPaintFile.h"
#include "Statements.h"
#include "engine/util/ByteOrder.h"
#include "team/TeamMessageCodec.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <climits>
#include <cmath>
#include <lz4.h>
#include <memory>
#include <utility>

namespace webservice {

namespace {

/// How long a new room lasts, and how much one extension adds.
constexpr qint64 RoomSeconds = 3600;
constexpr qint64 ExtendSeconds = 3600;
// The seat bounds are inclusive. The length limits below count UTF-16 units, so a character
// outside the basic plane, such as most emoji, counts as two.
constexpr int MinSeats = 2;
constexpr int MaxSeats = 8;
constexpr int MaxNameLength = 20;
constexpr int MaxNoticeLength = 1000;
/// A paint request carries one chunk of at most 5121 bytes; a message far beyond that is nobody's paint data.
constexpr int MaxIncomingMessage = 1024 * 1024;
// Counted after Base64 is undone. A full chunk of 65536 bytes is 87384 Base64 characters, which
// leaves ample room below MaxIncomingText for the envelope.
constexpr int MaxChunkBytes = 64 * 1024;
/// The most text a member's frame may announce: the envelope of the largest chunk taken, in Base64, with room to
/// spare. A frame announcing more is refused before it is unpacked.
constexpr int MaxIncomingText = 256 * 1024;
/// How often the closing of one member's connections is written to the journal at most.
constexpr qint64 ExpelLogEveryMs = 10000;
/// The unpacked bytes handled in one turn of the event loop, for all connections together.
constexpr qint64 TurnBytes = 1024 * 1024;
/// Broadcasts kept back by "hold" at most; at this count they all go out and holding ends.
constexpr int MaxHeld = 4096;
/// How long a closed socket waits for the client's part of the closing handshake.
constexpr int CloseWaitMs = 5000;
/// The connection state of a seat's member as the room data gives it.
constexpr int Online = 1;
// Besides these two, members() gives 0 for a floor nobody has taken.
constexpr int Offline = 2;

HttpReply json(const QJsonObject &object, int status = 200)
{
    HttpReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

/// The room server says success with 0, where the web API says 1.
HttpReply success(const QJsonValue &data = QJsonObject(), int status = 0)
{
    return json({{"status", status}, {"msg", "ok"}, {"data", data}});
}

// The status here is the one inside the body; the HTTP status stays 200, so a client has to read
// the body to notice a refusal.
HttpReply refusal(const QString &message, int status = 1)
{
    return json({{"status", status}, {"msg", message}, {"data", QJsonObject()}});
}

/// The store failed. Its status is not the success 0 of the room server, so that no caller takes it for one.
HttpReply storeFault()
{
    return json({{"status", 500}, {"msg", QString::fromUtf8("服务器内部错误")}, {"data", QJsonObject()}}, 500);
}

HttpReply notInRoom()
{
    return refusal(QString::fromUtf8("您不在该房间中"));
}

HttpReply onlyOwner()
{
    return refusal(QString::fromUtf8("只有房主可以这样做"));
}

QString dateTime(qint64 seconds)
{
    // The text is in the server's local time and carries no zone.
    return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd hh:mm:ss");
}

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

bool isLive(const RoomRow &room, qint64 at)
{
    // A room whose expiry equals the current second is already over. Join makes the same tests one
    // by one, to give a different message for each.
    return room.id > 0 && room.status == 1 && room.expires > at;
}

/// A whole number from an item; `fallback` when the item is missing or not one.
qint64 numberOf(const QString &text, qint64 fallback = 0)
{
    bool ok = false;
    // Trailing text or a number beyond 64 bits counts as no number: "12abc" gives the fallback,
    // not 12.
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : fallback;
}

/// A JSON number that is a whole int, else 0. The range is tested before the number is cast: a cast of a number
/// beyond the int range, or of one that is not finite, is undefined.
int intOf(const QJsonValue &value)
{
    // Text is not converted: the string "7" gives 0, just as the numbers 3.5 and 2147483648 do.
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || number < double(INT_MIN) || number > double(INT_MAX))
        return 0;
    return int(number);
}

// The history in messages() builds its links with this prefix and paintFile() cuts it off by
// length. The pattern in servesFile() spells the same prefix out, so the two must change together.
const QString PaintFilePath = "/room/paintfile/";

/// A well-made frame around any text: its length, least significant byte first, and one LZ4 block of it.
QByteArray frameOfText(const QByteArray &text)
{
    // LZ4_compressBound gives the worst-case size, so the compression cannot fail for want of
    // space; the block is then cut to the bytes really used.
    QByteArray block(LZ4_compressBound(text.size()), Qt::Uninitialized);
    block.truncate(LZ4_compress_default(text.constData(), block.data(), text.size(), block.size()));
    return u32ToBytesLE(text.size()) + block;
}

/// Follows the frames a member sends, header by header, and tells when one comes without the mask every client
/// frame must carry.
class MaskCheck
{
public:
    /// Takes the next bytes from the member; false once a frame without a mask began.
    bool take(const QByteArray &bytes)
    {
        // The position in the stream survives between calls in m_skip and m_header, because TCP
        // may split a header or a payload anywhere. While m_skip is above 0 the bytes are payload
        // and are stepped over unread; otherwise they are collected one by one until a header is
        // complete.
        int pos = 0;
        while (pos < bytes.size()) {
            if (m_skip > 0) {
                const qint64 step = qMin<qint64>(m_skip, bytes.size() - pos);
                m_skip -= step;
                pos += int(step);
                continue;
            }
            m_header += bytes.at(pos++);
            if (m_header.size() < 2)
                continue;
            // The high bit of the second header byte is the mask flag, so the verdict falls as
            // soon as two bytes are there.
            if (!(quint8(m_header.at(1)) & 0x80))
                return false;
            // A 7-bit length of 126 announces a 16-bit length after it, and 127 a 64-bit one;
            // smaller values are the length itself. The bytes 82 FE 01 00 thus mean 126, two more
            // bytes, and a payload of 256.
            const int lengthBytes = (quint8(m_header.at(1)) & 0x7f) == 126   ? 2
                                    : (quint8(m_header.at(1)) & 0x7f) == 127 ? 8
                                                                             : 0;
            // The 4 bytes of the masking key are waited for as part of the header, so that m_skip
            // afterwards covers the payload alone.
            if (m_header.size() < 2 + lengthBytes + 4)
                continue;
            quint64 length = quint8(m_header.at(1)) & 0x7f;
            if (lengthBytes > 0) {
                length = 0;
                for (int i = 0; i < lengthBytes; ++i)
                    length = (length << 8) | quint8(m_header.at(2 + i));
            }
            // A 64-bit length can exceed what qint64 holds. Uncapped it could turn negative, and
            // the payload would then be read as headers.
            m_skip = qint64(qMin<quint64>(length, quint64(1) << 62));
            m_header.clear();
        }
        return true;
    }

private:
    // The header bytes collected so far; empty between frames and during a payload.
    QByteArray m_header;
    // Payload bytes of the current frame that are still to come.
    qint64 m_skip = 0;
};

} // namespace

// One request as the route methods see it: who asks, and the numbers taken from the path. It is
// built in answer and handed on by reference for the length of that call.
struct RoomServer::Call
{
    // A reference, so a Call must not outlive the request it was made from.
    const HttpRequest &request;
    qint64 viewer = 0;
    // Stays 0 on routes whose path has no number.
    qint64 roomId = 0;
    /// The second number of the path (the floor or the request of a control route).
    qint64 second = 0;

    // The first item with the key wins when it comes twice. A missing item and a null one both
    // read as empty text, so routes cannot tell them apart.
    QString item(const QString &key) const
    {
        for (const auto &pair : request.items) {
            if (pair.first == key)
                return pair.second.isNull() ? QString("") : pair.second;
        }
        return QString("");
    }
};

// Only prepares the two servers; nothing listens until start succeeds. The run tag ends up in
// paint file names, where servesFile accepts exactly 16 hexadecimal digits, so its length is tied
// to that pattern.
RoomServer::RoomServer(const QString &databasePath, const QString &folder, const RoomLimits &limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_store(databasePath)
    , m_folder(folder)
    , m_runTag(randomHex(8))
    , m_gate(new QTcpServer(this))
    , m_server(new QWebSocketServer("morvatelle-rooms", QWebSocketServer::NonSecureMode, this))
{
    connect(m_gate, &QTcpServer::newConnection, this, &RoomServer::onGateConnection);
    connect(m_server, &QWebSocketServer::newConnection, this, &RoomServer::onConnection);
    // The traffic allowance and the log limit in expel measure time with this clock, so it must
    // run before the first connection.
    m_clock.start();
}

// The map is emptied and the signals are cut before a socket is aborted; otherwise abort would run
// onClosed, which sends notices to the sockets still waiting for their turn. The sockets are
// deleted here, while the members of this object still exist, and not left to the QObject base,
// which deletes children after those members are gone.
RoomServer::~RoomServer()
{
    const QList<QWebSocket *> sockets = m_peers.keys();
    m_peers.clear();
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

// On false `error` holds the reason, so it must point to a string. The steps go from what the
// rooms need to what members can reach: store, folder, inner socket server and last the gate.
bool RoomServer::start(QString *error)
{
    if (!m_store.open()) {
        *error = "cannot make the room tables";
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        *error = "cannot make the folder " + m_folder;
        return false;
    }
    // Port 0 lets the system choose a free one. This server must listen before the gate does,
    // because the gate's relays connect to the port it was given.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        *error = m_server->errorString();
        return false;
    }
    if (!m_gate->listen(QHostAddress::LocalHost, m_limits.port)) {
        *error = QString("cannot listen on 127.0.0.1:%1: %2").arg(m_limits.port).arg(m_gate->errorString());
        return false;
    }
    return true;
}

QString RoomServer::address() const
{
    // Gives the gate's port, not that of the inner server, whose connections are refused unless
    // they come from a relay.
    return QString("127.0.0.1:%1").arg(m_gate->serverPort());
}

// Pairs each member connection with a relay connection to the inner socket server and copies bytes
// both ways. Bytes from the member go through the mask check before they are copied; bytes to the
// member are copied as they are. The lambdas of a pair share one Relay state, which is freed when
// the last of them is gone.
void RoomServer::onGateConnection()
{
    struct Relay
    {
        /// The member's bytes up to the end of its handshake request, which pass unchecked; frames follow.
        QByteArray head;
        // Turns true at the blank line that ends the handshake request and stays so.
        bool inFrames = false;
        MaskCheck check;
        /// What came before the relay's connection was up.
        QByteArray early;
        // The relay's local port, 0 until it is connected. Kept here because it is needed again to
        // clear m_relayPorts when the member leaves.
        quint16 port = 0;
    };
    while (QTcpSocket *member = m_gate->nextPendingConnection()) {
        // A frame goes on at once, not after the last one's acknowledgement: strokes are small and come one by one.
        member->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // As a child of the member's socket the relay is deleted with it.
        auto *relay = new QTcpSocket(member);
        const auto state = std::make_shared<Relay>();
        connect(member, &QTcpSocket::readyRead, relay, [member, relay, state] {
            const QByteArray bytes = member->readAll();
            QByteArray frames = bytes;
            if (!state->inFrames) {
                state->head += bytes;
                const int end = state->head.indexOf("\r\n\r\n");
                // One read may hold the end of the handshake and the first frames together. With
                // the blank line at offset 300, the frames start at offset 304 of the collected
                // head; only that part goes to the mask check.
                frames = end < 0 ? QByteArray() : state->head.mid(end + 4);
                state->inFrames = end >= 0;
                // Bounds the memory that a connection can take up by sending a request without an
                // end.
                if (end < 0 && state->head.size() > 64 * 1024) {
                    member->abort();
                    return;
                }
            }
            if (!frames.isEmpty() && !state->check.take(frames)) {
                // A client frame without a mask: the connection is closed with a protocol error, and nothing of the
                // frame reaches the room.
                qWarning("Room connection from port %d sent a frame without a mask", member->peerPort());
                // Written by hand since the member's side is a plain TCP socket: 88 is a final
                // close frame, 02 its payload length, and 03 EA the code 1002, a protocol error.
                member->write(QByteArray("\x88\x02\x03\xea", 4));
                member->disconnectFromHost();
                // The relay's signals to the member are cut first, so that room data still
                // arriving is not written after the close frame. The member's own disconnected
                // handler does the remaining cleanup.
                relay->disconnect(member);
                relay->abort();
                return;
            }
            // Bytes that come before the relay is up wait in `early`. The connected handler writes
            // them out first, so the order of the stream is kept.
            if (relay->state() == QAbstractSocket::ConnectedState) {
                relay->write(bytes);
                relay->flush();
            } else
                state->early += bytes;
        });
        connect(relay, &QTcpSocket::connected, this, [this, relay, state] {
            relay->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // The inner server sees this port as the peer's port, and onConnection drops sockets
            // whose port is not in the set. It must therefore be entered before the handshake
            // bytes are written.
            state->port = relay->localPort();
            m_relayPorts.insert(state->port);
            relay->write(std::exchange(state->early, QByteArray()));
        });
        connect(relay, &QTcpSocket::readyRead, member, [member, relay] {
            member->write(relay->readAll());
            member->flush();
        });
        connect(relay, &QTcpSocket::disconnected, member, [member] { member->disconnectFromHost(); });
        // A relay that fails to connect emits no disconnected signal, so without this handler the
        // member would be left hanging.
        connect(relay, &QAbstractSocket::errorOccurred, member, [member, relay] {
            if (relay->state() != QAbstractSocket::ConnectedState)
                member->disconnectFromHost();
        });
        // The port is taken out of the set because the system may give it to some other connection
        // later. The member is deleted with deleteLater, as this runs inside its own signal.
        connect(member, &QTcpSocket::disconnected, this, [this, member, relay, state] {
            m_relayPorts.remove(state->port);
            relay->disconnectFromHost();
            member->deleteLater();
        });
        relay->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    }
}

// ---- The room routes ----

HttpReply RoomServer::answer(const HttpRequest &request, qint64 viewer)
{
    // Ties a path pattern to the method that answers it. The patterns are anchored at both ends,
    // so a longer path does not fall into a shorter route.
    struct Entry
    {
        QRegularExpression pattern;
        Route route;
    };
    static const QList<Entry> Entries{
        {QRegularExpression("^/room/search$"), &RoomServer::search},
        {QRegularExpression("^/room/joinedRoom/list$"), &RoomServer::joinedRooms},
        {QRegularExpression("^/room/create$"), &RoomServer::create},
        {QRegularExpression("^/room/(-?[0-9]+)/join$"), &RoomServer::join},
        {QRegularExpression("^/room/(-?[0-9]+)/extendDate$"), &RoomServer::extendDate},
        {QRegularExpression("^/room/(-?[0-9]+)/msg/list$"), &RoomServer::messages},
        {QRegularExpression("^/room/(-?[0-9]+)/quit$"), &RoomServer::quit},
        {QRegularExpression("^/room/(-?[0-9]+)/destroy$"), &RoomServer::destroy},
        {QRegularExpression("^/room/(-?[0-9]+)/kick$"), &RoomServer::kick},
        {QRegularExpression("^/room/(-?[0-9]+)/changeOwner$"), &RoomServer::changeOwner},
        {QRegularExpression("^/room/(-?[0-9]+)/control/apply/(-?[0-9]+)$"), &RoomServer::applyControl},
        {QRegularExpression("^/room/(-?[0-9]+)/control/deal/(-?[0-9]+)$"), &RoomServer::dealControl},
        {QRegularExpression("^/room/(-?[0-9]+)/control/release/(-?[0-9]+)$"), &RoomServer::releaseControl},
    };
    for (const Entry &entry : Entries) {
        const QRegularExpressionMatch match = entry.pattern.match(request.path);
        if (!match.hasMatch())
            continue;
        // The path /room/12/control/deal/5 gives room 12 and second number 5; a pattern without
        // groups gives 0 for both. A missing userId reads as -1 in the test below, so that it does
        // not pass for an account 0.
        Call call{request, viewer, numberOf(match.captured(1)), numberOf(match.captured(2))};
        // The account of the login is the one every request speaks for.
        if (entry.route != &RoomServer::search && numberOf(call.item("userId"), -1) != viewer)
            return refusal(QString::fromUtf8("用户信息不符"));
        return (this->*entry.route)(call);
    }
    return json({{"status", 404}, {"msg", QString::fromUtf8("未知的请求")}}, 404);
}

// No value means the store failed, not that the room is unlisted. The joined count is the number
// of seats, whether or not their members are connected.
std::optional<QJsonObject> RoomServer::listedRoom(const RoomRow &room, qint64 at)
{
    const auto owner = m_store.user(room.ownerId);
    const auto seats = m_store.seats(room.id);
    if (!owner || !seats)
        return std::nullopt;
    return QJsonObject{{"id", room.id},
                       {"name", room.name},
                       {"nick", owner->nick},
                       {"expireTime", dateTime(room.expires)},
                       {"joinedUserCount", seats->size()},
                       {"userLimit", room.userLimit},
                       {"type", room.type},
                       {"desc", room.notice},
                       {"currOwnerId", room.ownerId},
                       {"groupId", room.groupId},
                       {"createTime", dateTime(room.created)},
                       {"userId", room.creatorId},
                       {"allowWatch", room.allowWatch},
                       {"paintVersion", room.paintVersion},
                       {"status", room.status},
                       {"lastSecond", qMax<qint64>(0, room.expires - at)}};
}

HttpReply RoomServer::search(const Call &call)
{
    // Out-of-range sizes are moved to the nearest bound: 0 becomes 1 and 500 becomes 100, while a
    // missing or unreadable size becomes 24.
    const int pageSize = int(qBound<qint64>(1, numberOf(call.item("pageSize"), 24), 100));
    const auto offset = paging::pageOffset(call.item("pageNo"), pageSize);
    const qint64 at = now();
    // A page number that yields no offset is answered with an empty list, not with a refusal.
    if (!offset)
        return roomList(QList<RoomRow>(), at);
    const auto rooms =
        m_store.searchRooms(call.item("keyword").trimmed(), call.item("type") == "1", *offset, pageSize, at);
    return roomList(rooms, at);
}

// Takes the store's result as it came, so that both list routes share the handling of failure. If
// one room's details cannot be read, the whole reply is a fault; a shortened list would look like
// a complete one. The parameter hides the function now() in this method.
HttpReply RoomServer::roomList(const std::optional<QList<RoomRow>> &rooms, qint64 now)
{
    if (!rooms)
        return storeFault();
    QJsonArray list;
    for (const RoomRow &room : *rooms) {
        const auto listed = listedRoom(room, now);
        if (!listed)
            return storeFault();
        list.append(*listed);
    }
    return success(list);
}

HttpReply RoomServer::joinedRooms(const Call &call)
{
    const int pageSize = int(qBound<qint64>(1, numberOf(call.item("pageSize"), 3), 100));
    const auto offset = paging::pageOffset(call.item("pageNo"), pageSize);
    // Taken once, so that the query and the remaining seconds in the reply refer to the same
    // moment.
    const qint64 at = now();
    if (!offset)
        return roomList(QList<RoomRow>(), at);
    const auto rooms = m_store.joinedRooms(call.viewer, call.item("status") == "1", *offset, pageSize, at);
    return roomList(rooms, at);
}

// Tests all input before the store is touched, so a refusal leaves nothing behind.
HttpReply RoomServer::create(const Call &call)
{
    // Trimmed before it is measured: blanks alone count as no name, and blanks at the ends do not
    // use up the limit.
    const QString name = call.item("name").trimmed();
    if (name.isEmpty())
        return refusal(QString::fromUtf8("请输入房间名称"));
    if (name.size() > MaxNameLength)
        return refusal(QString::fromUtf8("房间名称最多20个字"));
    const qint64 limit = numberOf(call.item("userLimit"));
    // Compared while still 64 bits wide. Cast to int first, 4294967298 would turn into 2 and pass.
    // A missing limit reads as 0 and is refused.
    if (limit < MinSeats || limit > MaxSeats)
        return refusal(QString::fromUtf8("房间人数不正确"));
    const QString notice = call.item("desc");
    if (notice.size() > MaxNoticeLength)
        return refusal(QString::fromUtf8("房主公告太长"));
    const QString password = call.item("pwd");

    const qint64 at = now();
    RoomRow room;
    room.name = name;
    room.creatorId = call.viewer;
    room.ownerId = call.viewer;
    room.userLimit = int(limit);
    // The kind follows the password that was given, whatever kind the request names.
    room.type = password.isEmpty() ? 1 : 2;
    // Watching is allowed unless the request says "0"; a missing item allows it.
    room.allowWatch = call.item("allowWatch") == "0" ? 0 : 1;
    room.paintVersion = int(numberOf(call.item("paintVersion")));
    room.groupId = "team-" + randomHex(8);
    room.notice = notice;
    room.created = at;
    room.expires = at + RoomSeconds;
    const auto id = m_store.createRoom(room, password);
    if (!id)
        return storeFault();
    // The creator needs a seat like other members, because onConnection asks for one. Floor number
    // 0 in the answer means that no floor was given.
    const auto seat = m_store.takeSeat(*id, call.viewer, room.userLimit, at);
    if (!seat || seat->layerId == 0)
        return storeFault();
    return success(QJsonObject{{"serverAddress", address()}, {"roomId", *id}, {"groupId", room.groupId}});
}

// Tests run from the room to the member: the room must exist, be open and not have expired, even
// for someone who already has a seat. Then an existing seat is looked for, and only newcomers have
// to pass the password and the seat limit.
HttpReply RoomServer::join(const Call &call)
{
    const auto room = m_store.room(call.roomId);
    if (!room)
        return storeFault();
    const qint64 at = now();
    if (room->id == 0)
        return refusal(QString::fromUtf8("房间不存在"));
    if (room->status != 1)
        return refusal(QString::fromUtf8("房间已关闭"));
    // Tested apart from the status, since a room's time can run out while its status is still 1.
    if (room->expires <= at)
        return refusal(QString::fromUtf8("房间已过期"));
    const QJsonObject data{{"serverAddress", address()}, {"roomId", room->id}};
    const auto seat = m_store.seatOf(room->id, call.viewer);
    if (!seat)
        return storeFault();
    // A member who keeps a seat comes back to it without the password; 51 tells that the seat was there.
    if (seat->id != 0)
        return success(data, 51);
    const auto matches = m_store.passwordMatches(room->id, call.item("pwd"));
    if (!matches)
        return storeFault();
    if (!*matches)
        return refusal(QString::fromUtf8("房间密码错误"));
    const auto taken = m_store.takeSeat(room->id, call.viewer, room->userLimit, at);
    if (!taken)
        return storeFault();
    // The row came back without a floor, which is how takeSeat reports a full room; an empty
    // optional would be a store failure.
    if (taken->layerId == 0)
        return refusal(QString::fromUtf8("房间人数已满"));
    return success(data);
}

// Gives the room if the viewer owns it and it is open; otherwise it fills `refused`, which the
// caller must return as it is. Expiry is not tested here, so an owner can still extend or close a
// room whose time has run out.
std::optional<RoomRow> RoomServer::ownedRoom(const Call &call, HttpReply &refused)
{
    auto room = m_store.room(call.roomId);
    if (!room)
        refused = storeFault();
    else if (room->id == 0 || room->status != 1)
        refused = refusal(QString::fromUtf8("房间不存在"));
    else if (room->ownerId != call.viewer)
        refused = onlyOwner();
    else
        return room;
    return std::nullopt;
}

// Finds the seat of a member the owner wants to act on, with the same convention as ownedRoom.
// `self` is the message for an owner who names his own account; that test comes first and needs no
// query.
std::optional<SeatRow> RoomServer::otherMember(const Call &call, qint64 roomId, qint64 userId, const QString &self,
                                               HttpReply &refused)
{
    if (userId == call.viewer) {
        refused = refusal(self);
        return std::nullopt;
    }
    auto seat = m_store.seatOf(roomId, userId);
    if (!seat)
        refused = storeFault();
    else if (seat->id == 0)
        refused = refusal(QString::fromUtf8("该成员不在房间中"));
    else
        return seat;
    return std::nullopt;
}

HttpReply RoomServer::extendDate(const Call &call)
{
    HttpReply refused;
    const auto room = ownedRoom(call, refused);
    if (!room)
        return refused;
    const qint64 at = now();
    // Time is added to what is left, or to the present if nothing is. With 600 seconds left the
    // new end is 4200 seconds away; for a room that ended 500 seconds ago it is 3600, not 3100.
    const qint64 expires = qMax(room->expires, at) + ExtendSeconds;
    if (!m_store.setExpires(room->id, expires))
        return storeFault();
    // Sent after the store has taken the new time. The notice tells the seconds added, while the
    // reply tells the seconds remaining.
    sendToRoom(room->id, frameOf(ACTION_EXTEND_DATE, MSG_TYPE_NOTICE,
                                 {{"userId", call.viewer}, {"roomId", room->id}, {"extendSecond", ExtendSeconds}}));
    // The reply gives the room's new remaining time in seconds.
    return success(qint64(expires - at));
}

// Gives the paint history from startSeq on as one list: links to packed files first, then the
// chunks that no file holds yet, inline in Base64.
HttpReply RoomServer::messages(const Call &call)
{
    const auto room = m_store.room(call.roomId);
    const auto seat = m_store.seatOf(call.roomId, call.viewer);
    if (!room || !seat)
        return storeFault();
    if (room->id == 0 || seat->id == 0)
        return notInRoom();
    // Missing, unreadable and negative numbers all become 0, which means from the start here and
    // no limit for the page size.
    const qint64 startSeq = qMax<qint64>(0, numberOf(call.item("startSeq")));
    const qint64 pageSize = qMax<qint64>(0, numberOf(call.item("pageSize")));

    QJsonArray items;
    const auto files = m_store.paintFiles(room->id, startSeq);
    if (!files)
        return storeFault();
    for (const PaintFileRow &file : *files)
        items.append(QJsonObject{
            {"type", 1}, {"msg", m_fileBase + PaintFilePath + file.name}, {"userId", 0}, {"seq", file.lastSeq}});
    // Chunks up to packedSeq are covered by files, so the inline part begins at the later of the
    // two marks. With startSeq 10, packedSeq 200 and lastSeq 230, the files serve the stretch to
    // 200 and the inline chunks the rest.
    const auto chunks = m_store.chunks(room->id, qMax(startSeq, room->packedSeq), room->lastSeq);
    if (!chunks)
        return storeFault();
    for (const ChunkRow &chunk : *chunks)
        items.append(QJsonObject{{"type", 2},
                                 {"msg", QString::fromLatin1(chunk.data.toBase64())},
                                 {"userId", chunk.senderId},
                                 {"seq", chunk.seq}});
    // A page size of 0 asks for everything.
    while (pageSize > 0 && items.size() > pageSize)
        items.removeLast();
    return success(items);
}

// Confirms the membership and changes nothing. The other members hear of the departure when the
// socket closes, from onClosed.
HttpReply RoomServer::quit(const Call &call)
{
    const auto seat = m_store.seatOf(call.roomId, call.viewer);
    if (!seat)
        return storeFault();
    if (seat->id == 0)
        return notInRoom();
    // The seat stays the member's: coming back finds it, until the owner removes the member.
    return success();
}

HttpReply RoomServer::destroy(const Call &call)
{
    HttpReply refused;
    const auto room = ownedRoom(call, refused);
    if (!room)
        return refused;
    // The store comes before the sockets: a client that reconnects as soon as it is cut off is
    // then judged by isLive against the closed room.
    if (!m_store.closeRoom(room->id))
        return storeFault();
    const QByteArray closed =
        frameOf(ACTION_ROOM_ERROR, MSG_TYPE_NOTICE, {{"roomId", room->id}}, QString::fromUtf8("房主已关闭房间"));
    // Sockets may go while they are closed: the list is taken first.
    const auto peers = m_peers;
    for (auto peer = peers.cbegin(); peer != peers.cend(); ++peer) {
        if (peer->roomId != room->id)
            continue;
        // The owner gets no notice, since the reply to this request already tells him, but his
        // sockets are closed too.
        if (peer->userId != call.viewer)
            send(peer.key(), closed);
        closeSocket(peer.key(), QWebSocketProtocol::CloseCodeNormal, "room closed");
    }
    return success();
}

HttpReply RoomServer::kick(const Call &call)
{
    HttpReply refused;
    const auto room = ownedRoom(call, refused);
    if (!room)
        return refused;
    const qint64 kicked = numberOf(call.item("kickedUserId"));
    const auto seat = otherMember(call, room->id, kicked, QString::fromUtf8("不能移出自己"), refused);
    if (!seat)
        return refused;
    // Read before anything is removed. The record's connection state comes from m_peers, and the
    // count of controls beforehand is what shows later whether any were lost.
    const auto record = member(*seat);
    const auto kickedUser = user(kicked);
    const auto controlsBefore = m_store.controls(room->id);
    if (!record || !kickedUser || !controlsBefore)
        return storeFault();
    // Both the seat and the controls must go before a notice is sent, so that clients do not hear
    // of a removal the store did not make.
    if (!m_store.leaveSeat(room->id, kicked) || !m_store.dropControlsOf(room->id, kicked))
        return storeFault();
    const auto controlsLeft = controls(room->id);
    if (!controlsLeft)
        return storeFault();
    // The removed member hears it too; from then on it hears nothing more of the room.
    sendToRoom(room->id, frameOf(ACTION_KICK, MSG_TYPE_NOTICE, *record));
    // Taken out of m_peers before closing, so onClosed finds no entry and sends no offline notice
    // after the kick notice. Messages of that socket still waiting for their turn go with the
    // entry. The loop runs over a list of its own, so the map may change under it.
    for (QWebSocket *socket : socketsOf(kicked, room->id)) {
        m_peers.remove(socket);
        closeSocket(socket, QWebSocketProtocol::CloseCodeNormal, "removed from the room");
    }
    // The controls the member held or granted end with its seat.
    if (controlsLeft->size() != controlsBefore->size())
        sendToRoom(room->id, frameOf(ACTION_CONTROL_RELEASE, MSG_TYPE_NOTICE,
                                     {{"roomId", room->id}, {"user", *kickedUser}, {"controls", *controlsLeft}}));
    return success();
}

HttpReply RoomServer::changeOwner(const Call &call)
{
    HttpReply refused;
    const auto room = ownedRoom(call, refused);
    if (!room)
        return refused;
    // A missing or unreadable number becomes 0 and is then looked up like another account.
    const qint64 changeTo = numberOf(call.item("changeTo"));
    if (!otherMember(call, room->id, changeTo, QString::fromUtf8("您已是房主"), refused))
        return refused;
    if (!m_store.setOwner(room->id, changeTo))
        return storeFault();
    // Names both accounts, so a client can update the old and the new owner from one message.
    sendToRoom(room->id,
               frameOf(ACTION_CHANGE_OWNER, MSG_TYPE_NOTICE, {{"orgOwner", call.viewer}, {"changeTo", changeTo}}));
    return success();
}

// Asks for control of another floor and ends in one of three ways. A control the viewer already
// holds is confirmed, an empty floor is handed over at once, and for a taken floor a request is
// stored and shown to its member, who answers through dealControl.
HttpReply RoomServer::applyControl(const Call &call)
{
    const auto room = m_store.room(call.roomId);
    const auto own = m_store.seatOf(call.roomId, call.viewer);
    if (!room || !own)
        return storeFault();
    if (room->id == 0 || own->id == 0)
        return notInRoom();
    const int layer = int(call.second);
    // Floors count from 1 up to the room's seat limit.
    if (layer < 1 || layer > room->userLimit)
        return refusal(QString::fromUtf8("楼层不存在"));
    if (layer == own->layerId)
        return refusal(QString::fromUtf8("不能控制自己的楼层"));
    const auto seats = m_store.seats(room->id);
    const auto controls = m_store.controls(room->id);
    const auto applicant = user(call.viewer);
    if (!seats || !controls || !applicant)
        return storeFault();
    for (const ControlRow &control : *controls) {
        if (control.layerId != layer)
            continue;
        if (control.userId != call.viewer)
            return refusal(QString::fromUtf8("该楼层已被控制"));
        // Asking again for a floor already held renews the control.
        QJsonObject kept{{"layerId", layer}, {"roomId", room->id}, {"applyUser", *applicant}};
        // Target 0 marks a control taken on an empty floor. Nobody granted it, so the notice
        // carries no answerUser.
        if (control.targetUserId > 0) {
            const auto target = user(control.targetUserId);
            if (!target)
                return storeFault();
            kept.insert("answerUser", *target);
        }
        sendToRoom(room->id, frameOf(ACTION_CONTROL_KEEP, MSG_TYPE_NOTICE, kept));
        return success();
    }
    // Stays 0 when no seat lies on the floor, which sends the request down the branch for an empty
    // one.
    qint64 target = 0;
    for (const SeatRow &seat : *seats) {
        if (seat.layerId == layer)
            target = seat.memberId;
    }
    if (target <= 0) {
        // Nobody to ask on an empty floor: the control holds at once.
        if (!m_store.addControl({0, room->id, layer, call.viewer, 0, 1}))
            return storeFault();
        sendToRoom(room->id, frameOf(ACTION_CONTROL_SUCCESS, MSG_TYPE_NOTICE,
                                     {{"layerId", layer}, {"roomId", room->id}, {"applyUser", *applicant}}));
        return success();
    }
    // Stored with state 0, which is the state dealControl demands of a request that is still open.
    const auto applyId = m_store.addApply({0, room->id, layer, call.viewer, target, 0});
    if (!applyId)
        return storeFault();
    // Only the member on the floor is asked. If that member has no connection at the moment,
    // nothing is sent, yet the request stays open in the store.
    sendToUser(room->id, target,
               frameOf(ACTION_CONTROL_APPLY, MSG_TYPE_NOTICE,
                       {{"applyId", *applyId}, {"layerId", layer}, {"user", *applicant}, {"roomId", room->id}}));
    return success(QJsonObject{{"applyId", *applyId}});
}

// Lets the member of a floor accept or refuse a request made by applyControl. The second number of
// the path is the request's id, not a floor.
HttpReply RoomServer::dealControl(const Call &call)
{
    const auto apply = m_store.apply(call.second);
    if (!apply)
        return storeFault();
    // The room in the path must be the request's own, and a state other than 0 means that an
    // answer was given before, so a second one cannot reverse it.
    if (apply->id == 0 || apply->roomId != call.roomId || apply->state != 0)
        return refusal(QString::fromUtf8("该申请不存在或已处理"));
    if (apply->targetUserId != call.viewer)
        return refusal(QString::fromUtf8("只有楼层成员可以处理该申请"));
    const QString action = call.item("action");
    if (action != "1" && action != "2")
        return refusal(QString::fromUtf8("处理方式不正确"));
    const auto applicant = user(apply->userId);
    const auto answerer = user(call.viewer);
    const auto seat = m_store.seatOf(apply->roomId, call.viewer);
    const auto applicantSeat = m_store.seatOf(apply->roomId, apply->userId);
    if (!applicant || !answerer || !seat || !applicantSeat)
        return storeFault();
    const bool accepted = action == "1";
    // Time passes between asking and answering. Accepting needs the answerer still on the
    // requested floor and the applicant still seated; refusing needs neither.
    if (accepted && (seat->layerId != apply->layerId || applicantSeat->id == 0))
        return refusal(QString::fromUtf8("该申请已失效"));
    // The request is marked as answered before the control is added, and both come before the room
    // is told.
    if (!m_store.answerApply(apply->id, accepted ? 1 : 2))
        return storeFault();
    if (accepted && !m_store.addControl({0, apply->roomId, apply->layerId, apply->userId, call.viewer, 1}))
        return storeFault();
    const QJsonObject answer{
        {"layerId", apply->layerId}, {"roomId", apply->roomId}, {"applyUser", *applicant}, {"answerUser", *answerer}};
    // Goes to the whole room, so the applicant learns the outcome this way; the reply to this
    // request reaches only the answerer.
    sendToRoom(apply->roomId,
               frameOf(accepted ? ACTION_CONTROL_SUCCESS : ACTION_CONTROL_REFUSE, MSG_TYPE_NOTICE, answer));
    return success();
}

HttpReply RoomServer::releaseControl(const Call &call)
{
    const auto seat = m_store.seatOf(call.roomId, call.viewer);
    if (!seat)
        return storeFault();
    if (seat->id == 0)
        return notInRoom();
    // Gives the number of controls released. 0 is a refusal and not a fault: there was nothing of
    // the viewer's to give up on that floor.
    const auto released = m_store.releaseControls(call.roomId, int(call.second), call.viewer);
    if (!released)
        return storeFault();
    if (*released == 0)
        return refusal(QString::fromUtf8("没有可以释放的控制"));
    const auto releaser = user(call.viewer);
    const auto left = controls(call.roomId);
    if (!releaser || !left)
        return storeFault();
    // Carries all controls that are left in the room, so a client can replace its list and need
    // not work out what was removed.
    sendToRoom(call.roomId, frameOf(ACTION_CONTROL_RELEASE, MSG_TYPE_NOTICE,
                                    {{"roomId", call.roomId}, {"user", *releaser}, {"controls", *left}}));
    return success();
}

// ---- Records ----

std::optional<QJsonObject> RoomServer::user(qint64 id)
{
    const auto row = m_store.user(id);
    if (!row)
        return std::nullopt;
    return QJsonObject{{"id", id}, {"nick", row->nick}, {"avatar", row->avatar}, {"sex", 0}};
}

// The connection state is worked out from m_peers at the moment of the call and not stored. The
// order matters to callers: onConnection enters the peer first, so a newcomer is shown as online.
std::optional<QJsonObject> RoomServer::member(const SeatRow &seat)
{
    const auto row = m_store.user(seat.memberId);
    if (!row)
        return std::nullopt;
    return QJsonObject{{"createTime", dateTime(seat.joined)},
                       {"id", seat.id},
                       {"layerId", seat.layerId},
                       {"memberId", seat.memberId},
                       {"nick", row->nick},
                       {"roomId", seat.roomId},
                       {"tcpStatus", isOnline(seat.roomId, seat.memberId) ? Online : Offline},
                       {"avatar", row->avatar},
                       {"fansCount", 0},
                       {"sex", 0},
                       {"profiles", QJsonArray()}};
}

std::optional<QJsonArray> RoomServer::members(const RoomRow &room)
{
    const auto seats = m_store.seats(room.id);
    if (!seats)
        return std::nullopt;
    // Every floor in order, so that the member at position i is floor i + 1.
    QJsonArray list;
    // With four floors and seats on 1 and 3, the list has four records, the second and fourth
    // being placeholders with member 0.
    for (int floor = 1; floor <= room.userLimit; ++floor) {
        QJsonObject record{{"createTime", ""}, {"id", 0},           {"layerId", floor},        {"memberId", 0},
                           {"nick", ""},       {"roomId", room.id}, {"tcpStatus", 0},          {"avatar", ""},
                           {"fansCount", 0},   {"sex", 0},          {"profiles", QJsonArray()}};
        // All seats are searched for each floor, so the order in which the store gives them does
        // not matter.
        for (const SeatRow &seat : *seats) {
            if (seat.layerId != floor)
                continue;
            const auto taken = member(seat);
            if (!taken)
                return std::nullopt;
            record = *taken;
        }
        list.append(record);
    }
    return list;
}

std::optional<QJsonArray> RoomServer::controls(qint64 roomId)
{
    const auto rows = m_store.controls(roomId);
    if (!rows)
        return std::nullopt;
    QJsonArray list;
    for (const ControlRow &control : *rows) {
        const auto holder = user(control.userId);
        if (!holder)
            return std::nullopt;
        QJsonObject record{
            {"id", control.id},         {"layerId", control.layerId},           {"roomId", control.roomId},
            {"status", control.status}, {"targetUserId", control.targetUserId}, {"userId", control.userId},
            {"user", *holder}};
        // Without a target the record has targetUserId 0 and no targetUser entry.
        if (control.targetUserId > 0) {
            const auto target = user(control.targetUserId);
            if (!target)
                return std::nullopt;
            record.insert("targetUser", *target);
        }
        list.append(record);
    }
    return list;
}

// Gives the remaining time in seconds, cut off at 0 for a room past its end. The joined count
// includes members who have a seat but no connection.
std::optional<QJsonObject> RoomServer::roomInfo(const RoomRow &room, qint64 at)
{
    const auto seats = m_store.seats(room.id);
    if (!seats)
        return std::nullopt;
    // The password stays with the server: members need not learn it from the room data.
    return QJsonObject{{"allowWatch", room.allowWatch},
                       {"createTime", dateTime(room.created)},
                       {"currOwnerId", room.ownerId},
                       {"id", room.id},
                       {"name", room.name},
                       {"joinedUserCount", seats->size()},
                       {"pwd", ""},
                       {"status", room.status},
                       {"type", room.type},
                       {"userId", room.creatorId},
                       {"userLimit", room.userLimit},
                       {"paintVersion", room.paintVersion},
                       {"lastSecond", qMax<qint64>(0, room.expires - at)},
                       {"groupId", room.groupId}};
}

// Collects what a client needs on entering: the room, all its floors, the controls held and the
// number of the last chunk. If one part cannot be read there is no result, so a client does not
// start from half a room.
std::optional<QJsonObject> RoomServer::initData(qint64 roomId)
{
    const auto room = m_store.room(roomId);
    if (!room)
        return std::nullopt;
    const auto info = roomInfo(*room, now());
    const auto seats = members(*room);
    const auto held = controls(roomId);
    if (!info || !seats || !held)
        return std::nullopt;
    return QJsonObject{{"members", *seats}, {"room", *info}, {"maxPaintCount", room->lastSeq}, {"controls", *held}};
}

// ---- The sockets ----

QByteArray RoomServer::frameOf(const QString &action, const QString &msgType, const QJsonObject &data,
                               const QString &msg)
{
    WebSocketDataEntity envelope;
    envelope.action = action;
    envelope.msgType = msgType;
    envelope.direction = DIRECTION_S2C;
    envelope.data = data;
    envelope.msg = msg;
    // The encoder hands over a heap object; the unique_ptr frees it once its content has been
    // copied into the return value.
    const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(envelope));
    return *frame;
}

// Skips a null or closed socket, which "release" depends on: a receiver may have gone while its
// broadcast was held back.
void RoomServer::send(QWebSocket *socket, const QByteArray &frame)
{
    if (socket && socket->isValid())
        socket->sendBinaryMessage(frame);
}

// Goes through a copy of the map, because a failing send may run onClosed and change m_peers in
// the middle of the loop. The frame is encoded once by the caller and shared by all receivers.
void RoomServer::sendToRoom(qint64 roomId, const QByteArray &frame, QWebSocket *except)
{
    const auto peers = m_peers;
    for (auto peer = peers.cbegin(); peer != peers.cend(); ++peer) {
        if (peer->roomId == roomId && peer.key() != except)
            send(peer.key(), frame);
    }
}

void RoomServer::sendToUser(qint64 roomId, qint64 userId, const QByteArray &frame)
{
    for (QWebSocket *socket : socketsOf(userId, roomId))
        send(socket, frame);
}

// Room 0 means the member's connections in all rooms. The result is a separate list, so callers
// may remove entries from m_peers while going through it.
QList<QWebSocket *> RoomServer::socketsOf(qint64 userId, qint64 roomId) const
{
    QList<QWebSocket *> sockets;
    for (auto peer = m_peers.cbegin(); peer != m_peers.cend(); ++peer) {
        if (peer->userId == userId && (roomId == 0 || peer->roomId == roomId))
            sockets.append(peer.key());
    }
    return sockets;
}

// Leaves m_peers alone. A caller that wants no offline notice from onClosed must remove the entry
// itself before calling this. The timer is bound to the socket, so it lapses if the socket is
// deleted earlier.
void RoomServer::closeSocket(QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &reason)
{
    socket->close(code, reason);
    // A client that does not answer the closing handshake is cut off.
    QTimer::singleShot(CloseWaitMs, socket, [socket] { socket->abort(); });
}

bool RoomServer::isOnline(qint64 roomId, qint64 userId) const
{
    return !socketsOf(userId, roomId).isEmpty();
}

void RoomServer::onConnection()
{
    // At most 18 digits are taken, which fit in 64 bits whatever they are; with 19 digits some
    // numbers would overflow.
    static const QRegularExpression pattern("^/room/1/([0-9]{1,18})/([0-9]{1,18})$");
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // Only the gate's relays reach the socket server.
        if (!m_relayPorts.contains(socket->peerPort())) {
            // Deleted by hand, because the connection to onClosed is made only further down.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingMessageSize(MaxIncomingMessage);
        socket->setMaxAllowedIncomingFrameSize(MaxIncomingMessage);
        // Connected before the membership test, so that refused sockets are deleted by onClosed as
        // well. They have no entry in m_peers, and their closing therefore causes no notice.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });

        const QRegularExpressionMatch match = pattern.match(socket->requestUrl().path());
        const qint64 roomId = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        const qint64 userId = match.hasMatch() ? match.captured(2).toLongLong() : 0;
        const auto room = m_store.room(roomId);
        const auto seat = m_store.seatOf(roomId, userId);
        if (!room || !seat || !isLive(*room, now()) || seat->id == 0) {
            // Only a member who took a seat over the web API gets in.
            send(socket, frameOf(ACTION_ROOM_ERROR, MSG_TYPE_NOTICE, {{"roomId", roomId}},
                                 QString::fromUtf8("您不在该房间中")));
            closeSocket(socket, QWebSocketProtocol::CloseCodePolicyViolated, "not a member of the room");
            continue;
        }

        // The same account entering again takes over from its earlier connection.
        for (QWebSocket *earlier : socketsOf(userId, roomId)) {
            // Removed before it is closed, so that its onClosed does not report the member as
            // offline while the new connection is in use.
            m_peers.remove(earlier);
            send(earlier, frameOf(ACTION_SOCK_DUPLICATE, MSG_TYPE_NOTICE, {}));
            closeSocket(earlier, QWebSocketProtocol::CloseCodeNormal, "entered elsewhere");
        }
        Peer peer;
        peer.roomId = roomId;
        peer.userId = userId;
        // A connection starts with the full burst; onMessage takes from it and refills it with
        // time.
        peer.allowance = double(m_limits.unpackedBurst);
        peer.allowanceAt = m_clock.elapsed();
        // Must come before initData and member are called, as both read the newcomer's connection
        // state from m_peers. It also precedes the message handlers, since onMessage ignores
        // sockets without an entry.
        m_peers.insert(socket, peer);
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray &message) { onMessage(socket, message); });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &message) { onMessage(socket, message.toUtf8()); });

        const auto init = initData(roomId);
        const auto record = member(*seat);
        if (!init || !record) {
            send(socket, frameOf(ACTION_SYSTEM_BUSY, MSG_TYPE_NOTICE, {}, QString::fromUtf8("服务器繁忙，请稍后再试")));
            continue;
        }
        // The newcomer gets the whole state, which already contains its own record; the others get
        // just that record, which is why the new socket is left out of the broadcast.
        send(socket, frameOf(ACTION_INIT_DATA, MSG_TYPE_NOTICE, *init));
        sendToRoom(roomId, frameOf(ACTION_NEW_JOIN, MSG_TYPE_NOTICE, *record), socket);
    }
}

void RoomServer::onClosed(QWebSocket *socket)
{
    const auto peer = m_peers.find(socket);
    if (peer != m_peers.end()) {
        // Copied because erasing the entry ends the iterator, and the ids are still needed.
        const Peer left = *peer;
        m_peers.erase(peer);
        // The member counts as offline only when no other of its connections to this room is left.
        if (!isOnline(left.roomId, left.userId))
            sendToRoom(left.roomId, frameOf(ACTION_USER_OFFLINE, MSG_TYPE_NOTICE,
                                            {{"userId", left.userId}, {"roomId", left.roomId}}));
    }
    socket->deleteLater();
}

// Decides whether a message is taken and puts it in the member's queue; the unpacking is left to
// handleWaiting. An oversized frame or an exhausted allowance ends the connection here.
void RoomServer::onMessage(QWebSocket *socket, const QByteArray &message)
{
    const auto found = m_peers.find(socket);
    if (found == m_peers.end())
        return;
    if (message.size() >= 4) {
        // What the frame will cost is known from its length field, before a byte of it is unpacked.
        const quint32 announced = quint32(readU32LE(message.constData(), 0));
        if (announced > quint32(MaxIncomingText)) {
            expel(socket, QWebSocketProtocol::CloseCodeTooMuchData, "frame too large",
                  QString::fromUtf8("您发送的消息过大，房间连接已断开"));
            return;
        }
        const qint64 at = m_clock.elapsed();
        // The allowance refills with time but not beyond the burst. Say the burst is 4000 and the
        // rate 1000 per second: 500 left over grows to 2500 after 2 seconds, and a frame of 3000
        // then brings it to -500 and ends the connection.
        found->allowance = qMin(double(m_limits.unpackedBurst),
                                found->allowance + double(at - found->allowanceAt) * m_limits.unpackedPerSecond / 1000);
        found->allowanceAt = at;
        // Charges the larger of the announced and the received size, so a small length field does
        // not make a big message cheap.
        found->allowance -= double(qMax<qint64>(announced, message.size()));
        if (found->allowance < 0) {
            expel(socket, QWebSocketProtocol::CloseCodePolicyViolated, "too much data",
                  QString::fromUtf8("您发送的数据过多，房间连接已断开"));
            return;
        }
    }
    if (found->waiting.isEmpty())
        m_turns.append(socket);
    // The rule for m_turns: a socket stands in it once while it has waiting messages. That is why
    // the line above adds it only when the queue was empty, before the message goes in.
    found->waiting.append(message);
    // The flag keeps at most one timer pending, however many messages arrive before it fires.
    if (!std::exchange(m_turnDue, true))
        QTimer::singleShot(0, this, &RoomServer::handleWaiting);
}

// Serves the queues in rotation, one message per socket at a time, so a member with a long queue
// does not hold up the others. It stops after about TurnBytes and leaves the rest to a new timer,
// which lets the event loop attend to sockets and web requests in between.
void RoomServer::handleWaiting()
{
    // Cleared first, so that messages arriving during the loop can ask for a new turn.
    m_turnDue = false;
    qint64 spent = 0;
    // Tested before a message is taken, so the last one may go over: at 1000000 spent, a message
    // of 200000 is still handled.
    while (spent < TurnBytes && !m_turns.isEmpty()) {
        // The socket may have been deleted since it was queued; the QPointer is null then and the
        // turn is skipped.
        const QPointer<QWebSocket> socket = m_turns.takeFirst();
        const auto found = socket ? m_peers.find(socket) : m_peers.end();
        if (found == m_peers.end() || found->waiting.isEmpty())
            continue;
        // Taken out, and the socket put back in line, before the message is handled, because
        // handling may remove entries from m_peers and leave `found` invalid.
        const QByteArray message = found->waiting.takeFirst();
        if (!found->waiting.isEmpty())
            m_turns.append(socket);
        // Uses the same measure as the charge in onMessage. Messages too short for a length field
        // count as 1, so that they also use up the turn.
        spent += message.size() >= 4 ? qMax<qint64>(readU32LE(message.constData(), 0), message.size()) : 1;
        handleFrame(socket, message);
    }
    if (!m_turns.isEmpty() && !std::exchange(m_turnDue, true))
        QTimer::singleShot(0, this, &RoomServer::handleWaiting);
}

void RoomServer::handleFrame(QWebSocket *socket, const QByteArray &message)
{
    const auto found = m_peers.constFind(socket);
    if (found == m_peers.cend())
        return;
    // A copy: sending may end sockets and change the list.
    const Peer peer = *found;
    // The pointer starts at the length field, but the size passed leaves those 4 bytes out. The
    // decoded object belongs to this method, and a null one means the frame could not be read; the
    // connection stays open in that case.
    const std::unique_ptr<WebSocketDataEntity> envelope(
        TeamMessageCodec::decode(message.constData(), message.size() - 4));
    if (!envelope) {
        qDebug("Room message of user %lld does not decode", peer.userId);
        return;
    }
    // Paint requests are the one kind of message acted on; others leave a debug line.
    if (envelope->action == ACTION_PAINT_BROADCAST && envelope->msgType == MSG_TYPE_REQUEST)
        onPaint(socket, peer, *envelope);
    else
        qDebug("Room message of user %lld with action %s passed over", peer.userId, qPrintable(envelope->action));
}

// Ends a member's connection for breaking a limit. The entry leaves m_peers at once, and the
// member's waiting messages with it, so nothing more of that connection is handled while the
// closing handshake runs.
void RoomServer::expel(QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &why,
                       const QString &message)
{
    const auto found = m_peers.find(socket);
    if (found == m_peers.end())
        return;
    const Peer left = *found;
    m_peers.erase(found);
    // Once in a while per member: one who comes back to do it again would fill the journal.
    const qint64 at = m_clock.elapsed();
    const auto logged = m_expelLogged.constFind(left.userId);
    if (logged == m_expelLogged.cend() || at - *logged >= ExpelLogEveryMs) {
        qWarning("Room connection of user %lld in room %lld closed: %s", left.userId, left.roomId, qPrintable(why));
        // The time is renewed only when a line is written. Closings at 0, 4000 and 12000
        // milliseconds are logged at 0 and 12000, so steady repeats cannot put the next line off
        // forever.
        m_expelLogged.insert(left.userId, at);
    }
    // The member's client shows the text, and then asks whether to reconnect, as after any lost connection.
    send(socket, frameOf(ACTION_ROOM_ERROR, MSG_TYPE_NOTICE, {{"roomId", left.roomId}}, message));
    closeSocket(socket, code, why);
    // Sent here because onClosed will find no entry for this socket and stay silent.
    if (!isOnline(left.roomId, left.userId))
        sendToRoom(left.roomId,
                   frameOf(ACTION_USER_OFFLINE, MSG_TYPE_NOTICE, {{"userId", left.userId}, {"roomId", left.roomId}}));
}

// Takes one chunk from a member: checks it, stores it, answers the sender and passes it to the
// others in the room. Nothing is passed on before the store has given a sequence number, so what
// members see is also in the history.
void RoomServer::onPaint(QWebSocket *socket, const Peer &peer, const WebSocketDataEntity &request)
{
    const QString text = request.data.value("data").toString();
    // Decoding stops at the first bad character and does not skip it. Characters outside Latin-1
    // become "?", which is not Base64 either, so they are refused as well.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > MaxChunkBytes) {
        qDebug("Paint request of user %lld carries no chunk", peer.userId);
        return;
    }
    const auto seat = m_store.seatOf(peer.roomId, peer.userId);
    // A seat that could not be read is let through here on purpose of the later test: it yields no
    // sequence number below, and the sender is told that the server is busy.
    if (seat && seat->id == 0) {
        qDebug("Paint request of user %lld, who left room %lld", peer.userId, peer.roomId);
        return;
    }
    // Beyond its share of the disk, a member's paint data is refused; the member is told once per connection.
    const auto memberBytes = m_store.paintBytes(peer.roomId, peer.userId);
    const auto roomBytes = m_store.paintBytes(peer.roomId);
    // A total that meets the limit exactly is allowed: with a limit of 1000 and 900 stored, a
    // chunk of 100 passes and one of 101 does not. If a total cannot be read, the busy answer
    // below applies.
    if (memberBytes && roomBytes
        && (*memberBytes + decoded.decoded.size() > m_limits.memberPaintBytes
            || *roomBytes + decoded.decoded.size() > m_limits.roomPaintBytes)) {
        qWarning("Paint request of user %lld refused: room %lld keeps %lld bytes, %lld of them the user's", peer.userId,
                 peer.roomId, *roomBytes, *memberBytes);
        const auto told = m_peers.find(socket);
        // Looked up in the map again because `peer` is a copy, and a mark set there would be lost.
        // The exchange makes the refusal silent after the first time.
        if (told != m_peers.end() && !std::exchange(told->toldFull, true)) {
            const bool roomFull = *roomBytes + decoded.decoded.size() > m_limits.roomPaintBytes;
            send(socket, frameOf(ACTION_ROOM_ERROR, MSG_TYPE_NOTICE, {{"roomId", peer.roomId}},
                                 roomFull ? QString::fromUtf8("本房间的绘画数据已达上限，新的笔画不再保存")
                                          : QString::fromUtf8("您在本房间的绘画数据已达上限，新的笔画不再保存")));
        }
        return;
    }
    const auto seq =
        seat && memberBytes && roomBytes ? m_store.addChunk(peer.roomId, peer.userId, decoded.decoded) : std::nullopt;
    // Only the sender hears of the failure; the chunk was not stored and the others get nothing.
    if (!seq) {
        send(socket, frameOf(ACTION_SYSTEM_BUSY, MSG_TYPE_NOTICE, {}, QString::fromUtf8("服务器繁忙，请稍后再试")));
        return;
    }

    QJsonArray penIds;
    // An entry that is no whole int becomes 0 and is not dropped, so the list keeps its length and
    // order.
    for (const QJsonValue &pen : request.data.value("penIds").toArray())
        penIds.append(intOf(pen));
    // Returns the sender's own ids beside the new sequence number, so that it can match the answer
    // to its strokes. The paint content is left out, as the sender has it.
    send(socket, frameOf(ACTION_PAINT_BROADCAST, MSG_TYPE_RESPONSE,
                         {{"startId", intOf(request.data.value("startId"))},
                          {"endId", intOf(request.data.value("endId"))},
                          {"paintSeq", *seq},
                          {"roomId", peer.roomId},
                          {"type", intOf(request.data.value("type"))},
                          {"penIds", penIds}}));

    // Passes on the text as it was received, without encoding the chunk anew.
    const QByteArray broadcast = frameOf(ACTION_PAINT_BROADCAST, MSG_TYPE_BROADCAST,
                                         {{"paintSeq", *seq}, {"senderId", peer.userId}, {"paintContent", text}});
    const auto peers = m_peers;
    for (auto other = peers.cbegin(); other != peers.cend(); ++other) {
        if (other->roomId != peer.roomId || other.key() == socket)
            continue;
        // Removing the mark and skipping are one step, so a "skip" command costs the member a
        // single broadcast. The chunk is stored all the same and can be fetched from the history.
        if (m_skipFor.remove(other->userId))
            continue;
        if (m_holding) {
            // The receiver is kept as a QPointer, since its socket may be deleted before the
            // release.
            m_held.append({QPointer<QWebSocket>(other.key()), broadcast});
            continue;
        }
        send(other.key(), broadcast);
    }
    // The count is per receiver, not per chunk: with 7 others in the room, 586 chunks make 4102
    // entries and end the holding. It is tested after the loop, so all receivers of one chunk are
    // treated alike.
    if (m_held.size() >= MaxHeld)
        command({"release"});
    packIfDue(peer.roomId);
}

// Moves the inline chunks of a room into a ZIP file once enough have gathered. Interval 0 turns
// this off.
void RoomServer::packIfDue(qint64 roomId)
{
    if (m_packEvery <= 0)
        return;
    const auto room = m_store.room(roomId);
    // With an interval of 100 and packedSeq 200, a lastSeq of 299 does nothing and 300 starts the
    // packing.
    if (!room || room->lastSeq - room->packedSeq < m_packEvery)
        return;
    const auto chunks = m_store.chunks(roomId, room->packedSeq, room->lastSeq);
    if (!chunks || chunks->isEmpty())
        return;
    // The range is taken from the chunks really read, and the file and entry names are built from
    // it.
    PaintFileRow file{roomId, chunks->first().seq, chunks->last().seq, QString()};
    // Chunks 201 to 300 of room 12 give a name that starts with 12-201-300- and ends with the run
    // tag. The shape must match the pattern in servesFile, or the link in the history would not be
    // served.
    file.name = QString("%1-%2-%3-%4.zip").arg(roomId).arg(file.firstSeq).arg(file.lastSeq).arg(m_runTag);
    QList<PaintRecord> records;
    for (const ChunkRow &chunk : *chunks)
        records.append({quint32(chunk.seq), quint32(chunk.senderId), chunk.data});
    const QString entry = QString("%1-%2.dat").arg(file.firstSeq).arg(file.lastSeq);
    // A run that cannot be packed stays inline in the history; it is tried again with the next chunk.
    if (!writePaintFile(QDir(m_folder).filePath(file.name), entry, records)) {
        qWarning("Cannot write the paint file %s", qPrintable(file.name));
        return;
    }
    // The file is on disk before its row is stored, so a row does not point to an archive still to
    // be written. If the store does not take the row, the file is deleted again.
    if (!m_store.addPaintFile(file))
        QFile::remove(QDir(m_folder).filePath(file.name));
}

bool RoomServer::servesFile(const QString &path)
{
    // Digits, hyphens and a hexadecimal tag are all that may stand in the name, so no folder
    // separator gets into the path that paintFile puts together.
    static const QRegularExpression pattern("^/room/paintfile/[0-9]+-[0-9]+-[0-9]+-[0-9a-f]{16}\\.zip$");
    return pattern.match(path).hasMatch();
}

// Expects a path that servesFile has accepted, because the prefix is cut by length without another
// look.
HttpReply RoomServer::paintFile(const QString &path)
{
    const QString name = path.mid(PaintFilePath.size());
    const auto row = m_store.paintFile(name);
    if (!row)
        return storeFault();
    auto file = std::make_shared<QFile>(QDir(m_folder).filePath(name));
    // The store must know the name and the file must open; if either fails the client gets the
    // same 404.
    if (row->roomId == 0 || !file->open(QIODevice::ReadOnly))
        return json({{"status", 404}, {"msg", QString::fromUtf8("文件不存在")}}, 404);
    HttpReply reply;
    // The reply shares ownership of the open file, which stays open after this method returns.
    reply.bodyFile = std::move(file);
    reply.contentType = "application/zip";
    return reply;
}

// ---- Faults ----

bool RoomServer::command(const QStringList &words)
{
    // Carries out one command that disturbs or steers the connections on purpose, and tells
    // whether it was done. An unknown word, a wrong number of words or a bad number gives false.
    if (words.isEmpty())
        return false;
    const QString &name = words.at(0);
    bool ok = true;
    // An interval for "pack" and a member's id for the commands further down. A word that is no
    // number clears `ok`; with a single word it stays true.
    const qint64 number = words.size() >= 2 ? words.at(1).toLongLong(&ok) : 0;
    if (name == "pack" && words.size() == 2 && ok && number >= 0 && number <= 1000000) {
        m_packEvery = int(number);
        return true;
    }
    if (name == "hold" && words.size() == 1) {
        m_holding = true;
        return true;
    }
    if (name == "release" && words.size() == 1) {
        m_holding = false;
        // The list is emptied before the sending starts. The broadcasts go out in the order in
        // which they were held.
        const auto held = std::exchange(m_held, {});
        for (const auto &frame : held)
            send(frame.first.data(), frame.second);
        return true;
    }
    if (!ok || words.size() < 2)
        return false;
    // Covers the member's connections in all rooms, since no room is named.
    const QList<QWebSocket *> sockets = socketsOf(number);
    if (name == "skip" && words.size() == 2) {
        // Comes before the test for connections, so the mark can be set for a member who is not
        // connected yet.
        m_skipFor.insert(number);
        return true;
    }
    if (sockets.isEmpty())
        return false;
    if (name == "drop" && words.size() == 2) {
        for (QWebSocket *socket : sockets)
            socket->abort();
        return true;
    }
    if (name == "reinit" && words.size() == 2) {
        for (QWebSocket *socket : sockets) {
            const auto init = initData(m_peers.value(socket).roomId);
            if (!init)
                return false;
            send(socket, frameOf(ACTION_INIT_DATA, MSG_TYPE_NOTICE, *init));
        }
        return true;
    }
    if (name == "garble" && words.size() == 3) {
        QByteArray frame;
        const QString &kind = words.at(2);
        if (kind == "short") {
            // Three bytes, one too few even for the length field.
            frame = QByteArray("\x10\x00\x00", 3);
        } else if (kind == "huge") {
            // Announces 0x7FFFFFF0, that is 2147483632 bytes, but only 16 follow.
            frame = QByteArray("\xf0\xff\xff\x7f", 4) + QByteArray(16, 'x');
        } else if (kind == "lz4") {
            // Announces 64 bytes, followed by 24 bytes that are not a valid LZ4 block, so the
            // length is plausible and the unpacking fails.
            frame = QByteArray("\x40\x00\x00\x00", 4) + QByteArray(24, '\xff');
        } else if (kind == "nonjson") {
            // Frame and compression are correct here, so the fault shows only when the text is
            // parsed.
            frame = frameOfText("this is not a JSON object");
        } else {
            return false;
        }
        for (QWebSocket *socket : sockets)
            send(socket, frame);
        return true;
    }
    return false;
}

} // namespace webservice
