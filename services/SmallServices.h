#pragma once

#include <QColor>
#include <QString>

/// "#" and two lower-case hexadecimal digits each for red, green and blue.
QString colorToHex(const QColor &color);

/// A new random UUID as 32 lower-case hexadecimal digits.
QString newUuid();

/// The MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
QString md5Hex(const QString &text);

/// "1.50G", "2.00M", "1.00K" above each power of 1024, else "512bytes". 64 bits: a work's memory figure passes 2 G.
QString formatByteSize(qint64 bytes);
