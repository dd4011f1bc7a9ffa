#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

/// One HTTP request that a test's own small server has read off a connection, once all of it has come.
struct ArrivedRequest
{
    /// The head lines, the request line first.
    QList<QByteArray> lines;
    /// The body, as long as its Content-Length says.
    QByteArray body;
    /// How many bytes of the buffer the request took.
    int size = 0;

    QByteArray method() const { return requestLine().value(0); }
    QByteArray target() const { return requestLine().value(1); }
    QUrl url() const { return QUrl(QString::fromUtf8(target())); }
    /// The items of the query and then those of a form body, decoded, in the order they came.
    QList<QPair<QString, QString>> items() const;

private:
    QList<QByteArray> requestLine() const { return lines.value(0).trimmed().split(' '); }
};

/// The request at the start of what a connection has sent so far; none while some of it is still to come.
std::optional<ArrivedRequest> arrivedRequest(const QByteArray &buffer);
