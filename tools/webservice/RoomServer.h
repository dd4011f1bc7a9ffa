#pragma once

#include "HttpServer.h"
#include "RoomStore.h"

#include <QByteArray>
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

class QWebSocket;
class QWebSocketServer;
class WebSocketDataEntity;

namespace webservice {

/// The painting rooms: the room routes of the web API under "/room/..." and the room socket server, on a port of
/// its own, at "/room/1/<roomId>/<userId>". A socket is taken only for a user who holds a seat in the room. Every
/// paint chunk a member sends gets the room's next sequence number, is kept for the history, acknowledged to the
/// sender and relayed to the others. The history gives the older chunks as paint files (ZIP archives served by the
/// service) once a run of them is packed, and the newer ones inline.
class RoomServer : public QObject
{
public:
    /// The tables go into the service's database file at `databasePath`; the paint files into `folder`.
    RoomServer(const QString &databasePath, const QString &folder, QObject *parent = nullptr);
    ~RoomServer() override;

    /// Creates the tables and listens on 127.0.0.1 on a free port; false with a reason when either fails.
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

    void onConnection();
    void onMessage(QWebSocket *socket, const QByteArray &message);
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

    RoomStore m_store;
    QString m_folder;
    QString m_fileBase;
    /// Makes the paint files' addresses differ from one run of the service to the next, whose rooms count from 1
    /// again, so that a client's download cache never hands out a file of an earlier run.
    QString m_runTag;
    QWebSocketServer *m_server = nullptr;
    QHash<QWebSocket *, Peer> m_peers;

    // The faults ordered on the standard input.
    /// Chunks after which a room's run is packed into a paint file; 0 never.
    int m_packEvery = 0;
    /// Users whose next broadcast is left out.
    QSet<qint64> m_skipFor;
    bool m_holding = false;
    QList<QPair<QPointer<QWebSocket>, QByteArray>> m_held;
};

} // namespace webservice
