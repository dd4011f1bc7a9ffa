#pragma once

#include "engine/protobuf/ActionPacking.h"
#include "engine/protobuf/BrushModel.pb.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class HistoryEntry;
class WebSocketDataEntity;

/// What the payload of a room paint request holds.
enum PaintDataType {
    PAINT_DATA_PAINT = 0, ///< an MPSendMsg
    PAINT_DATA_BRUSH = 1, ///< a BrushMsg
    PAINT_DATA_USER = 2, ///< a UserInfo
};

/// The byte in front of every paint chunk. Not in the order of use: first 1, middle 3, last 2.
enum PaintChunkMark : char {
    MARK_FIRST = 1,
    MARK_LAST = 2,
    MARK_MIDDLE = 3,
    MARK_SINGLE = 4,
};

/// The most payload bytes one chunk carries, which keeps a request's data under 6828 Base64 characters.
constexpr int kPaintChunkBytes = 5120;

/// The data of one paint request: one chunk of a payload, with the ids that tell the sender what was delivered.
class SendPaintData : public QObject
{
public:
    /// On a single or last chunk the caller's ids, otherwise 0.
    int startId = 0;
    int endId = 0;
    /// Base64 of the mark byte followed by the chunk.
    QString data;
    int type = PAINT_DATA_PAINT;
    /// On a single or last chunk the caller's pen ids when it gave some; not owned.
    const QList<int> *penIds = nullptr;

    /// "startId", "endId", "data", "type", and "penIds" only when there is a list.
    QJsonObject toJson() const;
};

/// A brush that goes with the next paint batch, and its pen id. The brush copy is already marked sent.
struct PendingBrush
{
    Brush brush;
    int penId = 0;
};

/// The "paint.broadcast" request envelopes of all chunks of the payload, in payload order; none for an empty payload.
/// The caller owns them.
QList<WebSocketDataEntity *> splitPaintData(const char *payload, int size, int startId, int endId,
                                            const QList<int> *penIds, int type);

/// The frames of the serialised message, in order; the caller owns them.
QList<QByteArray *> packAnyToFrames(const Any &any, int startId, int endId, const QList<int> *penIds, int type);

/// The frames that introduce a member to the room. An empty nickname is sent as one space.
QList<QByteArray *> buildUserInfoFrames(int key, int userId, const QString &nick, int startId);

/// The frames of a brush the room does not know yet.
QList<QByteArray *> buildBrushFrames(const Brush &brush, int penId);

/// The frames of a batch of own history entries, in ascending room number, with the brushes their strokes need.
/// None for an empty batch.
QList<QByteArray *> buildPaintFrames(const QList<PendingBrush> &brushes, const QList<HistoryEntry *> &batch);

/// A reassembled payload; an empty message when the bytes do not parse.
Any parseAnyFromBytes(const char *bytes, int size);

/// Puts the chunks of each sender back together by their mark bytes.
class PaintChunkAssembler
{
public:
    /// The most bytes one reassembled payload may have. A real batch of 20 actions stays far below it; a sender
    /// that goes past it loses the unfinished payload rather than growing memory without end.
    static constexpr int kMaxPayloadBytes = 64 * 1024 * 1024;

    /// The completed payload, or an empty array while one is unfinished or when the chunk is unusable: shorter than
    /// 2 bytes, of an unknown mark, a middle or last chunk without a first, or past kMaxPayloadBytes.
    QByteArray addChunk(const QByteArray &chunk, int senderId);

    /// Whether a payload of that sender is unfinished.
    bool isCollecting(int senderId) const { return m_pending.contains(senderId); }

private:
    QHash<int, QByteArray> m_pending;
};
