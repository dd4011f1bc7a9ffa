#pragma once

#include "engine/protobuf/ActionPacking.h"

class DrawData;

/// The number of steps each member of a room may still undo or redo.
constexpr int kRoomUndoWindow = 5;

/// Kinds that never count as a step of a member's undo window and are never undone by the merge.
bool isUncountedAction(const Any &action);

/// Folds the undo tail and the received actions of a room's live record into committed actions and a new undo tail
/// that keeps, for every member, the steps inside that member's undo window. The received queue is empty afterwards.
void mergeRoomHistory(DrawData &autoRecord);
