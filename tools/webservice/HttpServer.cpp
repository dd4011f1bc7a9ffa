#include "HttpServer.h"

#include <QDir>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace webservice {

namespace {

/// The request line and headers may take this much; a client that sends more is refused.
constexpr int MaxHead = 1024 * 1024;
/// A refused body is still read up to this size before the refusal goes out, so that the client, which is still
/// sending, does not lose the answer to a reset connection.
constexpr qint64 MaxDiscarded = 64 * 1024 * 1024;
/// A connection quiet for this long is closed.
constexpr int IdleMs = 30000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString decodeComponent(const QByteArray &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text.at(i + 1)) >= 0 && hexDigit(text.at(i + 2)) >= 0) {
            bytes += char(hexDigit(text.at(i + 1)) * 16 + hexDigit(text.at(i + 2)));
            i += 2;
        } else {
            bytes += c;
        }
    }
    // An empty value is still a value: only a key without "=" has none.
    const QString decoded = QString::fromUtf8(bytes);
    return decoded.isNull() ? QString("") : decoded;
}

/// Where the head in the buffer ends: the index of the line break before its empty line, with the length of the
/// head and that empty line in *length; -1 while it is not complete. Lines end in CRLF or in a bare LF, which many
/// clients and tools send. The search starts at from, before which no end was found.
int headEnd(const QByteArray &buffer, int from, int *length)
{
    for (int at = buffer.indexOf('\n', from); at >= 0; at = buffer.indexOf('\n', at + 1)) {
        if (at + 1 < buffer.size() && buffer.at(at + 1) == '\n') {
            *length = at + 2;
            return at;
        }
        if (at + 2 < buffer.size() && buffer.at(at + 1) == '\r' && buffer.at(at + 2) == '\n') {
            *length = at + 3;
            return at;
        }
    }
    return -1;
}

/// Reads one request from its socket, hands it to the handler and writes the reply; lives as the socket's child.
class Connection : public QObject
{
public:
    Connection(QTcpSocket *socket, const HttpServer::Handler &handler, const HttpServer::HeadCheck &headCheck,
               const QString &spoolFolder, int headTimeoutMs)
        : QObject(socket)
        , m_socket(socket)
        , m_handler(handler)
        , m_headCheck(headCheck)
        , m_spoolFolder(spoolFolder)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(IdleMs);
        connect(&m_idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        // Quiet is not the only way to hold a connection: a head trickled byte by byte must be whole in time too.
        m_headTime.setSingleShot(true);
        m_headTime.setInterval(headTimeoutMs);
        connect(&m_headTime, &QTimer::timeout, this, &Connection::headTooSlow);
        m_headTime.start();
        connect(socket, &QTcpSocket::readyRead, this, &Connection::read);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                m_socket->deleteLater();
        });
        m_idle.start();
    }

