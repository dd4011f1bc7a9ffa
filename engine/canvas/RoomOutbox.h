#pragma once

#include "engine/canvas/RoomChunks.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class HistoryEntry;

/// How a room canvas turns what it sends into frames and puts them on the room's connection. The frame builders
/// belong to the room protocol and the connection to the open work's tab, both above the canvas, so they hand these
/// down at start. The caller owns the frames it gets.
struct RoomOutbox
{
    /// The frames that introduce the member to the room.
    std::function<QList<QByteArray *>(int key, int userId, const QString &nick, int startId)> userInfoFrames;
    /// The frames of a brush that the room does not know yet.
    std::function<QList<QByteArray *>(const Brush &brush, int penId)> brushFrames;
    /// The frames of a batch of own history entries with the brushes their strokes need.
    std::function<QList<QByteArray *>(const QList<PendingBrush> &brushes, const QList<HistoryEntry *> &batch)>
        paintFrames;
    /// Writes one frame to the room; false unless all of it went out.
    std::function<bool(const QByteArray &frame)> sendFrame;
};

/// Sends the frames in order through the outbox, stopping at the first that does not go out whole, and frees every
/// frame in any case. True when all went out.
bool sendRoomFrames(const RoomOutbox &outbox, QList<QByteArray *> frames);
