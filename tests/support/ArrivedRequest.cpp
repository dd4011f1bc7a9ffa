/*
 * Splits one HTTP request off the front of a connection's buffer and reads its query and form
 * items.
 */
#include "ArrivedRequest.h"

QList<QPair<QString, QString>> ArrivedRequest::items() const
{
    QList<QPair<QString, QString>> found = QUrlQuery(url()).queryItems(QUrl::FullyDecoded);
    found += QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded);
    return found;
}

std::optional<ArrivedRequest> arrivedRequest(const QByteArray &buffer)
{
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    ArrivedRequest request;
    request.lines = buffer.left(end).split('\n');
    qint64 length = 0;
    for (const QByteArray &line : qAsConst(request.lines)) {
        const int colon = line.indexOf(':');
        // Header names may come in any case, hence the lower-casing; without this header the
        // length stays 0.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    // With the head ending at 50 and a length of 10, it takes 64 bytes, the separator's 4
    // included.
    if (buffer.size() < end + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(end + 4, int(length));
    request.size = end + 4 + int(length);
    return request;
}
