#pragma once

#include <QSize>

/// The fractions of the canvas's width and height that lie on each side of the centred frame with that
/// DrawData::CanvasRateType; none for a free ratio.
QSizeF aspectMargins(int ratioType, QSize canvasSize);
