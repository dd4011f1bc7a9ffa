/*
 * Makes envelope frames by hand and through TeamMessageCodec, and checks what decoding gives back.
 * A frame is the length of the text in four little-endian bytes, followed by the text as one LZ4
 * block. The helpers at the top build and open frames without the codec, so the encoder and the
 * decoder are each measured against LZ4 itself and not just against each other. Envelopes are
 * compared as lists of texts, and a refused message shows as an empty pointer. The class keeps no
 * state, so the cases do not depend on one another.
 */
#include "engine/util/ByteOrder.h"
#include "team/TeamMessageCodec.h"
#include "tests/support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>

#include <lz4.h>
#include <memory>

namespace {

using Envelope = std::unique_ptr<WebSocketDataEntity>;

/// A frame of `text` whose length field says `announced`.
QByteArray frameOf(const QByteArray &text, quint32 announced)
{
    // LZ4_compressBound() gives the largest block this text can need, so the compression cannot
    // run out of room. The bytes may stay uninitialized because the unwritten rest is cut off
    // next.
    QByteArray block(LZ4_compressBound(text.size()), Qt::Uninitialized);
    // The arguments are evaluated before truncate() runs, so LZ4 still sees the full buffer. Its
    // result, the number of bytes written, then becomes the length of the block.
    block.truncate(LZ4_compress_default(text.constData(), block.data(), text.size(), block.size()));
    // The prefix counts the bytes of the text before compression, not those of the block. The cast
    // keeps the bits, so 0xffffffff is written as four 0xff bytes.
    return u32ToBytesLE(int(announced)) + block;
}

// The truthful form, whose announced length is that of the text.
QByteArray frameOf(const QByteArray &text)
{
    return frameOf(text, quint32(text.size()));
}

// Decodes a whole message and owns the result, which is empty when the codec refuses it.
Envelope decoded(const QByteArray &message)
{
    // The size handed over leaves out the four length bytes. For a message shorter than the prefix
    // it is negative: no bytes give -4, three bytes give -1.
    return Envelope(TeamMessageCodec::decode(message.constData(), message.size() - 4));
}

/// The envelope text inside a frame.
QByteArray textOf(const QByteArray &frame)
{
    // The buffer is as long as the prefix claims, so this suits frames the encoder made, not the
    // damaged ones below.
    QByteArray text(readU32LE(frame.constData(), 0), Qt::Uninitialized);
    // LZ4 returns the bytes it wrote, or a negative number for a broken block or one that does not
    // fit. A prefix that is too large or too small therefore ends in the text "(damaged)", which
    // is no JSON.
    const int size = LZ4_decompress_safe(frame.constData() + 4, text.data(), frame.size() - 4, text.size());
    return size == text.size() ? text : QByteArray("(damaged)");
}

// Flattens an envelope into seven texts in a fixed order, which the data tables below follow.
QStringList valuesOf(const WebSocketDataEntity &envelope)
{
    // The data stands at index 5 as compact JSON. QJsonObject keeps its keys sorted, so equal
    // objects give equal texts.
    return {envelope.msg,        QString::number(envelope.status),
            envelope.action,     envelope.msgType,
            envelope.direction,  QJsonDocument(envelope.data).toJson(QJsonDocument::Compact),
            envelope.responseFor};
}

} // namespace

