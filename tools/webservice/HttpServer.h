#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace webservice {

/// One request as the handlers see it: the method, the decoded path and the items of the query and of a form body,
/// in the order received. A key without "=" has a null value. The headers come with lower-case names, and the body
/// as it was sent: in `body`, or for a large body in `bodyFile` (then `body` is empty).
struct HttpRequest
{
    QString method;
    QString path;
    QList<QPair<QString, QString>> items;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// The address the request came from, as text ("127.0.0.1"); what the per-client limits count by.
    QString peer;
    /// The body written to a temporary file of the server's spool folder as it came; removed with the last copy of
    /// the request unless a handler moved it elsewhere.
    std::shared_ptr<QTemporaryFile> bodyFile;
    /// The value of the first header of the lower-case name; a null array when there is none.
    QByteArray header(const QByteArray &name) const;
};

/// What goes back: the HTTP status, the body and its type. A cut reply announces a longer body than it sends and
/// closes the connection after the part: the client sees the connection fail. (A connection closed before any
/// answer would not do: an HTTP client sends its request again on a new connection.)
struct HttpReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    bool cut = false;
    /// A body sent from an open file instead of `body`, in pieces as the client takes them: stored objects and paint
    /// files run to hundreds of megabytes, which are not read into memory for one client.
    std::shared_ptr<QFile> bodyFile;
};

/// The largest request body taken; a longer one is answered with 413.
constexpr qint64 MaxBody = 8 * 1024 * 1024;
/// The largest object that the object store takes in one upload.
constexpr qint64 MaxObject = 512 * 1024 * 1024;

/// How long and how many: what a slow or greedy client may hold of the server.
struct HttpLimits
{
    /// The time from the connection to a complete request head; a client that takes longer hears 408 and is cut off.
    int headTimeoutMs = 10000;
    /// The connections one address may have open at once; one more is answered 503 at once and closed.
    int connectionsPerAddress = 64;
};

/// Decodes a query or form text: items split at "&", key and value at the first "=", "+" a space, %XX a byte,
/// the bytes then read as UTF-8.
QList<QPair<QString, QString>> decodeForm(const QByteArray &text);

/// A small HTTP/1.1 server: one request per connection, every reply closes it. With a certificate and key each
/// connection is encrypted first.
class HttpServer : public QTcpServer
{
public:
    /// Answers a request later; does nothing when the client has gone meanwhile.
    using Responder = std::function<void(const HttpReply &)>;
    /// Answers at once, or gives no reply and answers later through the responder.
    using Handler = std::function<std::optional<HttpReply>(const HttpRequest &, const Responder &)>;
    /// Sees the head of each request (everything but the body) before the body is read; a reply refuses the
    /// request with it, and the body is not kept.
    using HeadCheck = std::function<std::optional<HttpReply>(const HttpRequest &)>;

    explicit HttpServer(Handler handler, QObject *parent = nullptr);

    void setLimits(const HttpLimits &limits) { m_limits = limits; }

    /// Speaks TLS with the certificate and key from then on.
    void useTls(const QSslCertificate &certificate, const QSslKey &key);
    bool usesTls() const { return !m_certificate.isNull(); }

    void setHeadCheck(HeadCheck check) { m_headCheck = std::move(check); }
    /// Bodies over SpoolFrom bytes are written into temporary files of this folder as they come, not kept in
    /// memory; without a folder every body is kept in memory.
    void setSpoolFolder(const QString &folder) { m_spoolFolder = folder; }
    static constexpr qint64 SpoolFrom = 1024 * 1024;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    /// Takes a new connection, or refuses it when its address has too many open.
    bool admit(QTcpSocket *socket);

    Handler m_handler;
    HttpLimits m_limits;
    /// The open connections of each address.
    QHash<QString, int> m_open;
    HeadCheck m_headCheck;
    QString m_spoolFolder;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace webservice
