#include "net/NetRequests.h"

#include "services/Setting.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

namespace net {

namespace {

/// Fails the reply like a broken connection once it is longer than a JSON reply may be, as soon as that shows.
void limitLength(QObject *client, QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, client, [reply] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > MaxJsonReply)
            reply->abort();
    });
    // Progress is announced only now and then; what has come is known with every chunk.
    QObject::connect(reply, &QNetworkReply::readyRead, client, [reply] {
        if (reply->bytesAvailable() > MaxJsonReply)
            reply->abort();
    });
}

/// The failure of the reply; a reply that came whole but too long counts as cut off.
QNetworkReply::NetworkError failureOf(QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > MaxJsonReply)
        return QNetworkReply::OperationCanceledError;
    return reply->error();
}

} // namespace

QList<QSslCertificate> trustedAuthorities()
{
    // Giving a request authorities of its own ends the loading of the system's on demand: they are given with them.
    static QString readPath;
    static bool read = false;
    static QList<QSslCertificate> authorities;
    const QString path = appSetting()->runTime.trustedCertificatesInUse();
    if (!read || path != readPath) {
        read = true;
        readPath = path;
        authorities = QSslConfiguration::systemCaCertificates();
        if (!path.isEmpty())
            authorities += QSslCertificate::fromPath(path, QSsl::Pem);
    }
    return authorities;
}

QNetworkRequest requestFor(const QUrl &url)
{
    QNetworkRequest request(url);
    if (url.scheme() == "https" && !appSetting()->runTime.trustedCertificatesInUse().isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(trustedAuthorities());
        request.setSslConfiguration(configuration);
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
    limitLength(client, reply);
    QObject::connect(reply, &QNetworkReply::finished, client, [reply, delivery, handleError] {
        reply->deleteLater();
        const QNetworkReply::NetworkError failure = failureOf(reply);
        if (failure != QNetworkReply::NoError) {
            if (!handleError)
                emit appSetting()->runTime.netError();
            else if (delivery)
                delivery(false, QJsonObject{{"netError", int(failure)}});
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

void addItem(QUrlQuery &query, const QString &key, const QString &value)
{
    query.addQueryItem(QString(key).replace('%', "%25"), QString(value).replace('%', "%25"));
}

QString urlQueryText(const QUrlQuery &query)
{
    return query.toString(QUrl::FullyEncoded).replace('+', "%2B");
}

} // namespace net
