#pragma once

#include "engine/protobuf/DrawModel.pb.h"

#include <QPointF>

/// Records the pointer's way from press to release as a DrawLine, smoothed by the stabiliser.
///
/// Positions are canvas pixels. A negative pressure stands for a mouse, whose strokes get tapered ends instead.
class StrokeCapture
{
public:
    /// A higher stabiliser level smooths over more points; 0 is off.
    StrokeCapture(DrawLine::LineType type, int seed, int stabilizerLevel, const QPointF &position, double pressure);

    void move(const QPointF &position, double pressure);
    void release(const QPointF &position, double pressure);

    DrawLine &line() { return m_line; }

    /// The points as they came while the stabiliser is on. Those of moves carry pressure 0: only positions are
    /// smoothed, and the pressures of a move are the recorded points' own.
    const DrawLine &rawLine() const { return m_raw; }

    /// How many of the points can be painted before the release, since the stabiliser is done with them.
    int settledCount() const { return m_settled; }

private:
    void append(const QPointF &position, double pressure, double rawPressure);
    void stabilize();

    const int m_stabilizerLevel;
    DrawLine m_line;
    DrawLine m_raw; ///< the points as they came, while the stabiliser is on
    int m_settled = 0;
};
