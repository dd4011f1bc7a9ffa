#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QyxJsonObject;

namespace google::protobuf {
class MessageLite;
}

// Stateless, safe on any thread.

/// Replaces the file atomically (see AtomicFile) with the message's binary form, creating missing folders.
bool writeMessageFile(const QString &path, const google::protobuf::MessageLite &message);

/// False when the file cannot be read or does not parse; the message is then empty.
bool readMessageFile(const QString &path, google::protobuf::MessageLite &message);

/// Replaces the file atomically with the record's text.
bool writeJsonFile(const QString &path, const QyxJsonObject &record);

/// The one encoding of raw files that this program reads and writes: the bytes as they are.
inline constexpr int RawEncodingPlain = 0;

/// Writes a cache file, without waiting for the disk. The number of bytes written; 0 on any failure.
qint64 writeRawFile(const QString &path, const QByteArray &data, int encoding = RawEncodingPlain);

std::optional<QByteArray> readRawFile(const QString &path, int encoding = RawEncodingPlain);

/// 32 upper-case hexadecimal digits; null when the file cannot be read.
QString fileMd5Hex(const QString &path);
