#pragma once

#include <QJsonObject>
#include <QNetworkRequest>
#include <QSslCertificate>

#include <functional>

class QNetworkReply;
class QObject;
class QUrl;
class QUrlQuery;

/// The parts of a request that every web client shares.
namespace net {

/// Receives a finished JSON request; empty when nobody is to hear of it.
using Delivery = std::function<void(bool ok, const QJsonObject &reply)>;

/// The request for the URL, trusting the certificates of the settings besides the system's.
QNetworkRequest requestFor(const QUrl &url);

/// The certificate authorities that requestFor gives an https request: the system's and, when the settings name a
/// file of them, those of that file.
QList<QSslCertificate> trustedAuthorities();

/// A delivery to a plain callback and its context; empty without a callback.
Delivery deliverTo(void (*callback)(bool, QJsonObject, void *), void *context);

/// Reads the reply when it finishes, in the client's context, and hands it on: an invalid login clears the account
/// and reaches nobody; a network failure reaches the delivery only with handleError, else the program-wide signal.
void watchJsonReply(QObject *client, QNetworkReply *reply, Delivery delivery, bool handleError);

/// Appends one item whose key and value are plain texts. A query object reads "%" followed by two hexadecimal digits
/// in what it is given as an encoded character; here a "%" stays a "%".
void addItem(QUrlQuery &query, const QString &key, const QString &value);

/// The query as the text of a URL, fully encoded. A "+" is encoded as well: the query object leaves it as it is,
/// and a server reads a bare "+" in a query as a space.
QString urlQueryText(const QUrlQuery &query);

/// The largest JSON reply read; a longer one is cut off and fails like a broken connection.
constexpr qint64 MaxJsonReply = 16 * 1024 * 1024;

} // namespace net
