#pragma once

#include "HttpServer.h"
#include "RoomStore.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWebSocketProtocol>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;
class WebSocketDataEntity;

namespace webservice {

/// What one room connection and one room may cost the service. The defaults leave a room of eight members painting
/// for a whole day far below every limit; they are the service's options "--room-...".
struct RoomLimits
{
    /// The room socket's port on 127.0.0.1; 0 takes a free one. A fixed one lets the members' clients, which keep
    /// the address they entered by, reconnect after the service restarted.
    quint16 port = 18081;
    /// The text bytes a connection's frames may unpack to per second, on average, and at once after a quiet while.
    /// A member's paint requests unpack to some 7 KB each, a few dozen a second at the very most.
    qint64 unpackedPerSecond = 8 * 1024 * 1024;
    qint64 unpackedBurst = 32 * 1024 * 1024;
    /// The paint data a member may store in one room, and all members of a room together.
    qint64 memberPaintBytes = 512LL * 1024 * 1024;
    qint64 roomPaintBytes = 2048LL * 1024 * 1024;
};

/// The painting rooms: the room routes of the web API under "/room/..." and the room socket server, on a port of
/// its own, at "/room/1/<roomId>/<userId>". A socket is taken only for a user who holds a seat in the room. Every
/// paint chunk a member sends gets the room's next sequence number, is kept for the history, acknowledged to the
/// sender and relayed to the others. The history gives the older chunks as paint files (ZIP archives served by the
/// service) once a run of them is packed, and the newer ones inline.
class RoomServer : public QObject
{
public:
    /// The tables go into the service's database file at `databasePath`; the paint files into `folder`.
    RoomServer(const QString &databasePath, const QString &folder, const RoomLimits &limits = RoomLimits(),
               QObject *parent = nullptr);
    ~RoomServer() override;

    /// Creates the tables and listens on 127.0.0.1 on the port of the limits; false with a reason when either fails.
    bool start(QString *error);
    /// "127.0.0.1:<port>", what a join reply names as the server's address.
    QString address() const;
    /// Where the paint files are downloaded from: the service's own base, e.g. "http://127.0.0.1:40123".
    void setFileBase(const QString &base) { m_fileBase = base; }

    /// The reply to a room route for the signed-in account `viewer`.
    HttpReply answer(const HttpRequest &request, qint64 viewer);
    /// Whether the path names a paint file, which anybody who has its address may download.
    static bool servesFile(const QString &path);
    HttpReply paintFile(const QString &path);

    /// One room command, the words after "room" (see tests/support/WebService.h); false when not understood or
    /// not possible.
    bool command(const QStringList &words);

private:
    struct Peer
    {
        qint64 roomId = 0;
        qint64 userId = 0;
        /// The unpacked bytes the connection may still cost now, and when that was worked out (ms of m_clock).
        double allowance = 0;
        qint64 allowanceAt = 0;
        /// Frames taken from the connection and not yet handled, oldest first.
        QList<QByteArray> waiting;
        /// Whether the member was told that the room keeps no more of its paint data.
        bool toldFull = false;
    };
    struct Call;
    using Route = HttpReply (RoomServer::*)(const Call &);

    HttpReply search(const Call &call);
    HttpReply joinedRooms(const Call &call);
    HttpReply create(const Call &call);
    HttpReply join(const Call &call);
    HttpReply extendDate(const Call &call);
    HttpReply messages(const Call &call);
    HttpReply quit(const Call &call);
    HttpReply destroy(const Call &call);
    HttpReply kick(const Call &call);
    HttpReply changeOwner(const Call &call);
    HttpReply applyControl(const Call &call);
    HttpReply dealControl(const Call &call);
    HttpReply releaseControl(const Call &call);

    /// The call's room when it is open and the caller owns it; otherwise null, with the refusal in `refused`.
    std::optional<RoomRow> ownedRoom(const Call &call, HttpReply &refused);
    /// The seat of a member whom the owner names, who must be another member of the room; otherwise null, with the
    /// refusal in `refused`.
    std::optional<SeatRow> otherMember(const Call &call, qint64 roomId, qint64 userId, const QString &self,
                                       HttpReply &refused);

