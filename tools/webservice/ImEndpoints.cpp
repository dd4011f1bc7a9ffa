#include "ImEndpoints.h"

#include "Statements.h"
#include "Store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace webservice {
namespace imRelay {

namespace {

/// How long a signature may be used, and how long a session made with it lasts.
constexpr qint64 SignatureSeconds = 24 * 60 * 60;
constexpr qint64 SessionSeconds = 7 * 24 * 60 * 60;
/// Limits that keep one client from filling the service's memory or its database, or from pushing the others out.
constexpr int MaxSessions = 4096;
constexpr int MaxSessionsPerUser = 8;
constexpr int MaxHeldPolls = 1024;
constexpr int MaxMessages = 1000;
constexpr int MaxPollMessages = 100;
constexpr int MaxMessageBytes = 16 * 1024;
constexpr int MaxElements = 16;
constexpr int MaxGroupId = 64;
/// The signing secret's file in the service's folder, and its length in hex digits.
const char *const SecretFile = "chat-relay.key";
constexpr int SecretLength = 64;

const char *const Tables[] = {
    "CREATE TABLE IF NOT EXISTS im_relay (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    // Only a hash of each session key is kept, as for the login tokens.
    "CREATE TABLE IF NOT EXISTS im_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, key_hash TEXT NOT NULL UNIQUE, "
    "user_id INTEGER NOT NULL, nick TEXT NOT NULL, created INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS im_members (group_id TEXT NOT NULL, user_id INTEGER NOT NULL, "
    "PRIMARY KEY (group_id, user_id))",
};

struct Session
{
    /// 0 when there is no such session.
    qint64 userId = 0;
    QString nick;
};

struct Message
{
    qint64 id = 0;
    QString group;
    qint64 sender = 0;
    QJsonObject object;
};

/// A poll waiting for a message.
struct HeldPoll
{
    quint64 serial = 0;
    QString keyHash;
    qint64 userId = 0;
    qint64 cursor = 0;
    HttpServer::Responder responder;
};

/// What the relay holds in memory; used on the service's one thread only.
struct Relay
{
    /// The tables are there and the secret and the message number are loaded.
    bool ready = false;
    Store *store = nullptr;
    QByteArray secret;
    QList<Message> messages;
    qint64 lastMessageId = 0;
    QList<HeldPoll> held;
    quint64 lastSerial = 0;
};

Relay &relay()
{
    static Relay instance;
    return instance;
}

std::optional<QList<QVariantList>> run(Store &store, const QString &sql, const QVariantList &values = {})
{
    QSqlDatabase database = store.database();
    return runStatement(database, "Chat", sql, values);
}

/// The signing secret: made at the first start, kept beside the database in a file that only the service's own user
/// may read (the database file may be readable by others: whoever has the secret can sign for any user), and used
/// by every later start. Empty when it can be neither read nor made.
QByteArray secretOf(const Store &store)
{
    const QString path = QDir(store.folder()).filePath(SecretFile);
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray secret = file.read(SecretLength + 1).trimmed();
        if (secret.size() != SecretLength) {
            qWarning("The chat relay's secret %s is damaged", qPrintable(path));
            return {};
        }
        // Left readable by others from an older run, it is made private now.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return secret;
    }
    // Private before anything is written into it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {};
    const QByteArray secret = randomHex(SecretLength / 2).toLatin1();
    if (file.write(secret) != secret.size() || !file.flush()) {
        file.remove();
        return {};
    }
    return secret;
}

bool ready(Store &store)
{
    Relay &state = relay();
    if (state.ready)
        return true;
    for (const char *table : Tables) {
        if (!run(store, table))
            return false;
    }
    const auto rows = run(store, "SELECT value FROM im_relay WHERE name = 'last_message'");
    if (!rows)
        return false;
    state.lastMessageId = rows->isEmpty() ? 0 : rows->first().at(0).toString().toLongLong();
    state.secret = secretOf(store);
    if (state.secret.isEmpty())
        return false;
    state.store = &store;
    state.ready = true;
    return true;
}

HttpReply reply(const QJsonObject &object)
{
    HttpReply answer;
    answer.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return answer;
}

HttpReply outcome(int code, const QString &description = QString())
{
    return reply({{"code", code}, {"desc", description}});
}

HttpReply storeFailed()
{
    HttpReply failed = outcome(StoreFailed, "the store failed");
    failed.status = 500;
    return failed;
}

QString hashOf(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toLatin1(), QCryptographicHash::Sha256).toHex());
}

