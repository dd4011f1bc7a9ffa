#pragma once

#include "engine/protobuf/BrushModel.pb.h"

#include <QRectF>

#include <functional>

class StrokeBuilder;

/// A hard, round, opaque black brush of the current version that heeds neither pressure nor chance.
Brush plainBrush(float width);

/// A brush that heeds pressure and direction and jitters everything it can.
Brush jitteryBrush(float width);

/// Starts a stroke and leads it as a wave of changing pressure through `area`, as a pen would in `segments` moves.
/// `afterMove` is where a live stroke would draw.
void layWave(
    StrokeBuilder &builder, int seed, const QRectF &area, int waves, int segments,
    const std::function<void()> &afterMove = [] {});
