#pragma once

#include "HttpServer.h"

#include <QJsonArray>
#include <QString>

#include <optional>

namespace webservice {

/// The relay of the room chat, which the stand-in chat library (tools/imsdk) talks to: login with the application
/// id, the user id and the user signature that the dictionary handed out; joining and leaving groups; sending a
/// message to a group; and waiting for the messages of one's groups that came since the last look. The requests are
/// POSTs of a JSON object, but for the wait, a GET of "/im/poll?cursor=<n>" that the relay holds until a message for
/// the user arrives or HoldMs pass; each is answered with HTTP 200 and a JSON object whose "code" is 0 on success.
/// After the login the session key travels in the header "X-Im-Session", never among the query items that the
/// journal prints.
///
/// A group is the chat of a room (the room's "groupId"): only a member who holds a seat in the room joins it, reads
/// it and posts to it, and a member who loses the seat (kicked) is out of the group from then on.
///
/// A session lasts a week; a user keeps the last eight of them, so that nobody's logins push out another user's.
/// The sessions (as hashes of their keys), who joined which group and the last message number are kept in the
/// service's database, and the signing secret in a file beside it that only the service's user may read, so that a
/// chat logged in before the service restarted goes on afterwards; the messages themselves are kept in memory only,
/// the last thousand of them.
class Store;

namespace imRelay {

/// The application id that the relay serves; the program's own setting defaults to it.
constexpr quint64 ApplicationId = 0;
/// How long a poll waits for a message before it is answered with none.
constexpr int HoldMs = 25000;

/// Outcome codes beyond 0.
enum Code {
    AlreadyMember = 10013,
    NotMember = 10007,
    /// The user holds no seat in the room of the group.
    NotRoomMember = 10010,
    BadRequest = 70001,
    BadSignature = 70003,
    WrongApplication = 70005,
    NoSession = 70009,
    NoSuchUser = 70013,
    StoreFailed = 70500,
};

/// Whether the path is one of the relay's ("/im/...").
bool handles(const QString &path);
/// The reply, or none when the request is a poll that is held: it is answered later through the responder.
std::optional<HttpReply> answer(Store &store, const HttpRequest &request, const HttpServer::Responder &responder);

/// The dictionary entries of the signed-in account `viewer`: its chat signature under "tim.signature". The
/// signature names the relay at the address that the request reached the service by, valid for a day. None when
/// the database failed.
std::optional<QJsonArray> dictionaryEntries(Store &store, const HttpRequest &request, qint64 viewer);

} // namespace imRelay
} // namespace webservice