QByteArray macOf(const QByteArray &payload)
{
    return QMessageAuthenticationCode::hash(payload + '\n' + QByteArray::number(ApplicationId), relay().secret,
                                            QCryptographicHash::Sha256)
        .toHex();
}

/// The session of the request's key; a userId of 0 when there is none.
std::optional<Session> sessionOf(Store &store, const QString &keyHash)
{
    const auto rows = run(store, "SELECT user_id, nick FROM im_sessions WHERE key_hash = ? AND created > ?",
                          {keyHash, QDateTime::currentSecsSinceEpoch() - SessionSeconds});
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty())
        return Session();
    return Session{rows->first().at(0).toLongLong(), rows->first().at(1).toString()};
}

/// The group id of a request, or an empty text when it is missing or too long.
QString groupOf(const QJsonObject &body)
{
    const QString group = body.value("group_id").toString();
    return group.size() > MaxGroupId ? QString() : group;
}

/// Whether the user holds a seat in the room whose chat the group is, as the room server keeps the seats.
std::optional<bool> seated(Store &store, const QString &group, qint64 userId)
{
    const auto rows = run(store,
                          "SELECT COUNT(*) FROM room_seats JOIN rooms ON rooms.id = room_seats.room_id "
                          "WHERE rooms.group_id = ? AND room_seats.member_id = ?",
                          {group, userId});
    if (!rows)
        return std::nullopt;
    return !rows->isEmpty() && rows->first().at(0).toLongLong() > 0;
}

std::optional<bool> joined(Store &store, const QString &group, qint64 userId)
{
    const auto rows =
        run(store, "SELECT COUNT(*) FROM im_members WHERE group_id = ? AND user_id = ?", {group, userId});
    if (!rows)
        return std::nullopt;
    return !rows->isEmpty() && rows->first().at(0).toLongLong() > 0;
}

bool leave(Store &store, const QString &group, qint64 userId)
{
    return bool(run(store, "DELETE FROM im_members WHERE group_id = ? AND user_id = ?", {group, userId}));
}

/// Whether the user is in the group: joined it and still holds the seat in its room. A member who lost the seat is
/// taken out of the group here.
std::optional<bool> inGroup(Store &store, const QString &group, qint64 userId)
{
    const auto isJoined = joined(store, group, userId);
    if (!isJoined)
        return std::nullopt;
    if (!*isJoined)
        return false;
    const auto isSeated = seated(store, group, userId);
    if (!isSeated)
        return std::nullopt;
    if (!*isSeated && !leave(store, group, userId))
        return std::nullopt;
    return *isSeated;
}

HttpReply login(Store &store, const QJsonObject &body)
{
    if (body.value("app_id").toString() != QString::number(ApplicationId))
        return outcome(WrongApplication, "unknown application");
    bool ok = false;
    const qint64 userId = body.value("user_id").toString().toLongLong(&ok);
    if (!ok || userId <= 0)
        return outcome(BadRequest, "no user");
    // The user is the one the signature names, which only the account's own signed-in dictionary hands out.
    const QByteArray signature = body.value("user_sig").toString().toLatin1();
    const int dot = signature.indexOf('.');
    if (dot <= 0 || !sameBytes(macOf(signature.left(dot)), signature.mid(dot + 1)))
        return outcome(BadSignature, "wrong signature");
    const QJsonObject payload =
        QJsonDocument::fromJson(QByteArray::fromBase64(signature.left(dot), QByteArray::Base64UrlEncoding)).object();
    if (payload.value("user").toString() != QString::number(userId))
        return outcome(BadSignature, "signature of another user");
    if (payload.value("expires").toString().toLongLong() < QDateTime::currentSecsSinceEpoch())
        return outcome(BadSignature, "signature expired");
    const std::optional<Account> account = store.accountById(userId);
    if (!account)
        return storeFailed();
    if (account->id == 0)
        return outcome(NoSuchUser, "no such user");
    const QString nick = account->nick.isNull() ? QString("") : account->nick;

    const QString key = randomHex(16);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Sessions that ran out go, and a user's oldest ones, so that nobody's logins push out another user's.
    if (!run(store, "DELETE FROM im_sessions WHERE created <= ?", {now - SessionSeconds})
        || !run(store, "INSERT INTO im_sessions (key_hash, user_id, nick, created) VALUES (?, ?, ?, ?)",
                {hashOf(key), userId, nick, now})
        || !run(store,
                "DELETE FROM im_sessions WHERE user_id = ? AND id NOT IN "
                "(SELECT id FROM im_sessions WHERE user_id = ? ORDER BY id DESC LIMIT ?)",
                {userId, userId, MaxSessionsPerUser})
        || !run(store, "DELETE FROM im_sessions WHERE id NOT IN (SELECT id FROM im_sessions ORDER BY id DESC LIMIT ?)",
                {MaxSessions}))
        return storeFailed();
    return reply({{"code", 0},
                  {"desc", ""},
                  {"session", key},
                  // Messages sent before the login are not delivered.
                  {"cursor", QString::number(relay().lastMessageId)}});
}

