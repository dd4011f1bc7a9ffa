#include "RoomNuisance.h"

#include "WebService.h"
#include "engine/util/ByteOrder.h"
#include "net/AccountForm.h"
#include "net/QyxApi.h"
#include "services/Setting.h"
#include "tests/support/ApiAnswer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <lz4.h>

#include <functional>

namespace {

constexpr int BombsPerSecond = 20;
constexpr int UploadsInFlight = 2;

QByteArray bombFrame()
{
    const QByteArray text(16 * 1024 * 1024, '\0');
    QByteArray block(LZ4_compressBound(text.size()), Qt::Uninitialized);
    block.truncate(LZ4_compress_default(text.constData(), block.data(), text.size(), block.size()));
    return u32ToBytesLE(text.size()) + block;
}

} // namespace

RoomNuisance::RoomNuisance(WebService &service)
{
    const QString phone = "13666666666";
    service.useForSettings();
    if (!service.addAccount(phone, "secret1"))
        return;
    const ApiAnswer login = callApi(
        [&](QyxApi *api, ApiCallback done, void *context) { api->phoneLogin(phone, "secret1", done, false, context); });
    const int userId = login.reply.value("id").toInt();
    if (userId <= 0)
        return;
    accountForm::storeLogin(login.reply);
    const ApiAnswer created = callApi([](QyxApi *api, ApiCallback done, void *context) {
        api->createRoom("nuisance", 2, "", 3, "", done, false, context);
    });
    const int roomId = created.data().value("roomId").toInt();
    if (created.status() != 0 || roomId <= 0)
        return;
    m_started = true;

    const QUrl socketUrl(QString("ws://%1/room/1/%2/%3").arg(service.roomAddress()).arg(roomId).arg(userId));
    const QString base = service.base();
    auto *context = new QObject;
    context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, context, &QObject::deleteLater);
    QObject::connect(&m_thread, &QThread::started, context, [this, context, socketUrl, base] {
        const QByteArray bomb = bombFrame();
        auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, context);
        QObject::connect(socket, &QWebSocket::disconnected, context, [this, socket, socketUrl] {
            ++m_closes;
            QTimer::singleShot(100, socket, [socket, socketUrl] { socket->open(socketUrl); });
        });
        auto *bombs = new QTimer(context);
        QObject::connect(bombs, &QTimer::timeout, context, [this, socket, bomb] {
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->sendBinaryMessage(bomb);
                ++m_bombs;
            }
        });
        bombs->start(1000 / BombsPerSecond);
        socket->open(socketUrl);

        auto *network = new QNetworkAccessManager(context);
        auto *upload = new std::function<void(int)>;
        QObject::connect(context, &QObject::destroyed, [upload] { delete upload; });
        *upload = [this, network, base, upload](int n) {
            QNetworkReply *reply = nullptr;
            if (n % 2 == 0) {
                QNetworkRequest request(QUrl(QString("%1/oss/flood/object-%2").arg(base).arg(n)));
                request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
                reply = network->put(request, QByteArray(4 * 1024 * 1024, 'u'));
            } else {
                QNetworkRequest request(QUrl(base + "/index.php/api/faq/feedback"));
                request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
                reply = network->post(request, "token=not-a-token&content=" + QByteArray(9 * 1024 * 1024, 'f'));
            }
            QObject::connect(reply, &QNetworkReply::finished, network, [this, reply, upload, n] {
                reply->deleteLater();
                ++m_uploads;
                (*upload)(n + UploadsInFlight);
            });
        };
        for (int n = 0; n < UploadsInFlight; ++n)
            (*upload)(n);
    });
    m_thread.start();
}

RoomNuisance::~RoomNuisance()
{
    m_thread.quit();
    m_thread.wait();
}
