// A reply of the web API, fed without a network through the reading every request shares (net::watchJsonReply) into
// the readers that take its records apart.

#include "net/AliossHelper.h"
#include "net/NetRequests.h"
#include "services/Setting.h"
#include "tests/fuzz/FuzzChoice.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>

#include <cstring>

namespace {

/// A finished reply whose body is the input, as the network would hand it over.
class CannedReply : public QNetworkReply
{
public:
    CannedReply(const QByteArray &body, NetworkError failure, QObject *parent)
        : QNetworkReply(parent)
        , m_body(body)
    {
        setOperation(QNetworkAccessManager::GetOperation);
        setUrl(QUrl("http://127.0.0.1/api"));
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, failure == NoError ? 200 : 500);
        if (failure != NoError)
            setError(failure, "canned failure");
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void deliver()
    {
        emit metaDataChanged();
        emit downloadProgress(m_body.size(), m_body.size());
        emit readyRead();
        setFinished(true);
        emit finished();
    }

    void abort() override { m_position = m_body.size(); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_position + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_position);
        if (count <= 0)
            return isFinished() ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_position = 0;
};

/// What the dialogs read of a reply's records: the storage credentials, the user of a login, pages of items.
void readRecords(const QJsonObject &reply)
{
    const StorageCredentials credentials = StorageCredentials::fromReply(reply);
    (void)credentials.complete();
    const QJsonValue data = reply.value("data");
    const QJsonArray items = data.isArray() ? data.toArray() : data.toObject().value("list").toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject record = item.toObject();
        (void)record.value("id").toInt();
        (void)record.value("name").toString();
    }
}

} // namespace

void startFuzzTarget() {}

void fuzzChoice(uint8_t choice, const QByteArray &body)
{
    // The first byte: how the network ended, and whether the caller hears of a failure itself.
    const QNetworkReply::NetworkError failure =
        choice % 4 == 3 ? QNetworkReply::ConnectionRefusedError : QNetworkReply::NoError;
    const bool handleError = choice & 4;
    QObject client;
    auto *reply = new CannedReply(body, failure, &client);
    int heard = 0;
    net::watchJsonReply(&client, reply, [&heard](bool ok, const QJsonObject &object) {
        ++heard;
        if (ok)
            readRecords(object);
    }, handleError);
    reply->deliver();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A reply is heard at most once.
    if (heard > 1)
        __builtin_trap();
}
