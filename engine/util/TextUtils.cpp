/*
 * Converts between bytes, Base64 and local text, and makes random keys.
 */
#include "engine/util/TextUtils.h"

#include <QUuid>

QString toBase64String(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString bytesToBase64String(const char *data, int length)
{
    // Wraps the caller's bytes without copying, so `data` has to stay valid just until this
    // returns.
    return toBase64String(QByteArray::fromRawData(data, length));
}

QByteArray fromBase64String(const QString &text)
{
    return QByteArray::fromBase64(text.toLocal8Bit());
}

std::string toLocal8BitString(const QString &text)
{
    return text.toLocal8Bit().constData();
}

QString newUuidKey()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}
