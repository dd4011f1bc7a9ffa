#pragma once

/// On whose behalf a command of the canvas runs, and what becomes of it afterwards.
struct CommandContext
{
    /// The member whose layers the command acts on; 0 outside rooms.
    int key = 0;
    int userId = 0;
    /// The animation frame the command is given in; 0 when there is none.
    int frameId = 0;
    /// File the command in the history.
    bool record = false;
    /// In a room, send the recorded command to the other members.
    bool send = false;

    /// The same member, user and frame for a step that is part of another command.
    constexpr CommandContext unrecorded() const { return {key, userId, frameId, false, false}; }
};

/// Which way a recorded action is applied: forward by redo and replay, backward by undo.
enum class HistoryDirection { Forward, Backward };
