#include "net/NetRequests.h"

#include "services/Setting.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace net {

namespace {

/// The settings' trusted certificates, read again when the file named there changes.
QList<QSslCertificate> trustedCertificates()
{
    static QString readPath;
    static QList<QSslCertificate> certificates;
    const QString path = appSetting()->runTime.trustedCertificates;
    if (path != readPath) {
        readPath = path;
        certificates = path.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(path, QSsl::Pem);
    }
    return certificates;
}

} // namespace

QNetworkRequest requestFor(const QUrl &url)
{
    QNetworkRequest request(url);
    if (url.scheme() == "https") {
        const QList<QSslCertificate> trusted = trustedCertificates();
        if (!trusted.isEmpty()) {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setCaCertificates(configuration.caCertificates() + trusted);
            request.setSslConfiguration(configuration);
        }
    }
    return request;
}

Delivery deliverTo(void (*callback)(bool, QJsonObject, void *), void *context)
{
    if (!callback)
        return {};
    return [callback, context](bool ok, const QJsonObject &reply) { callback(ok, reply, context); };
}

void watchJsonReply(QObject *client, QNetworkReply *reply, Delivery delivery, bool handleError)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, client, [reply](qint64 received, qint64) {
        if (received > MaxJsonReply)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, client, [reply, delivery, handleError] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            if (!handleError)
                emit appSetting()->runTime.netError();
            else if (delivery)
                delivery(false, QJsonObject{{"netError", int(reply->error())}});
            return;
        }
        const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
        const bool ok = !object.isEmpty();
        if (ok && object.value("status").toInt() == 50) {
            appSetting()->user.logout();
            emit appSetting()->user.tokenInvalid();
            return;
        }
        if (delivery)
            delivery(ok, object);
    });
}

} // namespace net
