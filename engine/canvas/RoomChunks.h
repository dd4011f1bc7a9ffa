#pragma once

#include "engine/protobuf/BrushModel.pb.h"

#include <QByteArray>
#include <QHash>

// What every room paint chunk and acknowledgement is marked with, and how a room canvas puts the chunks of a
// payload back together. The canvas of a room needs these as much as the frame builders do.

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

/// A brush that goes with the next paint batch, and its pen id. The brush copy is already marked sent.
struct PendingBrush
{
    Brush brush;
    int penId = 0;
};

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
