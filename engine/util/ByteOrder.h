/*
 * Turns integers into byte arrays of fixed order and back, the same on any host. The writers swap
 * the value first and then copy its memory through bytesOf(); the readers load from an offset and
 * swap back. The 32-bit and 64-bit forms are signed both ways.
 */
#pragma once

#include <QByteArray>
#include <QtEndian>

// Integers in a fixed byte order. The readers look at `data + pos`, aligned or not; the caller checks the bounds.

namespace byteorder {

// Copies the value's memory as it lies, so the caller has to bring it into the wanted order first.
template <typename T>
QByteArray bytesOf(T value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

inline const char *at(const void *data, qint64 pos)
{
    return static_cast<const char *>(data) + pos;
}

} // namespace byteorder

inline QByteArray u16ToBytesLE(int value)
{
    // The cast keeps the low 16 bits: 65537 is written as 01 00.
    return byteorder::bytesOf(qToLittleEndian(quint16(value)));
}

inline QByteArray u16ToBytesBE(int value)
{
    return byteorder::bytesOf(qToBigEndian(quint16(value)));
}

inline QByteArray u32ToBytesLE(int value)
{
    return byteorder::bytesOf(qToLittleEndian(value));
}

inline QByteArray u32ToBytesBE(int value)
{
    return byteorder::bytesOf(qToBigEndian(value));
}

inline QByteArray u64ToBytesLE(qint64 value)
{
    return byteorder::bytesOf(qToLittleEndian(value));
}

inline QByteArray u64ToBytesBE(qint64 value)
{
    return byteorder::bytesOf(qToBigEndian(value));
}

inline int readU16LE(const void *data, qint64 pos)
{
    // Read as unsigned, so the result runs from 0 to 65535 and FF FF is 65535, not -1.
    return qFromLittleEndian<quint16>(byteorder::at(data, pos));
}

inline int readU16BE(const void *data, qint64 pos)
{
    return qFromBigEndian<quint16>(byteorder::at(data, pos));
}

inline int readU32LE(const void *data, qint64 pos)
{
    // Read as signed: FF FF FF FF gives -1, and stored values from 2^31 up come out negative.
    return qFromLittleEndian<qint32>(byteorder::at(data, pos));
}

inline int readU32BE(const void *data, qint64 pos)
{
    return qFromBigEndian<qint32>(byteorder::at(data, pos));
}

inline qint64 readU64LE(const void *data, qint64 pos)
{
    return qFromLittleEndian<qint64>(byteorder::at(data, pos));
}

inline qint64 readU64BE(const void *data, qint64 pos)
{
    return qFromBigEndian<qint64>(byteorder::at(data, pos));
}
