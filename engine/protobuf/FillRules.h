#pragma once

#include <QSize>

#include <optional>

class PaintPotAction;

/// From this version on a fill runs inside its recorded rectangle; older ones run over the whole canvas.
constexpr int RegionFillVersion = 1;

/// The fill with the rectangle that it runs in, cut to the canvas, and its seed on the same pixel as before.
/// None when the seed lies outside that rectangle.
std::optional<PaintPotAction> clampedFill(const PaintPotAction &fill, QSize canvas);
