/*
 * Checks how binary payloads are split into paint.broadcast requests and put back together on the
 * receiving side. Output of the functions under test runs through requestsOf(), which decodes it
 * to one JSON object per request; payloadOf() then joins the chunks with a PaintChunkAssembler,
 * and messageOf() unpacks the result as a protobuf message. A test can so compare what went in
 * both with the single requests and with what a receiver ends up with. The later tests skip the
 * encoding and feed hand-made chunks straight to the assembler, to cover interleaved senders,
 * unusable chunks and the size cap.
 */
#include "engine/history/HistoryEntry.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/util/TextUtils.h"
#include "team/PaintDataPacking.h"
#include "team/TeamMessageCodec.h"
#include "tests/support/Messages.h"
#include "tests/support/TestMain.h"

#include <QJsonArray>

#include <memory>

namespace {

/// The request envelopes that frames carry, checked to be paint requests of the client.
QList<QJsonObject> requestsOf(const QList<QByteArray *> &frames)
{
    QList<QJsonObject> requests;
    for (QByteArray *frame : frames) {
        // The last four bytes of a frame are held back from the decoder, so a frame must be longer
        // than that.
        const std::unique_ptr<WebSocketDataEntity> envelope(
            TeamMessageCodec::decode(frame->constData(), frame->size() - 4));
        // Freed ahead of the check, so that a frame which fails it is released as well.
        delete frame;
        // One envelope that fails gives an empty list and not a shorter one: requests already
        // collected are dropped too.
        if (!envelope || envelope->action != "paint.broadcast" || envelope->msgType != "request"
            || envelope->direction != "c2s" || envelope->status != 0 || !envelope->msg.isEmpty()
            || !envelope->responseFor.isEmpty())
            return {};
        requests << envelope->data;
    }
    return requests;
}

// Takes ownership of the envelopes. Each is encoded first, so they pass through the same decoding
// and the same checks as ready-made frames.
QList<QJsonObject> requestsOf(const QList<WebSocketDataEntity *> &envelopes)
{
    QList<QByteArray *> frames;
    for (WebSocketDataEntity *envelope : envelopes) {
        frames << TeamMessageCodec::encode(*envelope);
        delete envelope;
    }
    return requestsOf(frames);
}

/// The payload put back together from the requests, as a receiver does.
QByteArray payloadOf(const QList<QJsonObject> &requests)
{
    // The assembler keeps unfinished payloads by sender, so every chunk here must come under the
    // same id; 11 is arbitrary.
    PaintChunkAssembler assembler;
    // Overwritten by each call: addChunk() returns nothing until the closing chunk, so what
    // remains after the loop is the whole payload. Without requests it stays empty.
    QByteArray payload;
    for (const QJsonObject &request : requests)
        payload = assembler.addChunk(fromBase64String(request.value("data").toString()), 11);
    return payload;
}

// A payload of another type is only warned about and yields a default message, so it is the
// caller's comparisons that fail.
template <typename Message>
Message messageOf(const QList<QJsonObject> &requests)
{
    const QByteArray payload = payloadOf(requests);
    const Any any = parseAnyFromBytes(payload.constData(), payload.size());
    Message message;
    if (!any.UnpackTo(&message))
        qWarning("The payload holds no %s", message.GetTypeName().c_str());
    return message;
}

// Bytes that depend on their position, so that lost or swapped chunks show. The i / 251 term
// matters: i * 131 alone repeats every 256 bytes, and as 5120 is 20 * 256, all full chunks would
// look alike. With it, byte 0 is 0 while byte 5120 is 20.
QByteArray patterned(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xff);
    return bytes;
}

