#pragma once

#include <QPointF>

#include <vector>

/// The zooms that stepping passes through, ascending.
const std::vector<float> &zoomLevels();

/// The nearest zoom within the levels' range; the smallest for what is not a number.
float limitedZoom(float zoom);

/// The next level above or below `zoom`; `zoom` itself when there is none.
float steppedZoom(float zoom, bool zoomIn);

/// The zoom after a magnifier drag, which goes the faster the closer the view is.
float draggedZoom(float zoom, float amount);

/// The degrees by which `from` has to turn clockwise on screen to point along `to`, -180 to 180; 0 without a direction.
float angleBetween(const QPointF &from, const QPointF &to);

/// Collects the angles of a rotating drag and lets the view turn only from one multiple of 15 degrees to another.
class RotationSnapper
{
public:
    /// Returns how far a view that stands at `rotation` has to turn now.
    float turn(float rotation, float angle);

private:
    float m_collected = 0;
};
