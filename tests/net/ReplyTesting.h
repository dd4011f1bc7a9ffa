#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>

/// What the web client tests share: the callback that keeps what a request heard, and the wait for a client's
/// requests to be let go.
namespace replyTesting {

/// What one request's callback heard.
struct Heard
{
    int calls = 0;
    bool ok = false;
    QJsonObject reply;
};

inline void hear(bool ok, QJsonObject reply, void *context)
{
    auto *heard = static_cast<Heard *>(context);
    ++heard->calls;
    heard->ok = ok;
    heard->reply = reply;
}

/// Waits until every request of the client has been handled and let go.
inline bool allHandled(QObject *client)
{
    QDeadlineTimer deadline(15000);
    while (!client->findChildren<QNetworkReply *>().isEmpty() && !deadline.hasExpired())
        QTest::qWait(5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return client->findChildren<QNetworkReply *>().isEmpty();
}

} // namespace replyTesting
