#pragma once

#include <QByteArray>

#include <cstdint>

// The entry points of the targets whose input's first byte chooses what the rest is read as (FuzzChoice.cpp): they
// start the shared environment, then the target's own, and hand each non-empty input on.

/// The target's own start, after the environment's; once.
void startFuzzTarget();

/// One input: its first byte and the rest.
void fuzzChoice(uint8_t choice, const QByteArray &rest);
