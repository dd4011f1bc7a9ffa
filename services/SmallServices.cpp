#include "services/SmallServices.h"

#include <QCryptographicHash>
#include <QUuid>

QString colorToHex(const QColor &color)
{
    return QString::asprintf("#%02x%02x%02x", color.red(), color.green(), color.blue());
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString formatByteSize(qint64 bytes)
{
    constexpr double K = 1024.0;
    if (bytes > (qint64(1) << 30))
        return QString("%1G").arg(QString::number(bytes / (K * K * K), 'f', 2));
    if (bytes > (qint64(1) << 20))
        return QString("%1M").arg(QString::number(bytes / (K * K), 'f', 2));
    if (bytes > (qint64(1) << 10))
        return QString("%1K").arg(QString::number(bytes / K, 'f', 2));
    return QString("%1bytes").arg(bytes);
}
