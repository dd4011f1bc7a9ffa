#include "net/QyxNetBase.h"

#include "net/NetRequests.h"
#include "services/DeviceId.h"
#include "services/Setting.h"
#include "services/Upgrade.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

bool isLoopback(const QString &host)
{
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QyxNetBase::QyxNetBase(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

void QyxNetBase::appendCommonItems(QUrlQuery &query)
{
    net::addItem(query, "platform", "PC");
    net::addItem(query, "os_version", "windows");
    net::addItem(query, "version_code", QString::number(appUpgrade()->versionCode));
    net::addItem(query, "channel", "Morva.dev");
    net::addItem(query, "deviceId", deviceId());
    const setting::User &user = appSetting()->user;
    if (user.id > 0) {
        net::addItem(query, "cur_user_id", QString::number(user.id));
        net::addItem(query, "token", user.token);
    }
}

QByteArray QyxNetBase::formBody(const QUrlQuery &query)
{
    // The readable form keeps "&" and "=" inside items encoded and leaves a "+" as it is, which a form reader takes
    // for a space: a "+" of a value has to arrive as one.
    return query.toString(QUrl::PrettyDecoded).replace('+', "%2B").toUtf8();
}

QNetworkReply *QyxNetBase::get(QUrl url, QUrlQuery &query, ApiCallback callback, bool handleError, void *context)
{
    return getWith(url, query, net::deliverTo(callback, context), handleError);
}

QNetworkReply *QyxNetBase::post(QUrl url, QUrlQuery &query, ApiCallback callback, bool handleError, void *context)
{
    return postWith(url, query, net::deliverTo(callback, context), handleError);
}

QNetworkReply *QyxNetBase::getWith(QUrl url, QUrlQuery &query, Delivery delivery, bool handleError)
{
    appendCommonItems(query);
    url.setQuery(net::urlQueryText(query), QUrl::StrictMode);
    QNetworkReply *reply = m_manager->get(net::requestFor(url));
    net::watchJsonReply(this, reply, std::move(delivery), handleError);
    return reply;
}

QNetworkReply *QyxNetBase::postWith(QUrl url, QUrlQuery &query, Delivery delivery, bool handleError)
{
    appendCommonItems(query);
    QNetworkRequest request = net::requestFor(url);
    // What the HTTP layer would send anyway; said here so that it does not warn about every request.
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = m_manager->post(request, formBody(query));
    net::watchJsonReply(this, reply, std::move(delivery), handleError);
    return reply;
}

QUrl QyxNetBase::fetchable(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    QUrl checked = url;
    if (checked.scheme() == "http" && !isLoopback(checked.host()))
        checked.setScheme("https");
    if (checked.scheme() != "https" && checked.scheme() != "http")
        return QUrl();
    return checked;
}

QNetworkReply *QyxNetBase::getRaw(QUrl url, RawReplyCallback callback, void *context)
{
    // A refused address goes out empty, which the access manager fails as an unknown protocol: the callback still
    // hears of it, later, as of any other failure.
    QNetworkReply *reply = m_manager->get(net::requestFor(fetchable(url)));
    connect(reply, &QNetworkReply::finished, this, [reply, callback, context] {
        // Asked for first: the reply stays whole during the call, and a callback that lets the owner go takes the
        // reply with it, which must not be touched afterwards.
        reply->deleteLater();
        if (callback)
            callback(reply->error() == QNetworkReply::NoError, reply, context);
    });
    return reply;
}
