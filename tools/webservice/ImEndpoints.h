#pragma once

#include "HttpServer.h"

#include <QJsonArray>
#include <QString>

namespace webservice {

/// The relay of the room chat, which the stand-in chat library (tools/imsdk) talks to: login with the application
/// id, the user id and the user signature that the dictionary handed out; joining and leaving groups; sending a
/// message to a group; and fetching the messages of one's groups that came since the last look. Every request is a
/// POST of a JSON object and is answered with HTTP 200 and a JSON object whose "code" is 0 on success. After the
/// login the session key travels in the header "X-Im-Session", never among the query items that the journal prints.
/// The relay keeps its state in memory: sessions, group members and the last messages die with the service.
class Store;

namespace imRelay {

/// The application id that the relay serves; the program's own setting defaults to it.
constexpr quint64 ApplicationId = 0;

/// Outcome codes beyond 0.
enum Code {
    AlreadyMember = 10013,
    NotMember = 10007,
    BadRequest = 70001,
    BadSignature = 70003,
    WrongApplication = 70005,
    NoSession = 70009,
    NoSuchUser = 70013,
};

/// Whether the path is one of the relay's ("/im/...").
bool handles(const QString &path);
/// Whether the request only asks for new messages, which happens several times a second and is not journaled.
bool isPoll(const QString &path);
HttpReply answer(Store &store, const HttpRequest &request);

/// The dictionary entries of the signed-in account `viewer`: its chat signature under "tim.signature". The
/// signature names the relay at the address that the request reached the service by, valid for a day.
QJsonArray dictionaryEntries(const HttpRequest &request, qint64 viewer);

} // namespace imRelay
} // namespace webservice
