#include "ImEndpoints.h"

#include "Statements.h"
#include "Store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace webservice {
namespace imRelay {

namespace {

/// How long a signature may be used.
constexpr qint64 SignatureSeconds = 24 * 60 * 60;
/// Limits that keep one client from filling the service's memory.
constexpr int MaxSessions = 256;
constexpr int MaxMessages = 1000;
constexpr int MaxPollMessages = 100;
constexpr int MaxMessageBytes = 16 * 1024;
constexpr int MaxElements = 16;
constexpr int MaxGroupId = 64;

struct Session
{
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

/// Everything the relay knows; used on the service's one thread only.
struct Relay
{
    QByteArray secret;
    QHash<QString, Session> sessions;
    /// The sessions in the order they were made, so that the oldest goes first when there are too many.
    QList<QString> sessionOrder;
    QHash<QString, QSet<qint64>> members;
    QList<Message> messages;
    qint64 lastMessageId = 0;
};

Relay &relay()
{
    static Relay instance{randomBytes(32), {}, {}, {}, {}, 0};
    return instance;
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

QByteArray macOf(const QByteArray &payload)
{
    return QMessageAuthenticationCode::hash(payload + '\n' + QByteArray::number(ApplicationId), relay().secret,
                                            QCryptographicHash::Sha256)
        .toHex();
}

const Session *sessionOf(const HttpRequest &request)
{
    const auto found = relay().sessions.constFind(QString::fromLatin1(request.header("x-im-session")));
    return found == relay().sessions.constEnd() ? nullptr : &found.value();
}

/// The group id of a request, or an empty text when it is missing or too long.
QString groupOf(const QJsonObject &body)
{
    const QString group = body.value("group_id").toString();
    return group.size() > MaxGroupId ? QString() : group;
}

HttpReply login(Store &store, const QJsonObject &body)
{
    Relay &state = relay();
    if (body.value("app_id").toString() != QString::number(ApplicationId))
        return outcome(WrongApplication, "unknown application");
    bool ok = false;
    const qint64 userId = body.value("user_id").toString().toLongLong(&ok);
    if (!ok || userId <= 0)
        return outcome(BadRequest, "no user");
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
    if (!account) {
        HttpReply failed = outcome(BadRequest, "the store failed");
        failed.status = 500;
        return failed;
    }
    if (account->id == 0)
        return outcome(NoSuchUser, "no such user");
    const QString nick = account->nick.isNull() ? QString("") : account->nick;

    if (state.sessionOrder.size() >= MaxSessions)
        state.sessions.remove(state.sessionOrder.takeFirst());
    const QString key = randomHex(16);
    state.sessions.insert(key, {userId, nick});
    state.sessionOrder.append(key);
    return reply({{"code", 0},
                  {"desc", ""},
                  {"session", key},
                  // Messages sent before the login are not delivered.
                  {"cursor", QString::number(state.lastMessageId)}});
}

HttpReply join(const Session &session, const QJsonObject &body)
{
    const QString group = groupOf(body);
    if (group.isEmpty())
        return outcome(BadRequest, "no group");
    QSet<qint64> &members = relay().members[group];
    if (members.contains(session.userId))
        return outcome(AlreadyMember, "already a member");
    members.insert(session.userId);
    return outcome(0);
}

HttpReply quit(const Session &session, const QJsonObject &body)
{
    const QString group = groupOf(body);
    auto found = relay().members.find(group);
    if (group.isEmpty() || found == relay().members.end() || !found->remove(session.userId))
        return outcome(NotMember, "not a member");
    if (found->isEmpty())
        relay().members.erase(found);
    return outcome(0);
}

HttpReply send(const Session &session, const QJsonObject &body)
{
    Relay &state = relay();
    const QString group = groupOf(body);
    if (group.isEmpty())
        return outcome(BadRequest, "no group");
    if (!state.members.value(group).contains(session.userId))
        return outcome(NotMember, "not a member");
    const QJsonArray elements = body.value("message").toObject().value("message_elem_array").toArray();
    if (elements.isEmpty() || elements.size() > MaxElements
        || QJsonDocument(elements).toJson(QJsonDocument::Compact).size() > MaxMessageBytes)
        return outcome(BadRequest, "no message or too long");

    Message message;
    message.id = ++state.lastMessageId;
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
    return reply({{"code", 0}, {"desc", ""}, {"message_msg_id", QString::number(message.id)}});
}

HttpReply poll(const Session &session, const QJsonObject &body)
{
    const Relay &state = relay();
    bool ok = false;
    qint64 cursor = body.value("cursor").toString().toLongLong(&ok);
    if (!ok || cursor < 0 || cursor > state.lastMessageId)
        cursor = state.lastMessageId;
    QJsonArray found;
    for (const Message &message : state.messages) {
        if (message.id <= cursor)
            continue;
        if (found.size() == MaxPollMessages)
            break;
        cursor = message.id;
        // The sender's own messages are not given back: the sender shows them when the send was taken.
        if (message.sender != session.userId && state.members.value(message.group).contains(session.userId))
            found.append(message.object);
    }
    if (found.size() < MaxPollMessages)
        cursor = std::max(cursor, state.lastMessageId);
    return reply({{"code", 0}, {"desc", ""}, {"cursor", QString::number(cursor)}, {"messages", found}});
}

} // namespace

bool handles(const QString &path)
{
    return path.startsWith("/im/");
}

bool isPoll(const QString &path)
{
    return path == "/im/poll";
}

HttpReply answer(Store &store, const HttpRequest &request)
{
    if (request.method != "POST")
        return outcome(BadRequest, "POST only");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return outcome(BadRequest, "the body is no JSON object");
    const QJsonObject body = document.object();
    if (request.path == "/im/login")
        return login(store, body);
    const Session *session = sessionOf(request);
    if (!session)
        return outcome(NoSession, "not logged in");
    if (request.path == "/im/join")
        return join(*session, body);
    if (request.path == "/im/quit")
        return quit(*session, body);
    if (request.path == "/im/send")
        return send(*session, body);
    if (request.path == "/im/poll")
        return poll(*session, body);
    return outcome(BadRequest, "no such request");
}

QJsonArray dictionaryEntries(const HttpRequest &request, qint64 viewer)
{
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
