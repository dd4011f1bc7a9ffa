/*
 * Keeps painting rooms with their seats, floor controls, control requests, paint chunks and packed
 * file records in SQLite, through one named connection. open() must succeed before the other
 * calls, because it sets up that connection and creates the tables. Statements pass through run(),
 * whose rows are turned into structs by column position. A failed statement gives nullopt or
 * false, while a lookup that finds nothing gives a struct with zero ids, so callers have to test
 * for both. Byte totals of the chunks are cached in memory and must stay in step with what
 * addChunk() commits.
 */
#include "RoomStore.h"

#include "Statements.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlError>

namespace webservice {

namespace {

// IF NOT EXISTS lets open() run these on a database that already has the tables, but it also means
// that a changed definition here does not alter a table that exists. The UNIQUE pairs of
// room_seats hold a floor to one member and a member to one floor within a room; takeSeat()
// depends on them.
const char *const Tables[] = {
    "CREATE TABLE IF NOT EXISTS rooms (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    "creator_id INTEGER NOT NULL, owner_id INTEGER NOT NULL, user_limit INTEGER NOT NULL, pwd_salt TEXT NOT NULL, "
    "pwd_hash TEXT NOT NULL, type INTEGER NOT NULL, allow_watch INTEGER NOT NULL, paint_version INTEGER NOT NULL, "
    "group_id TEXT NOT NULL, notice TEXT NOT NULL, created INTEGER NOT NULL, expires INTEGER NOT NULL, "
    "status INTEGER NOT NULL, last_seq INTEGER NOT NULL, packed_seq INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS room_seats (id INTEGER PRIMARY KEY AUTOINCREMENT, room_id INTEGER NOT NULL, "
    "layer_id INTEGER NOT NULL, member_id INTEGER NOT NULL, joined INTEGER NOT NULL, UNIQUE (room_id, layer_id), "
    "UNIQUE (room_id, member_id))",
    "CREATE TABLE IF NOT EXISTS room_controls (id INTEGER PRIMARY KEY AUTOINCREMENT, room_id INTEGER NOT NULL, "
    "layer_id INTEGER NOT NULL, user_id INTEGER NOT NULL, target_user_id INTEGER NOT NULL, status INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS room_applies (id INTEGER PRIMARY KEY AUTOINCREMENT, room_id INTEGER NOT NULL, "
    "layer_id INTEGER NOT NULL, user_id INTEGER NOT NULL, target_user_id INTEGER NOT NULL, state INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS room_chunks (room_id INTEGER NOT NULL, seq INTEGER NOT NULL, "
    "sender_id INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (room_id, seq))",
    "CREATE TABLE IF NOT EXISTS room_paint_files (room_id INTEGER NOT NULL, first_seq INTEGER NOT NULL, "
    "last_seq INTEGER NOT NULL, name TEXT NOT NULL UNIQUE)",
};

// The order is a contract with roomOf(), which reads by position: a new column goes at the end of
// both. The salt and hash are left out, so a RoomRow read from the database never carries them.
const char *const RoomColumns = "id, name, creator_id, owner_id, user_limit, type, allow_watch, paint_version, "
                                "group_id, notice, created, expires, status, last_seq, packed_seq";

// Expects a row selected with RoomColumns; for example position 5 is the type, because the
// password columns that precede it in the table are not selected.
RoomRow roomOf(const QVariantList &row)
{
    RoomRow room;
    room.id = row.at(0).toLongLong();
    room.name = row.at(1).toString();
    room.creatorId = row.at(2).toLongLong();
    room.ownerId = row.at(3).toLongLong();
    room.userLimit = row.at(4).toInt();
    room.type = row.at(5).toInt();
    room.allowWatch = row.at(6).toInt();
    room.paintVersion = row.at(7).toInt();
    room.groupId = row.at(8).toString();
    room.notice = row.at(9).toString();
    room.created = row.at(10).toLongLong();
    room.expires = row.at(11).toLongLong();
    room.status = row.at(12).toInt();
    room.lastSeq = row.at(13).toLongLong();
    room.packedSeq = row.at(14).toLongLong();
    return room;
}

// The braces fill SeatRow in the order of its fields, so the SELECT lists in seats() and seatOf(),
// the struct and these positions have to change together.
SeatRow seatOfRow(const QVariantList &row)
{
    return {row.at(0).toLongLong(), row.at(1).toLongLong(), row.at(2).toInt(), row.at(3).toLongLong(),
            row.at(4).toLongLong()};
}

// Depends in the same way on the column list of controls() and on the field order of ControlRow.
ControlRow controlOf(const QVariantList &row)
{
    return {row.at(0).toLongLong(), row.at(1).toLongLong(), row.at(2).toInt(),
            row.at(3).toLongLong(), row.at(4).toLongLong(), row.at(5).toInt()};
}

// SHA-256 over the UTF-8 bytes of the salt followed by the password, as 64 lowercase hex digits.
// createRoom() and passwordMatches() must build it alike, or the passwords of existing rooms stop
// matching.
QString hashOf(const QString &salt, const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

/// The keyword as a LIKE pattern that matches it literally anywhere in the text.
QString containing(const QString &keyword)
{
    QString escaped = keyword;
    // The backslash is doubled first; done last, it would double the ones just put before % and _.
    // The keyword 50%_a becomes 50\%\_a, which works only with the ESCAPE clause in searchRooms().
    escaped.replace('\\', "\\\\").replace('%', "\\%").replace('_', "\\_");
    return '%' + escaped + '%';
}

} // namespace

// Qt keeps connections in a table by name, and adding a name a second time replaces the first
// connection. The random part keeps two stores in one process apart.
RoomStore::RoomStore(const QString &path)
    : m_path(path)
    , m_connection("rooms-" + randomHex(8))
{
}

RoomStore::~RoomStore()
{
    m_database.close();
    // The member has to let go of the connection before removeDatabase(), since Qt warns about a
    // connection that is still in use and leaves queries on it without a working database.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

bool RoomStore::open()
{
    m_database = QSqlDatabase::addDatabase("QSQLITE", m_connection);
    m_database.setDatabaseName(m_path);
    // The accounts' connection may be writing at the same moment.
    m_database.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
    if (!m_database.open()) {
        qWarning("Cannot open the rooms' database: %s", qPrintable(m_database.lastError().text()));
        return false;
    }
    // Every paint chunk is a write: waiting for the disk after each would hold a busy room back to a hundred chunks
    // a second. This service runs for tests and trials on one computer, where a crash of the system may lose the
    // rooms' last writes.
    if (!run("PRAGMA synchronous = OFF"))
        return false;
    // Stops at the first statement that fails; the tables created before it stay, and a later
    // open() passes over them.
    for (const char *table : Tables) {
        if (!run(table))
            return false;
    }
    return true;
}

std::optional<QList<QVariantList>> RoomStore::run(const QString &sql, const QVariantList &values, QVariant *lastId)
{
    return runStatement(m_database, "Room", sql, values, lastId);
}

// Shared by the queries that select RoomColumns, plain or prefixed. No match gives an empty list,
// not nullopt.
std::optional<QList<RoomRow>> RoomStore::roomRows(const QString &sql, const QVariantList &values)
{
    const auto rows = run(sql, values);
    if (!rows)
        return std::nullopt;
    QList<RoomRow> rooms;
    for (const QVariantList &row : *rows)
        rooms.append(roomOf(row));
    return rooms;
}

// The status and both sequence numbers of `room` are ignored: a room starts open with 0 and 0, so
// its first chunk gets number 1. Gives the id of the new row.
std::optional<qint64> RoomStore::createRoom(const RoomRow &room, const QString &password)
{
    const QString salt = randomHex(16);
    // An empty password is not hashed, as its salted hash would look like that of a real password
    // and the room would count as locked.
    const QString hash = password.isEmpty() ? QString("") : hashOf(salt, password);
    QVariant id;
    if (!run("INSERT INTO rooms (name, creator_id, owner_id, user_limit, pwd_salt, pwd_hash, type, allow_watch, "
             "paint_version, group_id, notice, created, expires, status, last_seq, packed_seq) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 0, 0)",
             {room.name, room.creatorId, room.ownerId, room.userLimit, salt, hash, room.type, room.allowWatch,
              room.paintVersion, room.groupId, room.notice, room.created, room.expires},
             &id))
        return std::nullopt;
    return id.toLongLong();
}

// Finds closed and expired rooms too; a caller that needs a live one has to look at status and
// expires itself.
std::optional<RoomRow> RoomStore::room(qint64 id)
{
    const auto rooms = roomRows(QString("SELECT %1 FROM rooms WHERE id = ?").arg(RoomColumns), {id});
    if (!rooms)
        return std::nullopt;
    return rooms->isEmpty() ? RoomRow{} : rooms->first();
}

std::optional<QList<RoomRow>> RoomStore::searchRooms(const QString &keyword, bool withoutPassword, int offset,
                                                     int count, qint64 now)
{
    // The condition (? = 0 OR ...) switches the password filter with a bound value, so that the
    // statement text stays the same. The id is compared as text and in full: the keyword 12 finds
    // room 12 by its id but not room 123, unless the name holds 12.
    return roomRows(QString("SELECT %1 FROM rooms WHERE status = 1 AND expires > ? AND (? = 0 OR pwd_hash = '') "
                            "AND (name LIKE ? ESCAPE '\\' OR CAST(id AS TEXT) = ?) ORDER BY id DESC LIMIT ? OFFSET ?")
                        .arg(RoomColumns),
                    {now, withoutPassword ? 1 : 0, containing(keyword), keyword, count, offset});
}

std::optional<QList<RoomRow>> RoomStore::joinedRooms(qint64 userId, bool liveOnly, int offset, int count, qint64 now)
{
    QString columns = RoomColumns;
    // Turns "id, name" into "rooms.id, rooms.name". room_seats has an id column as well, so the
    // bare name would be ambiguous in the join and the statement would fail.
    columns.replace(QRegularExpression("(^|, )"), "\\1rooms.");
    return roomRows(QString("SELECT %1 FROM rooms JOIN room_seats ON room_seats.room_id = rooms.id "
                            "WHERE room_seats.member_id = ? AND (? = 0 OR (rooms.status = 1 AND rooms.expires > ?)) "
                            "ORDER BY room_seats.joined DESC, room_seats.id DESC LIMIT ? OFFSET ?")
                        .arg(columns),
                    {userId, liveOnly ? 1 : 0, now, count, offset});
}

std::optional<bool> RoomStore::passwordMatches(qint64 roomId, const QString &password)
{
    const auto rows = run("SELECT pwd_salt, pwd_hash FROM rooms WHERE id = ?", {roomId});
    if (!rows)
        return std::nullopt;
    // A room that does not exist gives false, the same answer as a wrong password.
    if (rows->isEmpty())
        return false;
    const QString stored = rows->first().at(1).toString();
    // Without a stored hash the room asks for no password, and whatever the caller passes is
    // accepted.
    if (stored.isEmpty())
        return true;
    return !password.isEmpty() && sameText(hashOf(rows->first().at(0).toString(), password), stored);
}

// True says that the statement ran, not that a row changed: an unknown room id gives true as well.
// The same holds for the other plain updates and deletes here.
bool RoomStore::setOwner(qint64 roomId, qint64 ownerId)
{
    return bool(run("UPDATE rooms SET owner_id = ? WHERE id = ?", {ownerId, roomId}));
}

bool RoomStore::setExpires(qint64 roomId, qint64 expires)
{
    return bool(run("UPDATE rooms SET expires = ? WHERE id = ?", {expires, roomId}));
}

// Only the status changes. Seats, controls and chunks stay in their tables, and joinedRooms()
// still lists the room unless `liveOnly` is set.
bool RoomStore::closeRoom(qint64 roomId)
{
    return bool(run("UPDATE rooms SET status = 0 WHERE id = ?", {roomId}));
}

// The order by floor matters to takeSeat(), which looks for the first gap in it.
std::optional<QList<SeatRow>> RoomStore::seats(qint64 roomId)
{
    const auto rows =
        run("SELECT id, room_id, layer_id, member_id, joined FROM room_seats WHERE room_id = ? ORDER BY layer_id",
            {roomId});
    if (!rows)
        return std::nullopt;
    QList<SeatRow> seats;
    for (const QVariantList &row : *rows)
        seats.append(seatOfRow(row));
    return seats;
}

std::optional<SeatRow> RoomStore::seatOf(qint64 roomId, qint64 userId)
{
    const auto rows =
        run("SELECT id, room_id, layer_id, member_id, joined FROM room_seats WHERE room_id = ? AND member_id = ?",
            {roomId, userId});
    if (!rows)
        return std::nullopt;
    return rows->isEmpty() ? SeatRow{} : seatOfRow(rows->first());
}

// The caller passes the limit, which is not read from the room. A user who already has a seat in
// the room violates a UNIQUE pair, so the insert fails and the result is nullopt; ask seatOf()
// first.
std::optional<SeatRow> RoomStore::takeSeat(qint64 roomId, qint64 userId, int userLimit, qint64 now)
{
    const auto taken = seats(roomId);
    if (!taken)
        return std::nullopt;
    // Walks the sorted floors while they run on from 1. Floors 1, 2 and 4 leave 3; no seats leave
    // 1; floors 1 to 4 leave 5, which is over a limit of 4 and means that the room is full.
    int floor = 1;
    for (const SeatRow &seat : *taken) {
        if (seat.layerId != floor)
            break;
        ++floor;
    }
    if (floor > userLimit)
        return SeatRow{};
    if (!run("INSERT INTO room_seats (room_id, layer_id, member_id, joined) VALUES (?, ?, ?, ?)",
             {roomId, floor, userId, now}))
        return std::nullopt;
    // Read back so that the result carries the id the database gave the row.
    return seatOf(roomId, userId);
}

bool RoomStore::leaveSeat(qint64 roomId, qint64 userId)
{
    return bool(run("DELETE FROM room_seats WHERE room_id = ? AND member_id = ?", {roomId, userId}));
}

std::optional<QList<ControlRow>> RoomStore::controls(qint64 roomId)
{
    const auto rows = run("SELECT id, room_id, layer_id, user_id, target_user_id, status FROM room_controls "
                          "WHERE room_id = ? ORDER BY id",
                          {roomId});
    if (!rows)
        return std::nullopt;
    QList<ControlRow> controls;
    for (const QVariantList &row : *rows)
        controls.append(controlOf(row));
    return controls;
}

std::optional<qint64> RoomStore::addControl(const ControlRow &control)
{
    QVariant id;
    if (!run("INSERT INTO room_controls (room_id, layer_id, user_id, target_user_id, status) VALUES (?, ?, ?, ?, ?)",
             {control.roomId, control.layerId, control.userId, control.targetUserId, control.status}, &id))
        return std::nullopt;
    return id.toLongLong();
}

// run() tells no number of deleted rows, so the count is the difference of the room's controls
// before and after: 5 before and 3 after give 2. Nothing to release gives 0, not a failure.
std::optional<int> RoomStore::releaseControls(qint64 roomId, int layerId, qint64 userId)
{
    const auto before = controls(roomId);
    if (!before)
        return std::nullopt;
    if (!run("DELETE FROM room_controls WHERE room_id = ? AND layer_id = ? AND (user_id = ? OR target_user_id = ?)",
             {roomId, layerId, userId, userId}))
        return std::nullopt;
    const auto after = controls(roomId);
    if (!after)
        return std::nullopt;
    return before->size() - after->size();
}

// Requests still waiting that involve the user are set to refused, so that none can be accepted
// later for a user whose controls were dropped. Answered ones keep their state. If the delete
// fails, the requests are not touched.
bool RoomStore::dropControlsOf(qint64 roomId, qint64 userId)
{
    return run("DELETE FROM room_controls WHERE room_id = ? AND (user_id = ? OR target_user_id = ?)",
               {roomId, userId, userId})
           && run("UPDATE room_applies SET state = 2 WHERE room_id = ? AND state = 0 AND (user_id = ? OR "
                  "target_user_id = ?)",
                  {roomId, userId, userId});
}

// A new request waits whatever apply.state says, and apply.id is ignored.
std::optional<qint64> RoomStore::addApply(const ApplyRow &apply)
{
    QVariant id;
    if (!run("INSERT INTO room_applies (room_id, layer_id, user_id, target_user_id, state) VALUES (?, ?, ?, ?, 0)",
             {apply.roomId, apply.layerId, apply.userId, apply.targetUserId}, &id))
        return std::nullopt;
    return id.toLongLong();
}

std::optional<ApplyRow> RoomStore::apply(qint64 id)
{
    const auto rows =
        run("SELECT id, room_id, layer_id, user_id, target_user_id, state FROM room_applies WHERE id = ?", {id});
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty())
        return ApplyRow{};
    const QVariantList &row = rows->first();
    return ApplyRow{row.at(0).toLongLong(), row.at(1).toLongLong(), row.at(2).toInt(),
                    row.at(3).toLongLong(), row.at(4).toLongLong(), row.at(5).toInt()};
}

// Writes the state without looking at the present one; a caller that wants a request answered once
// has to check apply() first.
bool RoomStore::answerApply(qint64 id, int state)
{
    return bool(run("UPDATE room_applies SET state = ? WHERE id = ?", {state, id}));
}

std::optional<qint64> RoomStore::addChunk(qint64 roomId, qint64 senderId, const QByteArray &chunk)
{
    // One commit for the number and the chunk: a chunk is kept with its number or not at all, and a room's stream
    // of chunks costs one write to the disk each.
    if (!m_database.transaction())
        return std::nullopt;
    std::optional<qint64> seq;
    // The update takes SQLite's write lock, so no other connection can draw a number between it
    // and the SELECT that reads the new number back.
    if (run("UPDATE rooms SET last_seq = last_seq + 1 WHERE id = ?", {roomId})) {
        const auto rows = run("SELECT last_seq FROM rooms WHERE id = ?", {roomId});
        // For an unknown room the update succeeds without changing a row and the SELECT finds
        // nothing; seq then stays unset and the call ends in the rollback below.
        if (rows && !rows->isEmpty()
            && run("INSERT INTO room_chunks (room_id, seq, sender_id, data) VALUES (?, ?, ?, ?)",
                   {roomId, rows->first().at(0), senderId, chunk}))
            seq = rows->first().at(0).toLongLong();
    }
    // A commit that fails can leave the transaction open, and the next transaction() would then
    // fail too, so both cases roll back.
    if (!seq || !m_database.commit()) {
        m_database.rollback();
        return std::nullopt;
    }
    // Runs only after the commit, so the totals count no chunk that was rolled back. A chunk of
    // sender 3 in room 7 adds to (7, 3) and to the room's total (7, 0). A total not counted yet is
    // not started here, because it would miss the earlier chunks; paintBytes() reads it in full
    // later.
    for (const auto &key : {qMakePair(roomId, senderId), qMakePair(roomId, qint64(0))}) {
        const auto counted = m_paintBytes.find(key);
        if (counted != m_paintBytes.end())
            *counted += chunk.size();
    }
    return seq;
}

std::optional<qint64> RoomStore::paintBytes(qint64 roomId, qint64 senderId)
{
    const auto key = qMakePair(roomId, senderId);
    const auto counted = m_paintBytes.constFind(key);
    if (counted != m_paintBytes.cend())
        return *counted;
    // Counted once per run of the service; the chunks kept before a restart count too.
    const auto rows = run("SELECT COALESCE(SUM(LENGTH(data)), 0) FROM room_chunks WHERE room_id = ? AND (? = 0 OR "
                          "sender_id = ?)",
                          {roomId, senderId, senderId});
    // A failure is not cached, so the next call counts again. COALESCE gives 0 for a room without
    // chunks, where SUM alone would give NULL.
    if (!rows || rows->isEmpty())
        return std::nullopt;
    const qint64 bytes = rows->first().at(0).toLongLong();
    m_paintBytes.insert(key, bytes);
    return bytes;
}

// With afterSeq 10 and upToSeq 13 this gives 11, 12 and 13, so a reader can pass the last number
// it has without getting that chunk twice.
std::optional<QList<ChunkRow>> RoomStore::chunks(qint64 roomId, qint64 afterSeq, qint64 upToSeq)
{
    const auto rows = run("SELECT seq, sender_id, data FROM room_chunks WHERE room_id = ? AND seq > ? AND seq <= ? "
                          "ORDER BY seq",
                          {roomId, afterSeq, upToSeq});
    if (!rows)
        return std::nullopt;
    QList<ChunkRow> chunks;
    for (const QVariantList &row : *rows)
        chunks.append({row.at(0).toLongLong(), row.at(1).toLongLong(), row.at(2).toByteArray()});
    return chunks;
}

// packed_seq only moves forward: with 200 packed, a file that ends at 150 is recorded but leaves
// 200. A name already taken fails the insert, and the room is then not updated.
bool RoomStore::addPaintFile(const PaintFileRow &file)
{
    return run("INSERT INTO room_paint_files (room_id, first_seq, last_seq, name) VALUES (?, ?, ?, ?)",
               {file.roomId, file.firstSeq, file.lastSeq, file.name})
           && run("UPDATE rooms SET packed_seq = ? WHERE id = ? AND packed_seq < ?",
                  {file.lastSeq, file.roomId, file.lastSeq});
}

// Files come whole: with files 1 to 100 and 101 to 200, an afterSeq of 150 gives the second, which
// also holds chunks the caller already has.
std::optional<QList<PaintFileRow>> RoomStore::paintFiles(qint64 roomId, qint64 afterSeq)
{
    const auto rows = run("SELECT room_id, first_seq, last_seq, name FROM room_paint_files WHERE room_id = ? AND "
                          "last_seq > ? ORDER BY first_seq",
                          {roomId, afterSeq});
    if (!rows)
        return std::nullopt;
    QList<PaintFileRow> files;
    for (const QVariantList &row : *rows)
        files.append({row.at(0).toLongLong(), row.at(1).toLongLong(), row.at(2).toLongLong(), row.at(3).toString()});
    return files;
}

std::optional<PaintFileRow> RoomStore::paintFile(const QString &name)
{
    const auto rows = run("SELECT room_id, first_seq, last_seq, name FROM room_paint_files WHERE name = ?", {name});
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty())
        return PaintFileRow{};
    const QVariantList &row = rows->first();
    return PaintFileRow{row.at(0).toLongLong(), row.at(1).toLongLong(), row.at(2).toLongLong(), row.at(3).toString()};
}

// Reads the accounts table, which open() does not create; it has to be in the same database file
// already, or the statement fails.
std::optional<UserRow> RoomStore::user(qint64 id)
{
    const auto rows = run("SELECT id, nick, avatar FROM accounts WHERE id = ?", {id});
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty())
        return UserRow{};
    return UserRow{rows->first().at(0).toLongLong(), rows->first().at(1).toString(), rows->first().at(2).toString()};
}

} // namespace webservice