// Builds a chunk as it travels: one mark byte, then the body.
QByteArray chunk(char mark, const QByteArray &body)
{
    return mark + body;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. QFETCH finds a
// column by name and type, so both must agree between the two.
class TestPaintPacking : public QObject
{
    Q_OBJECT

private slots:
    // Sizes on both sides of each multiple of 5120. An exact multiple must not leave an empty
    // chunk behind: 10240 gives two chunks, 10241 gives three with a single byte in the last.
    void chunksAtTheirBoundaries_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("chunkSizes");
        QTest::addColumn<QList<int>>("marks");
        // Nothing to send means no request at all, not one with an empty chunk.
        QTest::newRow("empty") << 0 << QList<int>{} << QList<int>{};
        QTest::newRow("1") << 1 << QList<int>{1} << QList<int>{MARK_SINGLE};
        QTest::newRow("5120") << 5120 << QList<int>{5120} << QList<int>{MARK_SINGLE};
        QTest::newRow("5121") << 5121 << QList<int>{5120, 1} << QList<int>{MARK_FIRST, MARK_LAST};
        QTest::newRow("10240") << 10240 << QList<int>{5120, 5120} << QList<int>{MARK_FIRST, MARK_LAST};
        QTest::newRow("10241") << 10241 << QList<int>{5120, 5120, 1} << QList<int>{MARK_FIRST, MARK_MIDDLE, MARK_LAST};
        QTest::newRow("12000") << 12000 << QList<int>{5120, 5120, 1760}
                               << QList<int>{MARK_FIRST, MARK_MIDDLE, MARK_LAST};
        QTest::newRow("20481") << 20481 << QList<int>{5120, 5120, 5120, 5120, 1}
                               << QList<int>{MARK_FIRST, MARK_MIDDLE, MARK_MIDDLE, MARK_MIDDLE, MARK_LAST};
    }

    void chunksAtTheirBoundaries()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, chunkSizes);
        QFETCH(QList<int>, marks);
        const QByteArray payload = patterned(size);
        const QList<int> penIds{5, 8};
        const QList<QJsonObject> requests =
            requestsOf(splitPaintData(payload.constData(), size, 30, 49, &penIds, PAINT_DATA_PAINT));
        QCOMPARE(requests.size(), chunkSizes.size());

        QByteArray joined;
        for (int index = 0; index < requests.size(); ++index) {
            const QJsonObject &request = requests[index];
            const QString text = request.value("data").toString();
            // A full chunk is 5120 bytes and its mark, 5121 in all; Base64 turns these 1707 groups
            // of three into 1707 * 4 = 6828 characters.
            QVERIFY(text.size() <= 6828);
            const QByteArray bytes = fromBase64String(text);
            // Encoding again must give the same text, which rules out stray characters that a
            // lenient decoder would skip.
            QCOMPARE(toBase64String(bytes), text);
            QCOMPARE(bytes.size() - 1, chunkSizes[index]);
            QCOMPARE(int(bytes.at(0)), marks[index]);
            joined += bytes.mid(1);

            // Only the closing request carries the real ids and penIds; the ones before it have 0
            // for both ids and no penIds key.
            const bool closes = index == requests.size() - 1;
            QCOMPARE(request.value("startId").toInt(), closes ? 30 : 0);
            QCOMPARE(request.value("endId").toInt(), closes ? 49 : 0);
            QCOMPARE(request.value("type").toInt(), int(PAINT_DATA_PAINT));
            QCOMPARE(request.contains("penIds"), closes);
            if (closes)
                QCOMPARE(request.value("penIds").toArray(), (QJsonArray{5, 8}));
            // data, startId, endId and type, with penIds as the fifth: an additional key fails
            // here.
            QCOMPARE(request.size(), closes ? 5 : 4);
        }
        QCOMPARE(joined, payload);
        QCOMPARE(payloadOf(requests), payload);
    }

    // A null pointer leaves the penIds key out, while a pointer to an empty list sends an empty
    // array.
    void penIdsOnlyWhenGiven()
    {
        const QList<int> none;
        const QList<QJsonObject> withEmpty = requestsOf(splitPaintData("ab", 2, 1, 2, &none, PAINT_DATA_BRUSH));
        QCOMPARE(withEmpty.size(), 1);
        QCOMPARE(withEmpty[0].value("penIds"), QJsonValue(QJsonArray()));
        // The plain number pins the value that goes over the wire, so renumbering the enum fails
        // here.
        QCOMPARE(withEmpty[0].value("type").toInt(), 1);
        const QList<QJsonObject> without = requestsOf(splitPaintData("ab", 2, 1, 2, nullptr, PAINT_DATA_USER));
        QCOMPARE(without.size(), 1);
        QVERIFY(!without[0].contains("penIds"));
    }

    void userInfoFrames_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("sent");
        QTest::newRow("chinese") << QString("茶绘画家") << QString("茶绘画家");
        // An empty nick is sent as a single space.
        QTest::newRow("empty") << QString() << QString(" ");
    }

    void userInfoFrames()
    {
        QFETCH(QString, nick);
        QFETCH(QString, sent);
        const QList<QJsonObject> requests = requestsOf(buildUserInfoFrames(7, 42, nick, 42));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].value("type").toInt(), int(PAINT_DATA_USER));
        QCOMPARE(requests[0].value("startId").toInt(), 42);
        QCOMPARE(requests[0].value("endId").toInt(), 42);
        QVERIFY(!requests[0].contains("penIds"));
        const UserInfo user = messageOf<UserInfo>(requests);
        QCOMPARE(user.key(), 7);
        QCOMPARE(user.userid(), 42);
        QCOMPARE(QString::fromStdString(user.nick()), sent);
    }

    // The id -9 has to appear as startId, endId, the only penId and the message's certificate,
    // with its sign kept throughout.
    void brushFrames()
    {
        Brush brush;
        fillEveryField(brush, 3);
        const QList<QJsonObject> requests = requestsOf(buildBrushFrames(brush, -9));
        // Returns from the test on failure, so last() below is never called on an empty list.
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.last().value("type").toInt(), int(PAINT_DATA_BRUSH));
        QCOMPARE(requests.last().value("startId").toInt(), -9);
        QCOMPARE(requests.last().value("endId").toInt(), -9);
        QCOMPARE(requests.last().value("penIds").toArray(), (QJsonArray{-9}));
        const BrushMsg message = messageOf<BrushMsg>(requests);
        QCOMPARE(message.certificate(), -9);
        QCOMPARE(textOf(message.brush()), textOf(brush));
    }

    void paintFrames_data()
    {
        QTest::addColumn<int>("actionBytes");
        QTest::addColumn<int>("brushCount");
        QTest::newRow("small, no brushes") << 10 << 0;
        QTest::newRow("small, two brushes") << 10 << 2;
        QTest::newRow("several chunks") << 6000 << 1;
    }

    void paintFrames()
    {
        QFETCH(int, actionBytes);
        QFETCH(int, brushCount);
        // Owns the entries that batch merely points to, so it has to outlive batch. The pointers
        // stay valid while the vector grows, since each entry is allocated on its own.
        std::vector<std::unique_ptr<HistoryEntry>> entries;
        QList<HistoryEntry *> batch;
        for (int number = 12; number <= 14; ++number) {
            DrawLine line;
            line.set_penid(std::to_string(number));
            line.set_layerid(std::string(actionBytes, char('a' + number)));
            PaintMsg paint;
            *paint.mutable_msg() = packMessage(line);
            entries.push_back(std::make_unique<HistoryEntry>(PixelRect(), number, packMessage(paint)));
            // Twice the entry's number, giving 24, 26 and 28, so the expected range 24 to 28 can
            // only come from sendNumber and not from 12 to 14.
            entries.back()->sendNumber = number * 2;
            batch << entries.back().get();
        }
        QList<PendingBrush> brushes;
        QJsonArray penIds;
        for (int index = 0; index < brushCount; ++index) {
            PendingBrush pending;
            fillEveryField(pending.brush, index + 1);
            pending.brush.set_mpsend(true);
            pending.penId = 100 + index;
            brushes << pending;
            penIds << pending.penId;
        }

        const QList<QJsonObject> requests = requestsOf(buildPaintFrames(brushes, batch));
        // Counts only the layer id bytes, 30 or 18000, and ignores the brushes and the wrapping.
        // That works because neither is close to the chunk size; a new row near it could fail.
        QCOMPARE(requests.size() > 1, actionBytes * 3 > kPaintChunkBytes);
        for (const QJsonObject &request : requests)
            QCOMPARE(request.value("type").toInt(), int(PAINT_DATA_PAINT));
        QCOMPARE(requests.last().value("startId").toInt(), 24);
        QCOMPARE(requests.last().value("endId").toInt(), 28);
        QCOMPARE(requests.last().value("penIds").toArray(), penIds);
        if (requests.size() > 1)
            QVERIFY(!requests.first().contains("penIds"));

        const MPSendMsg message = messageOf<MPSendMsg>(requests);
        QCOMPARE(message.startnumber(), 24);
        QCOMPARE(message.actions_size(), 3);
        // The actions must arrive unchanged and in batch order.
        for (int index = 0; index < 3; ++index)
            QCOMPARE(textOf(message.actions(index)), textOf(batch[index]->action()));
        QCOMPARE(message.brushmsgs_size(), brushCount);
        for (int index = 0; index < brushCount; ++index) {
            QCOMPARE(message.brushmsgs(index).certificate(), 100 + index);
            QCOMPARE(textOf(message.brushmsgs(index).brush()), textOf(brushes[index].brush));
        }
    }

    // A pending brush alone does not cause a send; it needs an action to go with. A default Any
    // serializes to zero bytes, which again makes no frames.
    void emptyBatchSendsNothing()
    {
        QVERIFY(buildPaintFrames({PendingBrush()}, {}).isEmpty());
        QVERIFY(packAnyToFrames(Any(), 1, 1, nullptr, PAINT_DATA_PAINT).isEmpty());
    }

    void unparsablePayloadIsEmpty()
    {
        const QByteArray garbage("\xff\xff\xff\xff\x0f", 5);
        QVERIFY(parseAnyFromBytes(garbage.constData(), garbage.size()).type_url().empty());
        // The counterpart to the garbage: a parser that returned an empty Any for everything would
        // pass the check above but not this one.
        const Any user = packMessage(fromText<UserInfo>("userId: 3"));
        const std::string bytes = user.SerializeAsString();
        QCOMPARE(textOf(parseAnyFromBytes(bytes.data(), int(bytes.size()))), textOf(user));
    }

    void assemblesChunksBySender()
    {
        PaintChunkAssembler assembler;
        QCOMPARE(assembler.addChunk(chunk(MARK_SINGLE, "one"), 1), QByteArray("one"));
        QVERIFY(assembler.addChunk(chunk(MARK_FIRST, "a1"), 1).isEmpty());
        QVERIFY(assembler.addChunk(chunk(MARK_FIRST, "b1"), 2).isEmpty());
        QVERIFY(assembler.addChunk(chunk(MARK_MIDDLE, "a2"), 1).isEmpty());
        // A single chunk in between leaves the unfinished payload alone.
        QCOMPARE(assembler.addChunk(chunk(MARK_SINGLE, "x"), 1), QByteArray("x"));
        // Sender 2 finishes while sender 1 is still open, and neither payload takes in bytes of
        // the other.
        QCOMPARE(assembler.addChunk(chunk(MARK_LAST, "b2"), 2), QByteArray("b1b2"));
        QCOMPARE(assembler.addChunk(chunk(MARK_LAST, "a3"), 1), QByteArray("a1a2a3"));
        QVERIFY(!assembler.isCollecting(1) && !assembler.isCollecting(2));
    }

    // The chunks are fed first and must yield nothing, then last must yield nothing either. In the
    // first row the middle chunk must not open a payload, or "z" would complete it.
    void dropsUnusableChunks_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("last");
        QTest::newRow("middle and last without first")
            << QList<QByteArray>{chunk(MARK_MIDDLE, "m")} << chunk(MARK_LAST, "z");
        QTest::newRow("mark only") << QList<QByteArray>{chunk(MARK_FIRST, "a")} << QByteArray(1, MARK_LAST);
        QTest::newRow("empty") << QList<QByteArray>{} << QByteArray();
        QTest::newRow("unknown mark") << QList<QByteArray>{} << chunk(5, "abc");
        QTest::newRow("mark 0") << QList<QByteArray>{} << chunk(0, "abc");
    }

    void dropsUnusableChunks()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, last);
        PaintChunkAssembler assembler;
        for (const QByteArray &piece : chunks)
            QVERIFY(assembler.addChunk(piece, 3).isEmpty());
        QVERIFY(assembler.addChunk(last, 3).isEmpty());
    }

    // A sender has one unfinished payload at most: the second first chunk discards "old", so the
    // result is not "oldnew!".
    void newFirstChunkReplacesUnfinished()
    {
        PaintChunkAssembler assembler;
        assembler.addChunk(chunk(MARK_FIRST, "old"), 4);
        assembler.addChunk(chunk(MARK_FIRST, "new"), 4);
        QCOMPARE(assembler.addChunk(chunk(MARK_LAST, "!"), 4), QByteArray("new!"));
    }

    void capsTheReassembledPayload()
    {
        const int cap = PaintChunkAssembler::kMaxPayloadBytes;
        PaintChunkAssembler assembler;
        // The cap itself is still allowed: cap - 2, then 1, then 1 byte make exactly cap.
        assembler.addChunk(chunk(MARK_FIRST, QByteArray(cap - 2, 'p')), 6);
        assembler.addChunk(chunk(MARK_MIDDLE, "q"), 6);
        QCOMPARE(assembler.addChunk(chunk(MARK_LAST, "r"), 6).size(), cap);

        // One byte too many: cap - 1 and 2 make cap + 1. The payload is dropped at that chunk,
        // without waiting for the last one.
        assembler.addChunk(chunk(MARK_FIRST, QByteArray(cap - 1, 'p')), 6);
        QVERIFY(assembler.addChunk(chunk(MARK_MIDDLE, "qr"), 6).isEmpty());
        QVERIFY(!assembler.isCollecting(6));
        // The rest of the overlong payload finds nothing to join.
        QVERIFY(assembler.addChunk(chunk(MARK_LAST, "s"), 6).isEmpty());

        // The cap holds for a single chunk too, which never goes through collecting.
        QVERIFY(assembler.addChunk(chunk(MARK_SINGLE, QByteArray(cap + 1, 's')), 6).isEmpty());
        // Other senders and later payloads are unaffected.
        QCOMPARE(assembler.addChunk(chunk(MARK_SINGLE, "ok"), 6), QByteArray("ok"));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in a source file and not in
// a header.
MORVATELLE_TEST_MAIN(TestPaintPacking)
#include "tst_paintpacking.moc"
