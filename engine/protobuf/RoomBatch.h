#pragma once

#include "engine/protobuf/ActionPacking.h"

#include <optional>
#include <string>

class BrushData;
class BrushMsg;
class DrawData;
class MPSendMsg;

constexpr int kMaxBatchActions = 20;

/// Advances the record's room action counter and returns the number of the new own action.
int takeRoomActionNumber(DrawData &autoRecord);

/// A batch of the first kMaxBatchActions queued actions, with the brushes of their strokes that the room lacks.
MPSendMsg makeRoomBatch(const ActionList &queued, int startNumber, const BrushData &brushes);

/// Queues the actions of a received batch that were not received before in otherReplayActions, keeps the counters
/// ahead of their numbers and stores the batch's brushes. With the sender's key, which the room reports, every
/// envelope is made the sender's before it is counted and queued, and the sender's brushes never replace different
/// ones (see storeReceivedBrush); without it the envelopes' own keys stand. `savedBrushes` are those of the work's
/// last save, which `brushes` shadow.
void receiveRoomBatch(DrawData &autoRecord, BrushData &brushes, const MPSendMsg &batch,
                      std::optional<int> senderKey = std::nullopt, const BrushData *savedBrushes = nullptr);

/// Where a sender keeps a brush that another brush already holds the pen id of.
std::string sendersPenId(const std::string &penId, int senderKey);

/// Stores a received brush, marked as known to the room, under its certificate; returns the pen id used. When the
/// sender is known and the certificate holds a different brush already, the received one goes under
/// sendersPenId() instead, as it does once the sender has a brush there.
std::string storeReceivedBrush(BrushData &brushes, const BrushData *savedBrushes, const BrushMsg &message,
                               std::optional<int> senderKey);

/// Points the strokes of a received envelope of the sender at the sender's brushes where they were kept apart.
void adoptSendersPens(Any &filed, int senderKey, const BrushData &brushes, const BrushData *savedBrushes);

/// Makes a received action the sender's, whom the room names: an envelope's own key is never trusted. False for an
/// action without an envelope, which a room does not apply.
bool attributeToSender(Any &filed, int senderKey);
