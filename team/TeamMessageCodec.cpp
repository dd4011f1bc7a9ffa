/*
 * Packs room messages into compressed frames, unpacks received frames into envelopes, and defines
 * the strings the room protocol is compared by. encode() and decode() mirror each other: the
 * envelope's fields become compact JSON, the JSON becomes one LZ4 block, and the length of the
 * uncompressed text goes in front. Neither keeps state between calls. decode() checks each layer
 * before it opens the next, so an envelope exists only once the length, the block and the JSON
 * have passed.
 */
#include "team/TeamMessageCodec.h"

#include "engine/util/ByteOrder.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <cstring>
#include <limits>
#include <lz4.h>

// Other sources can use these const objects only because the header's extern declarations come
// first; without them each would have internal linkage.
const QString ACTION_PAINT_BROADCAST = QStringLiteral("paint.broadcast");
const QString ACTION_SYSTEM_INFO = QStringLiteral("system.info");
const QString ACTION_SYSTEM_RESTART = QStringLiteral("system.restart");
const QString ACTION_INIT_DATA = QStringLiteral("room.initData");
const QString ACTION_CHANGE_OWNER = QStringLiteral("room.changeOwner");
const QString ACTION_LAYER_CHANGE = QStringLiteral("room.layerChange");
const QString ACTION_NEW_JOIN = QStringLiteral("room.online");
const QString ACTION_USER_OFFLINE = QStringLiteral("room.offline");
const QString ACTION_ROOM_EXPIRE = QStringLiteral("room.expire");
const QString ACTION_ROOM_ERROR = QStringLiteral("room.error");
const QString ACTION_SYSTEM_BUSY = QStringLiteral("system.busy");
const QString ACTION_EXTEND_DATE = QStringLiteral("room.extend.date");
const QString ACTION_SOCK_DUPLICATE = QStringLiteral("system.sockduplicate");
const QString ACTION_MEMBER_EXPIRE = QStringLiteral("room.member.expire");
const QString ACTION_PING = QStringLiteral("system.ping");
const QString ACTION_KICK = QStringLiteral("room.kick");
const QString ACTION_CONTROL_APPLY = QStringLiteral("control.apply");
const QString ACTION_CONTROL_SUCCESS = QStringLiteral("control.success");
const QString ACTION_CONTROL_REFUSE = QStringLiteral("control.refuse");
const QString ACTION_CONTROL_RELEASE = QStringLiteral("control.release");
const QString ACTION_CONTROL_KEEP = QStringLiteral("control.keep");

const QString MSG_TYPE_REQUEST = QStringLiteral("request");
const QString MSG_TYPE_BROADCAST = QStringLiteral("broadcast");
const QString MSG_TYPE_RESPONSE = QStringLiteral("response");
const QString MSG_TYPE_NOTICE = QStringLiteral("notice");

const QString DIRECTION_C2S = QStringLiteral("c2s");
const QString DIRECTION_S2C = QStringLiteral("s2c");

// A new envelope is marked as coming from the server. encode() writes the direction as it stands,
// so whoever builds an outgoing message has to set DIRECTION_C2S.
WebSocketDataEntity::WebSocketDataEntity(QObject *parent)
    : QObject(parent)
    , direction(DIRECTION_S2C)
{
}

namespace {

/// An integral JSON number that fits an int; anything else is 0.
int integerOf(const QJsonValue &value)
{
    // A quoted number is not converted: "7" gives 0.
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range is checked before the cast, because converting an out-of-range double to int is
    // undefined. 51.0 passes, while 2.5 and 2147483648 give 0.
    if (std::floor(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return 0;
    return int(number);
}

} // namespace

namespace TeamMessageCodec {

QByteArray *encode(const WebSocketDataEntity &envelope)
{
    QJsonObject object;
    object.insert(QStringLiteral("status"), envelope.status);
    object.insert(QStringLiteral("msg"), envelope.msg);
    object.insert(QStringLiteral("action"), envelope.action);
    object.insert(QStringLiteral("msgType"), envelope.msgType);
    object.insert(QStringLiteral("direction"), envelope.direction);
    object.insert(QStringLiteral("responseFor"), envelope.responseFor);
    object.insert(QStringLiteral("data"), envelope.data);
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);

    // LZ4_compressBound is the worst case, so compression cannot run out of room: 300 bytes of
    // text get a buffer of 317, cut afterwards to the bytes used.
    QByteArray block(LZ4_compressBound(text.size()), Qt::Uninitialized);
    const int packed = LZ4_compress_fast(text.constData(), block.data(), text.size(), block.size(), 1);
    block.truncate(packed);
    // The prefix counts the text, not the block, since decode() sizes its buffer by it; 300
    // becomes 2C 01 00 00.
    return new QByteArray(u32ToBytesLE(text.size()) + block);
}

WebSocketDataEntity *decode(const char *message, int blockSize)
{
    // A negative size means that fewer than 4 bytes arrived, so the length must not be read: a
    // 3-byte message comes in as -1.
    if (blockSize < 0) {
        qDebug() << "Room message of" << blockSize + 4 << "bytes carries no length";
        return nullptr;
    }
    const quint32 rawLength = quint32(readU32LE(message, 0));
    // Compared unsigned and before the cast to int, where a prefix of FF FF FF FF would turn into
    // a negative size.
    if (rawLength > quint32(kMaxEnvelopeBytes)) {
        qDebug() << "Room message announces" << rawLength << "bytes of text";
        return nullptr;
    }
    QByteArray raw(int(rawLength), Qt::Uninitialized);
    // The result is negative for a malformed block and too small for one that ends early; both
    // differ from the announced size.
    if (LZ4_decompress_safe(message + 4, raw.data(), blockSize, raw.size()) != raw.size()) {
        qDebug() << "Room message does not unpack to the" << rawLength << "bytes it announces";
        return nullptr;
    }
    // The text ends at a NUL inside the announced length.
    const int textLength = int(qstrnlen(raw.constData(), uint(raw.size())));
    // The round trip through QString turns malformed UTF-8 into replacement characters, so one bad
    // byte in a text does not make the parser reject the whole message.
    const QByteArray utf8 = QString::fromUtf8(raw.constData(), textLength).toUtf8();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return nullptr;
    const QJsonObject object = document.object();

    // Made after the last check, so no failing path has to free it. Missing or wrongly typed
    // fields do not fail the message: texts become empty, the status 0 and the data an empty
    // object.
    auto *envelope = new WebSocketDataEntity;
    envelope->msg = object.value(QStringLiteral("msg")).toString();
    envelope->status = integerOf(object.value(QStringLiteral("status")));
    envelope->action = object.value(QStringLiteral("action")).toString();
    envelope->msgType = object.value(QStringLiteral("msgType")).toString();
    // Replaces the constructor's default, so a message without a direction ends up with an empty
    // one.
    envelope->direction = object.value(QStringLiteral("direction")).toString();
    envelope->responseFor = object.value(QStringLiteral("responseFor")).toString();
    envelope->data = object.value(QStringLiteral("data")).toObject();
    return envelope;
}

} // namespace TeamMessageCodec