private:
    enum class State { Head, Body, Spooling, Discarding, Answered };

    void read()
    {
        m_idle.start();
        if (m_state == State::Answered) {
            m_socket->readAll();
            return;
        }
        if (m_state == State::Discarding) {
            m_left -= m_socket->readAll().size();
            if (m_left <= 0)
                answer(m_refusal);
            return;
        }
        if (m_state == State::Spooling) {
            spool(m_socket->readAll());
            return;
        }
        m_buffer += m_socket->readAll();
        if (m_state == State::Head)
            readHead();
        if (m_state != State::Head)
            m_headTime.stop();
        if (m_state == State::Spooling) {
            spool(std::exchange(m_buffer, QByteArray()));
            return;
        }
        if (m_state == State::Body && m_buffer.size() >= m_length) {
            m_body = m_buffer.left(int(m_length));
            m_buffer.clear();
            finish();
        }
    }

    void readHead()
    {
        int headLength = 0;
        const int end = headEnd(m_buffer, m_scanned, &headLength);
        if (end < 0) {
            // The next search goes on where this one stopped, keeping a line break that may start the empty line.
            m_scanned = qMax(0, m_buffer.size() - 2);
            if (m_buffer.size() > MaxHead)
                answer(plain(431, "请求头过大"));
            return;
        }
        if (end > MaxHead) {
            answer(plain(431, "请求头过大"));
            return;
        }
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, headLength);

        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
            answer(plain(400, "请求格式错误"));
            return;
        }
        m_method = QString::fromLatin1(requestLine.at(0));
        m_target = requestLine.at(1);

        bool haveLength = false;
        bool expectsContinue = false;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0) {
                answer(plain(400, "请求格式错误"));
                return;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            m_headers.append({name, value});
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0 || (haveLength && length != m_length)) {
                    answer(plain(400, "请求格式错误"));
                    return;
                }
                m_length = length;
                haveLength = true;
            } else if (name == "transfer-encoding") {
                answer(plain(411, "请求需要内容长度"));
                return;
            } else if (name == "content-type") {
                m_contentType = value.toLower();
            } else if (name == "expect") {
                expectsContinue = value.toLower() == "100-continue";
            }
        }

        // Stored objects (documents, publish videos) are far larger than any form.
        const qint64 limit = m_method == "PUT" && m_target.startsWith("/oss/") ? MaxObject : MaxBody;
        if (m_length > limit) {
            refuse(plain(413, "请求内容过大"), expectsContinue);
            return;
        }
        if (m_headCheck) {
            if (const auto refusal = m_headCheck(requestOf())) {
                refuse(*refusal, expectsContinue);
                return;
            }
        }
        if (expectsContinue && m_length > 0)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        m_state = State::Body;
        if (m_length > HttpServer::SpoolFrom && !m_spoolFolder.isEmpty()) {
            // A large body goes to a file as it comes, so that uploads do not pile up in memory.
            m_file = std::make_shared<QTemporaryFile>(m_spoolFolder + "/upload-XXXXXX.part");
            if (!QDir().mkpath(m_spoolFolder) || !m_file->open()) {
                m_file.reset();
                refuse(plain(500, "服务器内部错误"), expectsContinue);
                return;
            }
            m_state = State::Spooling;
        }
    }

    /// Answers with the refusal once the announced body has gone by unread: a client still sending would lose
    /// an answer sent earlier to the reset connection. A client that waits for leave to send, or one that announces
    /// more than is worth reading, hears it at once.
    void refuse(const HttpReply &refusal, bool expectsContinue)
    {
        if (m_length > MaxDiscarded || expectsContinue) {
            answer(refusal);
            return;
        }
        m_refusal = refusal;
        m_state = State::Discarding;
        m_left = m_length - m_buffer.size();
        m_buffer.clear();
        if (m_left <= 0)
            answer(m_refusal);
    }

    /// Writes body bytes into the spool file; the rest of the announced length is still to come.
    void spool(const QByteArray &bytes)
    {
        const qint64 part = qMin<qint64>(bytes.size(), m_length - m_spooled);
        if (part > 0 && m_file->write(bytes.constData(), part) != part) {
            answer(plain(500, "服务器内部错误"));
            return;
        }
        m_spooled += qMax<qint64>(part, 0);
        if (m_spooled < m_length)
            return;
        if (!m_file->flush()) {
            answer(plain(500, "服务器内部错误"));
            return;
        }
        finish();
    }

    /// The request as far as it was read: the head, and the body once it is in.
    HttpRequest requestOf() const
    {
        HttpRequest request;
        request.method = m_method;
        request.headers = m_headers;
        request.body = m_body;
        request.peer = m_socket->peerAddress().toString();
        request.bodyFile = m_file;
        QByteArray target = m_target;
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const QUrl url = QUrl::fromEncoded(target);
            target = url.path(QUrl::FullyEncoded).toLatin1();
            if (url.hasQuery())
                target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        }
        const int question = target.indexOf('?');
        request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
        if (question >= 0)
            request.items = decodeForm(target.mid(question + 1));
        return request;
    }

    void finish()
    {
        HttpRequest request = requestOf();
        m_file.reset();
        if (m_method == "POST"
            && (m_contentType.isEmpty() || m_contentType.startsWith("application/x-www-form-urlencoded")))
            request.items += decodeForm(m_body);
        const QPointer<Connection> self(this);
        const auto reply = m_handler(request, [self](const HttpReply &later) {
            if (self && self->m_state != State::Answered)
                self->answer(later);
        });
        if (reply)
            answer(*reply);
        else
            m_idle.stop();
    }

    void headTooSlow()
    {
        if (m_state != State::Head)
            return;
        // Before the encryption is up there is no way to tell the client anything.
        const auto *secure = qobject_cast<QSslSocket *>(m_socket);
        if (secure && !secure->isEncrypted()) {
            m_socket->abort();
            return;
        }
        answer(plain(408, "请求超时"));
    }

    static HttpReply plain(int status, const QString &message)
    {
        HttpReply reply;
        reply.status = status;
        reply.body = QStringLiteral("{\"status\":0,\"msg\":\"%1\"}").arg(message).toUtf8();
        return reply;
    }

    void answer(const HttpReply &reply)
    {
        m_state = State::Answered;
        m_headTime.stop();
        m_buffer.clear();
        m_body.clear();
        m_file.reset();
        const qint64 size = reply.bodyFile ? reply.bodyFile->size() : reply.body.size();
        const qint64 length = reply.cut ? size + 1024 : size;
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status)
                                + "\r\nContent-Type: " + reply.contentType
                                + "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
        m_socket->write(head);
        if (!reply.bodyFile) {
            m_socket->write(reply.body);
            m_socket->disconnectFromHost();
            return;
        }
        m_sending = reply.bodyFile;
        m_sendLeft = size;
        // A client that takes the body is not idle, however long the body.
        connect(m_socket, &QIODevice::bytesWritten, this, [this] {
            m_idle.start();
            feed();
        });
        m_idle.start();
        feed();
    }

    /// Tops up the socket's buffer from the file being sent, a few pieces ahead of the client.
    void feed()
    {
        constexpr qint64 Piece = 256 * 1024;
        while (m_sending && m_sendLeft > 0 && m_socket->bytesToWrite() < 4 * Piece) {
            const QByteArray piece = m_sending->read(qMin(Piece, m_sendLeft));
            if (piece.isEmpty()) {
                // The file shrank or failed under us: the client sees a body shorter than announced, not a false one.
                m_sendLeft = 0;
                m_sending.reset();
                m_socket->abort();
                return;
            }
            m_sendLeft -= piece.size();
            m_socket->write(piece);
        }
        if (m_sending && m_sendLeft == 0) {
            m_sending.reset();
            m_socket->disconnectFromHost();
        }
    }

    QTcpSocket *m_socket;
    HttpServer::Handler m_handler;
    HttpServer::HeadCheck m_headCheck;
    QString m_spoolFolder;
    QTimer m_idle;
    QTimer m_headTime;
    std::shared_ptr<QFile> m_sending;
    qint64 m_sendLeft = 0;
    State m_state = State::Head;
    QByteArray m_buffer;
    int m_scanned = 0;
    QString m_method;
    QByteArray m_target;
    QByteArray m_contentType;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_length = 0;
    qint64 m_left = 0;
    QByteArray m_body;
    std::shared_ptr<QTemporaryFile> m_file;
    qint64 m_spooled = 0;
    HttpReply m_refusal = plain(413, "请求内容过大");
};

} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first == name)
            return header.second;
    }
    return QByteArray();
}

