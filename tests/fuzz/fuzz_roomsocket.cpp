// A member's messages on the room socket, as the room server takes them: the length check and allowance, the
// unpacking, and the paint requests that are numbered, kept, packed into paint files and relayed. The member is a
// client of this process on the room server's loopback port, seated in a room made over the service's routes.

#include "RoomServer.h"
#include "Service.h"
#include "tests/fuzz/FuzzEnvironment.h"
#include "tests/fuzz/FuzzService.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QWebSocket>

namespace {

FuzzService service;
QString roomUrl;
QWebSocket *member = nullptr;

/// The member's connection, opened again when the server closed the last one.
bool connectMember()
{
    if (member && member->state() == QAbstractSocket::ConnectedState)
        return true;
    if (member)
        member->deleteLater();
    member = new QWebSocket;
    member->open(QUrl(roomUrl));
    for (int turn = 0; turn < 2000 && member->state() != QAbstractSocket::ConnectedState; ++turn)
        pumpEvents();
    return member->state() == QAbstractSocket::ConnectedState;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzEnvironment(argc, argv);
    service = startFuzzService();
    service.service->command("account 13800000000 pass1234");
    // Every few chunks go into a paint file, so that packing is reached too.
    service.rooms->command({"pack", "3"});
    // The client sends the password's MD5 in hex.
    const QString passwordHash =
        QString::fromLatin1(QCryptographicHash::hash("pass1234", QCryptographicHash::Md5).toHex());
    const QJsonObject login = askFuzzService(service, "POST", "/index.php/api/user/phoneLogin",
                                             {{"phone", "13800000000"}, {"password", passwordHash}});
    const QJsonObject user = login.value("user").toObject();
    const QString userId = QString::number(user.value("id").toVariant().toLongLong());
    const QString token = user.value("tokeninfo").toObject().value("token").toString();
    const QJsonObject created =
        askFuzzService(service, "POST", "/room/create",
                       {{"cur_user_id", userId}, {"userId", userId}, {"token", token}, {"name", "fuzz"}, {"userLimit", "4"},
                        {"paintVersion", "3"}});
    const qint64 roomId = created.value("data").toObject().value("roomId").toVariant().toLongLong();
    roomUrl = QString("ws://%1/room/1/%2/%3").arg(service.rooms->address()).arg(roomId).arg(userId);
    if (roomId <= 0 || !connectMember())
        qFatal("cannot seat the member: %s", QJsonDocument(created).toJson().constData());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!connectMember())
        return 0;
    // The first byte: whether the message goes as binary or as text, as the server takes both.
    const QByteArray message(reinterpret_cast<const char *>(data), int(size));
    if (!message.isEmpty() && message.at(0) % 2)
        member->sendTextMessage(QString::fromUtf8(message.mid(1)));
    else
        member->sendBinaryMessage(message.mid(1));
    // The server reads the member's frames in order: once the ping after the message is answered, the message is in,
    // and the turn that handles it is the next one of the event loop.
    bool answered = false;
    const QMetaObject::Connection pong =
        QObject::connect(member, &QWebSocket::pong, [&answered] { answered = true; });
    member->ping();
    QElapsedTimer clock;
    clock.start();
    while (!answered && clock.elapsed() < 2000 && member->state() == QAbstractSocket::ConnectedState)
        pumpEvents();
    QObject::disconnect(pong);
    for (int turn = 0; turn < 5; ++turn)
        pumpEvents();
    return 0;
}