HttpReply join(Store &store, const Session &session, const QJsonObject &body)
{
    const QString group = groupOf(body);
    if (group.isEmpty())
        return outcome(BadRequest, "no group");
    const auto isSeated = seated(store, group, session.userId);
    if (!isSeated)
        return storeFailed();
    if (!*isSeated)
        return leave(store, group, session.userId) ? outcome(NotRoomMember, "not a member of the room")
                                                   : storeFailed();
    const auto isJoined = joined(store, group, session.userId);
    if (!isJoined)
        return storeFailed();
    if (*isJoined)
        return outcome(AlreadyMember, "already a member");
    if (!run(store, "INSERT INTO im_members (group_id, user_id) VALUES (?, ?)", {group, session.userId}))
        return storeFailed();
    return outcome(0);
}

HttpReply quit(Store &store, const Session &session, const QJsonObject &body)
{
    const QString group = groupOf(body);
    if (group.isEmpty())
        return outcome(NotMember, "not a member");
    const auto isJoined = joined(store, group, session.userId);
    if (!isJoined)
        return storeFailed();
    if (!*isJoined)
        return outcome(NotMember, "not a member");
    return leave(store, group, session.userId) ? outcome(0) : storeFailed();
}

/// The messages after the cursor that the user may read, and the cursor past them; none when the store failed.
struct Batch
{
    qint64 cursor = 0;
    QJsonArray messages;
};

std::optional<Batch> collect(Store &store, qint64 userId, qint64 cursor)
{
    const Relay &state = relay();
    if (cursor < 0 || cursor > state.lastMessageId)
        cursor = state.lastMessageId;
    Batch batch;
    QHash<QString, bool> member;
    for (const Message &message : state.messages) {
        if (message.id <= cursor)
            continue;
        if (batch.messages.size() == MaxPollMessages)
            break;
        cursor = message.id;
        // The sender's own messages are not given back: the sender shows them when the send was taken.
        if (message.sender == userId)
            continue;
        auto known = member.find(message.group);
        if (known == member.end()) {
            const auto isIn = inGroup(store, message.group, userId);
            if (!isIn)
                return std::nullopt;
            known = member.insert(message.group, *isIn);
        }
        if (*known)
            batch.messages.append(message.object);
    }
    if (batch.messages.size() < MaxPollMessages)
        cursor = std::max(cursor, state.lastMessageId);
    batch.cursor = cursor;
    return batch;
}

HttpReply batchReply(const std::optional<Batch> &batch)
{
    if (!batch)
        return storeFailed();
    return reply(
        {{"code", 0}, {"desc", ""}, {"cursor", QString::number(batch->cursor)}, {"messages", batch->messages}});
}

/// Answers the held poll of the serial (when it still waits) with what there is for it now.
void release(quint64 serial)
{
    Relay &state = relay();
    for (int i = 0; i < state.held.size(); ++i) {
        if (state.held.at(i).serial != serial)
            continue;
        const HeldPoll poll = state.held.takeAt(i);
        poll.responder(batchReply(collect(*state.store, poll.userId, poll.cursor)));
        return;
    }
}

/// Answers the held polls that a new message is for.
void wake(Store &store)
{
    Relay &state = relay();
    for (int i = 0; i < state.held.size();) {
        const std::optional<Batch> batch = collect(store, state.held.at(i).userId, state.held.at(i).cursor);
        if (batch && batch->messages.isEmpty()) {
            state.held[i++].cursor = batch->cursor;
            continue;
        }
        state.held.takeAt(i).responder(batchReply(batch));
    }
}