    /// The room object of the room lists.
    std::optional<QJsonObject> listedRoom(const RoomRow &room, qint64 now);
    /// The reply of a room list: the listed rooms, or the store's fault.
    HttpReply roomList(const std::optional<QList<RoomRow>> &rooms, qint64 now);
    std::optional<QJsonObject> roomInfo(const RoomRow &room, qint64 now);
    /// Every seat of the room, floor 1 to the limit, empty ones with member 0.
    std::optional<QJsonArray> members(const RoomRow &room);
    std::optional<QJsonObject> member(const SeatRow &seat);
    std::optional<QJsonObject> user(qint64 id);
    std::optional<QJsonArray> controls(qint64 roomId);
    std::optional<QJsonObject> initData(qint64 roomId);

    void onGateConnection();
    void onConnection();
    /// Takes a frame of a member's: refuses one that announces more text than any message of the room's, charges its
    /// text to the connection's allowance, and queues it for handleWaiting().
    void onMessage(QWebSocket *socket, const QByteArray &message);
    /// Unpacks and handles the queued frames, one connection's after the other's in turn, until a turn's share of
    /// bytes is spent; the rest waits for the next turn of the event loop, so that the web requests and the other
    /// rooms are served in between.
    void handleWaiting();
    void handleFrame(QWebSocket *socket, const QByteArray &message);
    /// Tells the member why and closes the connection: nothing more of it is handled.
    void expel(QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &why, const QString &message);
    void onClosed(QWebSocket *socket);
    void onPaint(QWebSocket *socket, const Peer &peer, const WebSocketDataEntity &request);
    /// Packs the room's unpacked chunks into a paint file when enough have come.
    void packIfDue(qint64 roomId);

    static QByteArray frameOf(const QString &action, const QString &msgType, const QJsonObject &data,
                              const QString &msg = QString());
    void send(QWebSocket *socket, const QByteArray &frame);
    /// To every socket of the room, but the one left out.
    void sendToRoom(qint64 roomId, const QByteArray &frame, QWebSocket *except = nullptr);
    void sendToUser(qint64 roomId, qint64 userId, const QByteArray &frame);
    /// Closes the socket with the code; it goes when the client has answered, or is cut off after a while.
    static void closeSocket(QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &reason);
    QList<QWebSocket *> socketsOf(qint64 userId, qint64 roomId = 0) const;
    bool isOnline(qint64 roomId, qint64 userId) const;

    RoomLimits m_limits;
    RoomStore m_store;
    QString m_folder;
    QString m_fileBase;
    /// Makes the paint files' addresses differ from one run of the service to the next, whose rooms count from 1
    /// again, so that a client's download cache never hands out a file of an earlier run.
    QString m_runTag;
    /// The room port the members connect to. Each connection is relayed to the socket server, which listens on a
    /// loopback port of its own and takes only the relayed ones: the relay checks that every frame of the member is
    /// masked, which the socket server does not.
    QTcpServer *m_gate = nullptr;
    QSet<quint16> m_relayPorts;
    QWebSocketServer *m_server = nullptr;
    QHash<QWebSocket *, Peer> m_peers;
    /// The connections with queued frames, in the order of their turns.
    QList<QPointer<QWebSocket>> m_turns;
    bool m_turnDue = false;
    QElapsedTimer m_clock;
    /// When a closing of each member's connection was last written to the journal.
    QHash<qint64, qint64> m_expelLogged;

    // The faults ordered on the standard input.
    /// Chunks after which a room's run is packed into a paint file; 0 never.
    int m_packEvery = 0;
    /// Users whose next broadcast is left out.
    QSet<qint64> m_skipFor;
    bool m_holding = false;
    QList<QPair<QPointer<QWebSocket>, QByteArray>> m_held;
};

} // namespace webservice
