#pragma once

#include "engine/canvas/RoomChunks.h"
#include "engine/protobuf/ActionPacking.h"
#include "engine/protobuf/BrushModel.pb.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class HistoryEntry;
class WebSocketDataEntity;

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
