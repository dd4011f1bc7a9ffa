/*
 * Moves protobuf messages, JSON records and raw bytes between memory and files, replacing messages
 * and records atomically but writing raw cache files directly.
 */
#include "engine/storage/FileHelpers.h"

#include "engine/storage/AppPaths.h"
#include "engine/storage/QyxJsonObject.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/FileUtils.h"

#include <QCryptographicHash>

#include <google/protobuf/message_lite.h>

bool writeMessageFile(const QString &path, const google::protobuf::MessageLite &message)
{
    std::string bytes;
    // Serialising comes before the file is opened, so a message that fails leaves the old file as
    // it was.
    if (!message.SerializeToString(&bytes) || !AppPaths::ensureDir(QFileInfo(path).absolutePath()))
        return false;
    AtomicFile file(path);
    return file.write(bytes.data(), qint64(bytes.size())) && file.commit();
}

bool readMessageFile(const QString &path, google::protobuf::MessageLite &message)
{
    const std::optional<QByteArray> bytes = readBinaryFile(path);
    if (bytes && message.ParseFromArray(bytes->constData(), bytes->size()))
        return true;
    // A failed parse can leave some fields filled in.
    message.Clear();
    return false;
}

bool writeJsonFile(const QString &path, const QyxJsonObject &record)
{
    return writeFileAtomically(path, record.toJson().toUtf8());
}

qint64 writeRawFile(const QString &path, const QByteArray &data, int encoding)
{
    // An empty array gives 0 even when its file was written.
    return encoding == RawEncodingPlain && writeBinaryFile(path, data) ? data.size() : 0;
}

std::optional<QByteArray> readRawFile(const QString &path, int encoding)
{
    return encoding == RawEncodingPlain ? readBinaryFile(path) : std::nullopt;
}

QString fileMd5Hex(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Feeds the file through in pieces instead of loading it whole; addData() is false when it did
    // not reach the end.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex().toUpper());
}
