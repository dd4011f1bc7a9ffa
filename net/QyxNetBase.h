#pragma once

#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

/// Receives a finished request's JSON object. The context is the caller's, returned untouched.
using ApiCallback = void (*)(bool ok, QJsonObject reply, void *context);
/// Receives a finished raw download; the reply is valid only during the call.
using RawReplyCallback = void (*)(bool ok, QNetworkReply *reply, void *context);

/// The HTTP layer under every call to the web API and the room server: adds the common items, reads the reply as one
/// JSON object, handles an invalid login and network failures in one place and hands the result to a plain callback.
/// Every request is asynchronous and reports on the GUI thread. A client serves one owner (its Qt parent) and takes
/// its unfinished requests with it when it goes.
class QyxNetBase : public QObject
{
    Q_OBJECT

public:
    explicit QyxNetBase(QObject *parent);

    /// Appends the common items to `query` (the caller's object changes), makes it the whole query of the URL and
    /// sends a GET.
    QNetworkReply *get(QUrl url, QUrlQuery &query, ApiCallback callback, bool handleError, void *context);
    /// Appends the common items and sends a POST to the unchanged URL with the query as its form body.
    QNetworkReply *post(QUrl url, QUrlQuery &query, ApiCallback callback, bool handleError, void *context);
    /// A plain GET of the URL: nothing is added; the callback reads the body. An address that fetchable refuses is
    /// not fetched: the callback hears of a failure.
    QNetworkReply *getRaw(QUrl url, RawReplyCallback callback, void *context);

    /// The address as it may be fetched: https, or plain http to this computer itself; plain http to any other host
    /// is raised to https. Empty for an address without host or of any other scheme (file, ftp, data, ...), which a
    /// reply of a server must not make this program open.
    static QUrl fetchable(const QUrl &url);

    /// The form body of a POST for the query, as UTF-8.
    static QByteArray formBody(const QUrlQuery &query);
    /// Appends the common items, in their order, to the query.
    static void appendCommonItems(QUrlQuery &query);

protected:
    /// Receives a finished JSON request in place of a plain callback; empty when nobody is to hear of it.
    using Delivery = std::function<void(bool ok, const QJsonObject &reply)>;

    /// get and post with the reply handed to a delivery, which lives as long as the request.
    QNetworkReply *getWith(QUrl url, QUrlQuery &query, Delivery delivery, bool handleError);
    QNetworkReply *postWith(QUrl url, QUrlQuery &query, Delivery delivery, bool handleError);

    QNetworkAccessManager *manager() const { return m_manager; }

private:
    QNetworkAccessManager *m_manager = nullptr;
};
