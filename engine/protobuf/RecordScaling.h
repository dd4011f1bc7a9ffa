#pragma once

#include "engine/protobuf/ActionPacking.h"

#include <optional>

class BrushData;
class DrawData;

/// A copy of the action with its coordinates multiplied by `factor`, or none for kinds without coordinates. An action
/// in an envelope is scaled inside it and keeps the envelope.
std::optional<Any> scaleAction(const Any &filed, float factor);

/// Scales every action of both action lists that has coordinates.
void scaleDrawData(DrawData &record, float factor);

/// Scales the widths of every brush of the record.
void scaleBrushData(BrushData &brushes, float factor);