std::optional<HttpReply> poll(Store &store, const Session &session, const QString &keyHash,
                              const HttpRequest &request, const HttpServer::Responder &responder)
{
    Relay &state = relay();
    qint64 cursor = -1;
    for (const auto &item : request.items) {
        if (item.first == "cursor") {
            bool ok = false;
            cursor = item.second.toLongLong(&ok);
            if (!ok)
                cursor = -1;
            break;
        }
    }
    const std::optional<Batch> batch = collect(store, session.userId, cursor);
    if (!batch || !batch->messages.isEmpty())
        return batchReply(batch);
    // A client waits in one poll: an earlier one of the same session (whose connection may be gone) is done.
    for (const HeldPoll &earlier : state.held) {
        if (earlier.keyHash == keyHash) {
            release(earlier.serial);
            break;
        }
    }
    if (state.held.size() >= MaxHeldPolls)
        release(state.held.first().serial);
    const quint64 serial = ++state.lastSerial;
    state.held.append({serial, keyHash, session.userId, batch->cursor, responder});
    QTimer::singleShot(HoldMs, [serial] { release(serial); });
    return std::nullopt;
}

HttpReply send(Store &store, const Session &session, const QJsonObject &body)
{
    Relay &state = relay();
    const QString group = groupOf(body);
    if (group.isEmpty())
        return outcome(BadRequest, "no group");
    const auto isIn = inGroup(store, group, session.userId);
    if (!isIn)
        return storeFailed();
    if (!*isIn)
        return outcome(NotMember, "not a member");
    const QJsonArray elements = body.value("message").toObject().value("message_elem_array").toArray();
    if (elements.isEmpty() || elements.size() > MaxElements
        || QJsonDocument(elements).toJson(QJsonDocument::Compact).size() > MaxMessageBytes)
        return outcome(BadRequest, "no message or too long");

    // The number goes on after a restart, so that no client's cursor skips the first messages of the new run.
    Message message;
    message.id = state.lastMessageId + 1;
    if (!run(store, "INSERT OR REPLACE INTO im_relay (name, value) VALUES ('last_message', ?)",
             {QString::number(message.id)}))
        return storeFailed();
    state.lastMessageId = message.id;
    message.group = group;
    message.sender = session.userId;
    message.object = QJsonObject{
        {"message_msg_id", QString::number(message.id)},
        {"message_conv_id", group},
        {"message_conv_type", 2},
        {"message_sender", QString::number(session.userId)},
        {"message_sender_profile", QJsonObject{{"user_profile_identifier", QString::number(session.userId)},
                                               {"user_profile_nick_name", session.nick}}},
        {"message_server_time", QDateTime::currentSecsSinceEpoch()},
        {"message_elem_array", elements},
    };
    state.messages.append(message);
    while (state.messages.size() > MaxMessages)
        state.messages.removeFirst();
    wake(store);
    return reply({{"code", 0}, {"desc", ""}, {"message_msg_id", QString::number(message.id)}});
}

} // namespace

bool handles(const QString &path)
{
    return path.startsWith("/im/");
}

std::optional<HttpReply> answer(Store &store, const HttpRequest &request, const HttpServer::Responder &responder)
{
    if (!ready(store))
        return storeFailed();
    const bool polling = request.path == "/im/poll";
    if (request.method != (polling ? "GET" : "POST"))
        return outcome(BadRequest, polling ? "GET only" : "POST only");
    QJsonObject body;
    if (!polling) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return outcome(BadRequest, "the body is no JSON object");
        body = document.object();
    }
    if (request.path == "/im/login")
        return login(store, body);
    const QString keyHash = hashOf(QString::fromLatin1(request.header("x-im-session")));
    const std::optional<Session> session = sessionOf(store, keyHash);
    if (!session)
        return storeFailed();
    if (session->userId == 0)
        return outcome(NoSession, "not logged in");
    if (polling)
        return poll(store, *session, keyHash, request, responder);
    if (request.path == "/im/join")
        return join(store, *session, body);
    if (request.path == "/im/quit")
        return quit(store, *session, body);
    if (request.path == "/im/send")
        return send(store, *session, body);
    return outcome(BadRequest, "no such request");
}

std::optional<QJsonArray> dictionaryEntries(Store &store, const HttpRequest &request, qint64 viewer)
{
    if (!ready(store))
        return std::nullopt;
    const QJsonObject payload{
        {"relay", "http://" + QString::fromLatin1(request.header("host"))},
        {"user", QString::number(viewer)},
        {"expires", QString::number(QDateTime::currentSecsSinceEpoch() + SignatureSeconds)},
    };
    const QByteArray encoded = QJsonDocument(payload)
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString signature = QString::fromLatin1(encoded + '.' + macOf(encoded));
    return QJsonArray{QJsonObject{{"key", "tim.signature"}, {"values", signature}}};
}

} // namespace imRelay
} // namespace webservice
