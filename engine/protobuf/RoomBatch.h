#pragma once

#include "engine/protobuf/ActionPacking.h"

#include <optional>

class BrushData;
class DrawData;
class MPSendMsg;

constexpr int kMaxBatchActions = 20;

/// Advances the record's room action counter and returns the number of the new own action.
int takeRoomActionNumber(DrawData &autoRecord);

/// A batch of the first kMaxBatchActions queued actions, with the brushes of their strokes that the room lacks.
MPSendMsg makeRoomBatch(const ActionList &queued, int startNumber, const BrushData &brushes);

/// Queues the actions of a received batch that were not received before in otherReplayActions, keeps the counters
/// ahead of their numbers and stores the batch's brushes. With the sender's key, which the room reports, every
/// envelope is made the sender's before it is counted and queued; without it the envelopes' own keys stand.
void receiveRoomBatch(DrawData &autoRecord, BrushData &brushes, const MPSendMsg &batch,
                      std::optional<int> senderKey = std::nullopt);

/// Makes a received action the sender's, whom the room names: an envelope's own key is never trusted. False for an
/// action without an envelope, which a room does not apply.
bool attributeToSender(Any &filed, int senderKey);
