#pragma once

#include <QByteArrayList>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

/// The form items of a request to the loopback web service as a test writes them by hand, without the web client.
namespace serviceForm {

using Items = QList<QPair<QString, QString>>;

/// A password as the client sends it: the MD5 hex of its UTF-8 bytes.
inline QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

/// The items as a form body or query, each key and value percent-encoded.
inline QByteArray formOf(const Items &items)
{
    QByteArrayList parts;
    for (const auto &item : items)
        parts << QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    return parts.join('&');
}

/// The items a signed-in client adds to every request, from the user object of a login reply.
inline Items loginItems(const QJsonObject &user)
{
    return {{"cur_user_id", QString::number(user.value("id").toInt())},
            {"token", user.value("tokeninfo").toObject().value("token").toString()}};
}

} // namespace serviceForm