QList<QPair<QString, QString>> decodeForm(const QByteArray &text)
{
    QList<QPair<QString, QString>> items;
    if (text.isEmpty())
        return items;
    for (const QByteArray &part : text.split('&')) {
        if (part.isEmpty())
            continue;
        const int equals = part.indexOf('=');
        if (equals < 0)
            items.append({decodeComponent(part), QString()});
        else
            items.append({decodeComponent(part.left(equals)), decodeComponent(part.mid(equals + 1))});
    }
    return items;
}

HttpServer::HttpServer(Handler handler, QObject *parent)
    : QTcpServer(parent)
    , m_handler(std::move(handler))
{
}

void HttpServer::useTls(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
}

bool HttpServer::admit(QTcpSocket *socket)
{
    const QString address = socket->peerAddress().toString();
    if (m_open.value(address) >= m_limits.connectionsPerAddress) {
        // Refused before anything is read, so that the refusal holds nothing: a plain client hears why, an
        // encrypted one, which would need a handshake first, is cut off.
        if (usesTls()) {
            delete socket;
            return false;
        }
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
        const QByteArray body = QStringLiteral("{\"status\":0,\"msg\":\"连接过多，请稍后再试\"}").toUtf8();
        socket->write("HTTP/1.1 503 " + reasonPhrase(503) + "\r\nContent-Type: application/json; charset=utf-8"
                      + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"
                      + body);
        socket->disconnectFromHost();
        return false;
    }
    ++m_open[address];
    // With the server as the context, the count is left alone when the sockets go with the server.
    connect(socket, &QObject::destroyed, this, [this, address] {
        if (--m_open[address] <= 0)
            m_open.remove(address);
    });
    return true;
}

void HttpServer::incomingConnection(qintptr descriptor)
{
    if (!usesTls()) {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (admit(socket))
            new Connection(socket, m_handler, m_headCheck, m_spoolFolder, m_limits.headTimeoutMs);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (!admit(socket))
        return;
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    new Connection(socket, m_handler, m_headCheck, m_spoolFolder, m_limits.headTimeoutMs);
    socket->startServerEncryption();
}

} // namespace webservice
