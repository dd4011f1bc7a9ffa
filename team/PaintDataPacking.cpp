/*
 * Turns protobuf messages into encoded frames for a paint room. Each build function fills a
 * message, wraps it in an Any and hands it to packAnyToFrames, which serialises it, has
 * splitPaintData cut the bytes into marked Base64 chunks and encodes each envelope. The ids and
 * pen ids travel beside the payload, outside the Base64 text. parseAnyFromBytes goes the other
 * way, from joined bytes to an Any.
 */
#include "team/PaintDataPacking.h"

#include "engine/history/HistoryEntry.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"
#include "engine/util/TextUtils.h"
#include "team/TeamMessageCodec.h"

#include <QJsonArray>

QJsonObject SendPaintData::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("startId"), startId);
    object.insert(QStringLiteral("endId"), endId);
    object.insert(QStringLiteral("data"), data);
    object.insert(QStringLiteral("type"), type);
    // A null pointer leaves the key out, while an empty list still writes an empty array.
    if (penIds) {
        QJsonArray ids;
        for (const int id : *penIds)
            ids.append(id);
        object.insert(QStringLiteral("penIds"), ids);
    }
    return object;
}

QList<WebSocketDataEntity *> splitPaintData(const char *payload, int size, int startId, int endId,
                                            const QList<int> *penIds, int type)
{
    QList<WebSocketDataEntity *> envelopes;
    for (int pos = 0; pos < size;) {
        const int end = qMin(pos + kPaintChunkBytes, size);
        SendPaintData chunk;
        chunk.type = type;
        char mark = MARK_LAST;
        // For 12000 bytes the chunks start at 0, 5120 and 10240 and are marked first, middle and
        // last. With exactly 10240 bytes the second chunk is already the last, as 5120 + 5120 is
        // not below the size.
        if (size <= kPaintChunkBytes)
            mark = MARK_SINGLE;
        else if (pos == 0)
            mark = MARK_FIRST;
        else if (pos + kPaintChunkBytes < size)
            mark = MARK_MIDDLE;
        if (mark == MARK_SINGLE || mark == MARK_LAST) {
            chunk.startId = startId;
            chunk.endId = endId;
            chunk.penIds = penIds;
        }
        QByteArray marked;
        marked.reserve(end - pos + 1);
        marked.append(mark);
        marked.append(payload + pos, end - pos);
        chunk.data = toBase64String(marked);

        auto *envelope = new WebSocketDataEntity;
        envelope->action = ACTION_PAINT_BROADCAST;
        envelope->msgType = MSG_TYPE_REQUEST;
        envelope->direction = DIRECTION_C2S;
        envelope->status = 0;
        // toJson copies the pen ids, so the caller's list need only live until this function
        // returns.
        envelope->data = chunk.toJson();
        envelopes.append(envelope);
        pos = end;
    }
    return envelopes;
}

QList<QByteArray *> packAnyToFrames(const Any &any, int startId, int endId, const QList<int> *penIds, int type)
{
    const std::string payload = any.SerializeAsString();
    const QList<WebSocketDataEntity *> envelopes =
        splitPaintData(payload.data(), int(payload.size()), startId, endId, penIds, type);
    QList<QByteArray *> frames;
    for (WebSocketDataEntity *envelope : envelopes) {
        frames.append(TeamMessageCodec::encode(*envelope));
        // The frame replaces the envelope, which is owned here since splitPaintData returned it.
        delete envelope;
    }
    return frames;
}

QList<QByteArray *> buildUserInfoFrames(int key, int userId, const QString &nick, int startId)
{
    UserInfo user;
    user.set_key(key);
    user.set_userid(userId);
    user.set_nick(nick.isEmpty() ? std::string(" ") : nick.toStdString());
    return packAnyToFrames(packMessage(user), startId, startId, nullptr, PAINT_DATA_USER);
}

QList<QByteArray *> buildBrushFrames(const Brush &brush, int penId)
{
    BrushMsg message;
    message.set_certificate(penId);
    *message.mutable_brush() = brush;
    const QList<int> penIds{penId};
    return packAnyToFrames(packMessage(message), penId, penId, &penIds, PAINT_DATA_BRUSH);
}

QList<QByteArray *> buildPaintFrames(const QList<PendingBrush> &brushes, const QList<HistoryEntry *> &batch)
{
    // Without entries there are no first and last numbers to read below; brushes passed with an
    // empty batch are not packed either.
    if (batch.isEmpty())
        return {};
    MPSendMsg message;
    for (const HistoryEntry *entry : batch)
        *message.add_actions() = entry->action();
    message.set_startnumber(batch.first()->sendNumber);
    QList<int> penIds;
    for (const PendingBrush &pending : brushes) {
        BrushMsg *brush = message.add_brushmsgs();
        brush->set_certificate(pending.penId);
        *brush->mutable_brush() = pending.brush;
        penIds.append(pending.penId);
    }
    // The id range comes from the ends of the batch, so the entries must already be in ascending
    // order.
    return packAnyToFrames(packMessage(message), batch.first()->sendNumber, batch.last()->sendNumber, &penIds,
                           PAINT_DATA_PAINT);
}

Any parseAnyFromBytes(const char *bytes, int size)
{
    Any any;
    // A failed parse can leave fields half filled, hence the Clear; a negative size is never
    // passed to the parser.
    if (size < 0 || !any.ParseFromArray(bytes, size))
        any.Clear();
    return any;
}
