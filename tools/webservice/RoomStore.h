#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace webservice {

/// One painting room. The password is kept only as a salted hash.
struct RoomRow
{
    qint64 id = 0;
    QString name;
    qint64 creatorId = 0;
    qint64 ownerId = 0;
    int userLimit = 0;
    int type = 1;
    int allowWatch = 1;
    int paintVersion = 0;
    QString groupId;
    QString notice;
    /// Unix seconds.
    qint64 created = 0;
    qint64 expires = 0;
    /// 1 open, 0 closed by its owner.
    int status = 1;
    /// The sequence number the room's latest paint chunk got.
    qint64 lastSeq = 0;
    /// The latest sequence number that is packed into a paint file.
    qint64 packedSeq = 0;
};

/// A member on a seat; the seat is floor `layerId`.
struct SeatRow
{
    qint64 id = 0;
    qint64 roomId = 0;
    int layerId = 0;
    qint64 memberId = 0;
    qint64 joined = 0;
};

/// A floor controlled by another member than its own.
struct ControlRow
{
    qint64 id = 0;
    qint64 roomId = 0;
    int layerId = 0;
    qint64 userId = 0;
    qint64 targetUserId = 0;
    int status = 1;
};

/// A request to control a floor, waiting for the answer of the floor's member.
struct ApplyRow
{
    qint64 id = 0;
    qint64 roomId = 0;
    int layerId = 0;
    qint64 userId = 0;
    qint64 targetUserId = 0;
    /// 0 waiting, 1 accepted, 2 refused.
    int state = 0;
};

struct ChunkRow
{
    qint64 seq = 0;
    qint64 senderId = 0;
    /// The raw chunk, mark byte first.
    QByteArray data;
};

/// A packed run of chunks, firstSeq to lastSeq, in the paint file of the name.
struct PaintFileRow
{
    qint64 roomId = 0;
    qint64 firstSeq = 0;
    qint64 lastSeq = 0;
    QString name;
};

struct UserRow
{
    qint64 id = 0;
    QString nick;
    QString avatar;
};

/// The rooms' tables in the service's database: rooms, seats, controls and their requests, the numbered paint
/// chunks and the paint files they were packed into. Every statement binds its values; each call gives nullopt
/// when the database fails.
class RoomStore
{
public:
    /// The tables go into the service's database file at `path`, beside the accounts that the rooms name.
    explicit RoomStore(const QString &path);
    ~RoomStore();
    RoomStore(const RoomStore &) = delete;
    RoomStore &operator=(const RoomStore &) = delete;

    /// Opens a connection of its own to the file and creates the tables when they are missing.
    bool open();

    std::optional<qint64> createRoom(const RoomRow &room, const QString &password);
    /// The room; an id of 0 when there is none.
    std::optional<RoomRow> room(qint64 id);
    /// Open rooms that have not run out, newest first, whose name holds the keyword (or whose id it is); with
    /// `openOnly` only those without a password.
    std::optional<QList<RoomRow>> searchRooms(const QString &keyword, bool withoutPassword, int offset, int count,
                                              qint64 now);
    /// Rooms the user has a seat in, the latest joined first; with `liveOnly` only open rooms that have not run out.
    std::optional<QList<RoomRow>> joinedRooms(qint64 userId, bool liveOnly, int offset, int count, qint64 now);
    std::optional<bool> passwordMatches(qint64 roomId, const QString &password);
    bool setOwner(qint64 roomId, qint64 ownerId);
    bool setExpires(qint64 roomId, qint64 expires);
    bool closeRoom(qint64 roomId);

    std::optional<QList<SeatRow>> seats(qint64 roomId);
    /// The user's seat in the room; an id of 0 when the user has none.
    std::optional<SeatRow> seatOf(qint64 roomId, qint64 userId);
    /// Seats the user on the lowest free floor; a layerId of 0 when the room is full.
    std::optional<SeatRow> takeSeat(qint64 roomId, qint64 userId, int userLimit, qint64 now);
    bool leaveSeat(qint64 roomId, qint64 userId);

    std::optional<QList<ControlRow>> controls(qint64 roomId);
    std::optional<qint64> addControl(const ControlRow &control);
    /// Ends the controls of the floor that the user holds or granted; the count ended.
    std::optional<int> releaseControls(qint64 roomId, int layerId, qint64 userId);
    /// Ends every control that the user holds or granted in the room.
    bool dropControlsOf(qint64 roomId, qint64 userId);

    std::optional<qint64> addApply(const ApplyRow &apply);
    /// The request; an id of 0 when there is none.
    std::optional<ApplyRow> apply(qint64 id);
    bool answerApply(qint64 id, int state);

    /// Gives the chunk the room's next sequence number and keeps it; the number.
    std::optional<qint64> addChunk(qint64 roomId, qint64 senderId, const QByteArray &chunk);
    /// The room's chunks from `afterSeq` (exclusive) to `upToSeq` (inclusive), in sequence order.
    std::optional<QList<ChunkRow>> chunks(qint64 roomId, qint64 afterSeq, qint64 upToSeq);
    /// The bytes of paint chunks the room keeps from the sender; with a sender of 0 from all its members.
    std::optional<qint64> paintBytes(qint64 roomId, qint64 senderId = 0);
    bool addPaintFile(const PaintFileRow &file);
    /// The paint files of the room that hold a chunk after the sequence number, oldest first.
    std::optional<QList<PaintFileRow>> paintFiles(qint64 roomId, qint64 afterSeq);
    /// The paint file of the name; a roomId of 0 when there is none.
    std::optional<PaintFileRow> paintFile(const QString &name);

    /// The account's nick and avatar; an id of 0 when there is no such account.
    std::optional<UserRow> user(qint64 id);

private:
    /// Runs one statement with its values bound; the rows, or nullopt on failure.
    std::optional<QList<QVariantList>> run(const QString &sql, const QVariantList &values = {},
                                           QVariant *lastId = nullptr);
    std::optional<QList<RoomRow>> roomRows(const QString &sql, const QVariantList &values);

    /// paintBytes() once counted, by room and sender, kept up to date by addChunk().
    QHash<QPair<qint64, qint64>, qint64> m_paintBytes;
    QString m_path;
    QString m_connection;
    QSqlDatabase m_database;
};

} // namespace webservice