class TestRoomCodec : public QObject
{
    Q_OBJECT

private slots:
    void newEnvelopeTravelsServerToClient()
    {
        // A new envelope has the direction s2c, while one decoded from a text without a direction
        // has an empty one, as decodesMembersWithDefaults shows.
        const WebSocketDataEntity envelope;
        QCOMPARE(valuesOf(envelope), (QStringList{"", "0", "", "", "s2c", "{}", ""}));

        QStringList names;
        const QMetaObject *meta = envelope.metaObject();
        // Starting at propertyOffset() skips what QObject itself declares, such as objectName.
        for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index)
            names << meta->property(index).name();
        QCOMPARE(names, (QStringList{"msg", "status", "action", "msgType", "direction", "responseFor", "data"}));
    }

    void propertiesMirrorTheFields()
    {
        WebSocketDataEntity envelope;
        // For an undeclared name setProperty() would just add a dynamic property to the object and
        // leave the field alone. Reading the fields afterwards is what proves the link.
        envelope.setProperty("msg", "房间已满");
        envelope.setProperty("status", 3);
        envelope.setProperty("action", ACTION_KICK);
        envelope.setProperty("responseFor", "r1");
        envelope.setProperty("data", QJsonObject{{"userId", 5}});
        QCOMPARE(envelope.msg, QString("房间已满"));
        QCOMPARE(envelope.status, 3);
        QCOMPARE(envelope.action, QString("room.kick"));
        QCOMPARE(envelope.responseFor, QString("r1"));
        QCOMPARE(envelope.data.value("userId").toInt(), 5);
        // The other direction: the field is written and the property read.
        envelope.direction = DIRECTION_C2S;
        QCOMPARE(envelope.property("direction").toString(), QString("c2s"));
    }

    void vocabularyIsExact()
    {
        // The two lists are matched by position, so a new constant needs its word at the same
        // place in the second list. The words do not follow from the names: ACTION_NEW_JOIN stands
        // for "room.online".
        const QStringList names{
            ACTION_PAINT_BROADCAST, ACTION_SYSTEM_INFO,     ACTION_SYSTEM_RESTART, ACTION_INIT_DATA,
            ACTION_CHANGE_OWNER,    ACTION_LAYER_CHANGE,    ACTION_NEW_JOIN,       ACTION_USER_OFFLINE,
            ACTION_ROOM_EXPIRE,     ACTION_ROOM_ERROR,      ACTION_SYSTEM_BUSY,    ACTION_EXTEND_DATE,
            ACTION_SOCK_DUPLICATE,  ACTION_MEMBER_EXPIRE,   ACTION_PING,           ACTION_KICK,
            ACTION_CONTROL_APPLY,   ACTION_CONTROL_SUCCESS, ACTION_CONTROL_REFUSE, ACTION_CONTROL_RELEASE,
            ACTION_CONTROL_KEEP,    MSG_TYPE_REQUEST,       MSG_TYPE_BROADCAST,    MSG_TYPE_RESPONSE,
            MSG_TYPE_NOTICE,        DIRECTION_C2S,          DIRECTION_S2C};
        QCOMPARE(names, (QStringList{"paint.broadcast",
                                     "system.info",
                                     "system.restart",
                                     "room.initData",
                                     "room.changeOwner",
                                     "room.layerChange",
                                     "room.online",
                                     "room.offline",
                                     "room.expire",
                                     "room.error",
                                     "system.busy",
                                     "room.extend.date",
                                     "system.sockduplicate",
                                     "room.member.expire",
                                     "system.ping",
                                     "room.kick",
                                     "control.apply",
                                     "control.success",
                                     "control.refuse",
                                     "control.release",
                                     "control.keep",
                                     "request",
                                     "broadcast",
                                     "response",
                                     "notice",
                                     "c2s",
                                     "s2c"}));
    }

    void emptyEnvelopeWritesAllSevenMembers()
    {
        WebSocketDataEntity envelope;
        // A new envelope starts with s2c, so the direction has to be emptied by hand.
        envelope.direction.clear();
        const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(envelope));
        const QByteArray text = textOf(*frame);
        QCOMPARE(frame->left(4), u32ToBytesLE(text.size()));
        // This shows that the JSON is compact. It works because no value here holds a space or a
        // line break of its own.
        QVERIFY(!text.contains(' ') && !text.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        // Compared as an object, since the order of the members does not matter.
        QCOMPARE(object, (QJsonObject{{"status", 0},
                                      {"msg", ""},
                                      {"action", ""},
                                      {"msgType", ""},
                                      {"direction", ""},
                                      {"responseFor", ""},
                                      {"data", QJsonObject()}}));
        QVERIFY(object.value("status").isDouble());
        QVERIFY(object.value("data").isObject());
    }

    void roundTrip_data()
    {
        // The values follow valuesOf(), with index 5 left empty because the data has a column of
        // its own.
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QJsonObject>("data");
        QTest::newRow("paint request")
            << QStringList{"", "0", "paint.broadcast", "request", "c2s", "", ""}
            << QJsonObject{{"startId", 3}, {"endId", 9}, {"data", "BAECAw=="}, {"type", 0}, {"penIds", QJsonArray{1}}};
        QTest::newRow("every field") << QStringList{"m", "-17", "room.kick", "notice", "s2c", "", "req-4"}
                                     << QJsonObject{{"nested", QJsonObject{{"a", QJsonArray{1, "b", true}}}}};
        // The largest int, and a quote and a line break that JSON has to escape.
        QTest::newRow("chinese") << QStringList{"房间将在五分钟后结束", "2147483647", "房间", "通知", "s2c", "", "回复"}
                                 << QJsonObject{{"nick", "茶绘画家"}, {"notice", "欢迎\n来到\"房间\""}};
        QTest::newRow("empty") << QStringList{"", "0", "", "", "", "", ""} << QJsonObject();
    }

    void roundTrip()
    {
        QFETCH(QStringList, values);
        QFETCH(QJsonObject, data);
        WebSocketDataEntity envelope;
        envelope.msg = values[0];
        envelope.status = values[1].toInt();
        envelope.action = values[2];
        envelope.msgType = values[3];
        envelope.direction = values[4];
        envelope.data = data;
        // Index 5 is skipped, as the data came from its own column.
        envelope.responseFor = values[6];
        const std::unique_ptr<QByteArray> frame(TeamMessageCodec::encode(envelope));
        const Envelope back = decoded(*frame);
        QVERIFY(back);
        QCOMPARE(valuesOf(*back), valuesOf(envelope));
    }

    void decodesMembersWithDefaults_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("action only") << QByteArray(R"({"action":"room.expire"})")
                                     << QStringList{"", "0", "room.expire", "", "", "{}", ""};
        // A status that is no whole number gives 0; it is not cut down to 1.
        QTest::newRow("fractional status")
            << QByteArray(R"({"status":1.5})") << QStringList{"", "0", "", "", "", "{}", ""};
        QTest::newRow("status as text") << QByteArray(R"({"status":"7"})")
                                        << QStringList{"", "0", "", "", "", "{}", ""};
        QTest::newRow("status beyond int")
            << QByteArray(R"({"status":1e20})") << QStringList{"", "0", "", "", "", "{}", ""};
        QTest::newRow("integral status") << QByteArray(R"({"status":-7,"direction":"c2s"})")
                                         << QStringList{"", "-7", "", "", "c2s", "{}", ""};
        // A member of the wrong type counts as absent and does not spoil the envelope.
        QTest::newRow("mistyped members")
            << QByteArray(R"({"msg":5,"action":null,"msgType":[],"direction":{},"data":[1],"responseFor":true})")
            << QStringList{"", "0", "", "", "", "{}", ""};
        // The length is given because the text holds a NUL: 22 bytes of object, the NUL, three
        // more bytes and the literal's own end make 27. What follows the first NUL would be broken
        // JSON, and is ignored.
        QTest::newRow("cut at NUL") << QByteArray("{\"action\":\"room.kick\"}\0{\"x", 27)
                                    << QStringList{"", "0", "room.kick", "", "", "{}", ""};
        QTest::newRow("white space and chinese") << QByteArray("{ \"msg\" : \"系统繁忙\",\n \"data\": {\"k\": 1} }")
                                                 << QStringList{"系统繁忙", "0", "", "", "", R"({"k":1})", ""};
    }

    void decodesMembersWithDefaults()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, values);
        const Envelope envelope = decoded(frameOf(text));
        QVERIFY(envelope);
        QCOMPARE(valuesOf(*envelope), values);
    }

    // Also the damaged frames: none may yield an envelope, and none may read or allocate past its bounds.
    void rejects_data()
    {
        QTest::addColumn<QByteArray>("message");
        const QByteArray object = R"({"action":"room.error","msg":"错误"})";
        QTest::newRow("array") << frameOf("[1,2,3]");
        QTest::newRow("not json") << frameOf("room.expire");
        // The text ends at its first NUL, so nothing is left of it.
        QTest::newRow("NUL first") << frameOf(QByteArray("\0{}", 3));
        QTest::newRow("empty text") << frameOf("");
        QTest::newRow("no bytes") << QByteArray();
        QTest::newRow("1 byte") << QByteArray("\x10", 1);
        QTest::newRow("3 bytes") << QByteArray("\x10\0\0", 3);
        // A prefix with no block at all: the size handed to the codec is 0.
        QTest::newRow("length only") << u32ToBytesLE(12);
        QTest::newRow("largest length") << frameOf(object, 0xffffffffu);
        QTest::newRow("length past the bound") << frameOf(object, quint32(TeamMessageCodec::kMaxEnvelopeBytes) + 1);
        // The length itself is not above the bound, but the block yields far fewer bytes than it
        // announces.
        QTest::newRow("length at the bound, short block")
            << frameOf(object, quint32(TeamMessageCodec::kMaxEnvelopeBytes));
        QTest::newRow("length one more") << frameOf(object, quint32(object.size()) + 1);
        // Here the block holds one byte more than the announced length has room for.
        QTest::newRow("length one less") << frameOf(object, quint32(object.size()) - 1);
        QTest::newRow("garbage block") << u32ToBytesLE(40) + QByteArray(30, '\xff');
        QTest::newRow("truncated block") << frameOf(object).chopped(3);
    }

    void rejects()
    {
        QFETCH(QByteArray, message);
        QVERIFY(!decoded(message));
    }

    void textMessageDecodesLikeBinary_data()
    {
        QTest::addColumn<QByteArray>("literals");
        QTest::addColumn<bool>("isEnvelope");
        QTest::newRow("object") << QByteArray(R"({"a":1})") << true;
        QTest::newRow("array") << QByteArray("[1,2,3]") << false;
    }

    // A text message is its UTF-8 bytes. A block of seven literals is ASCII all through, so it travels as text.
    void textMessageDecodesLikeBinary()
    {
        QFETCH(QByteArray, literals);
        QFETCH(bool, isEnvelope);
        // A block written by hand: the high half of its first byte counts the literals, the low
        // half stays 0. Seven literals give 0x70, still ASCII; eight would give 0x80, which is not
        // valid UTF-8 by itself. The prefix 07 00 00 00 is ASCII too.
        const QByteArray binary = u32ToBytesLE(literals.size()) + char(literals.size() << 4) + literals;
        // With the size given, the NUL bytes of the prefix stay in the text.
        const QString text = QString::fromUtf8(binary.constData(), binary.size());
        const Envelope fromText = decoded(text.toUtf8());
        const Envelope fromBinary = decoded(binary);
        // Both ways must agree on refusal as well: the array is refused as text and as binary.
        QCOMPARE(bool(fromText), isEnvelope);
        QCOMPARE(bool(fromBinary), isEnvelope);
        if (isEnvelope)
            QCOMPARE(valuesOf(*fromText), valuesOf(*fromBinary));
    }
};

// The class with Q_OBJECT stands in a source file, so its moc output has to be included after it.
MORVATELLE_TEST_MAIN(TestRoomCodec)
#include "tst_roomcodec.moc"
