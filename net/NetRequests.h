#pragma once

#include <QJsonObject>
#include <QNetworkRequest>

#include <functional>

class QNetworkReply;
class QObject;
class QUrl;

/// The parts of a request that every web client shares.
namespace net {

/// Receives a finished JSON request; empty when nobody is to hear of it.
using Delivery = std::function<void(bool ok, const QJsonObject &reply)>;

/// The request for the URL, trusting the certificates of the settings besides the system's.
QNetworkRequest requestFor(const QUrl &url);

/// A delivery to a plain callback and its context; empty without a callback.
Delivery deliverTo(void (*callback)(bool, QJsonObject, void *), void *context);

/// Reads the reply when it finishes, in the client's context, and hands it on: an invalid login clears the account
/// and reaches nobody; a network failure reaches the delivery only with handleError, else the program-wide signal.
void watchJsonReply(QObject *client, QNetworkReply *reply, Delivery delivery, bool handleError);

/// The largest JSON reply read; a longer one is cut off and fails like a broken connection.
constexpr qint64 MaxJsonReply = 16 * 1024 * 1024;

} // namespace net
