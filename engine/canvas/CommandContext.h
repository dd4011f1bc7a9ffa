#pragma once

#include "engine/protobuf/ActionPacking.h"

/// On whose behalf a command of the canvas runs, and what becomes of it afterwards.
struct CommandContext : ActionAuthor
{
    /// File the command in the history.
    bool record = false;
    /// In a room, send the recorded command to the other members.
    bool send = false;

    /// The same member, user and frame for a step that is part of another command.
    constexpr CommandContext unrecorded() const { return {{key, userId, frameId}, false, false}; }
};

/// Which way a recorded action is applied: forward by redo and replay, backward by undo.
enum class HistoryDirection { Forward, Backward };
