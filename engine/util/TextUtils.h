#pragma once

#include <QByteArray>
#include <QString>

#include <string>

QString toBase64String(const QByteArray &bytes);
QString bytesToBase64String(const char *data, int length);
QByteArray fromBase64String(const QString &text);

/// The text in the local 8-bit encoding, up to its first NUL: a path for libraries that take no Unicode.
std::string toLocal8BitString(const QString &text);

/// A new random UUID as 32 lower-case hexadecimal digits: the form of draft names and document keys.
QString newUuidKey();
