/*
 * Computes the zoom and rotation that a view should take after a step or a drag. The zoom
 * functions share one table of levels, built on first use, and keep no state of their own.
 * RotationSnapper does: it carries the angle not yet turned from one call to the next.
 */
#include "engine/canvas/ViewMath.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double SmallestLevel = 0.0088924;
constexpr float LevelFactor = 1.3f;
constexpr float LevelTolerance = 0.001f;
constexpr float MinDragZoom = 0.01f;
constexpr float MaxZoom = 32;
constexpr int SnapDegrees = 15;

} // namespace

const std::vector<float> &zoomLevels()
{
    static const std::vector<float> levels = [] {
        std::vector<float> result;
        for (double level = SmallestLevel; level < MaxZoom; level *= LevelFactor)
            result.push_back(float(level));
        // Added by itself, since multiplying by the factor would step past the maximum.
        result.push_back(MaxZoom);
        return result;
    }();
    return levels;
}

float limitedZoom(float zoom)
{
    return zoom > SmallestLevel ? std::min(zoom, MaxZoom) : float(SmallestLevel);
}

float steppedZoom(float zoom, bool zoomIn)
{
    // A zoom within the tolerance of a level counts as standing on it. The narrowest gap, 0.0089
    // to 0.0116, is still wider than that, so no level is skipped.
    const std::vector<float> &levels = zoomLevels();
    if (zoomIn) {
        const auto above =
            std::find_if(levels.begin(), levels.end(), [zoom](float level) { return level - zoom > LevelTolerance; });
        return above == levels.end() ? zoom : *above;
    }
    const auto below =
        std::find_if(levels.rbegin(), levels.rend(), [zoom](float level) { return level - zoom < -LevelTolerance; });
    return below == levels.rend() ? zoom : *below;
}

float draggedZoom(float zoom, float amount)
{
    // Leaves the zoom unclamped, so a view at the smallest level, below MinDragZoom, does not
    // jump.
    if (amount == 0)
        return zoom;
    return std::clamp(zoom + float(amount * std::pow(zoom / 0.1 + 1, 1.3)), MinDragZoom, MaxZoom);
}

float angleBetween(const QPointF &from, const QPointF &to)
{
    if (from.isNull() || to.isNull())
        return 0;
    const double cross = from.x() * to.y() - from.y() * to.x();
    return float(qRadiansToDegrees(std::atan2(cross, QPointF::dotProduct(from, to))));
}

float RotationSnapper::turn(float rotation, float angle)
{
    m_collected += angle;

    // A view that came here from an odd angle stands a rounding error beside its multiple, on either side.
    const float steps = rotation / SnapDegrees;
    const bool onMultiple = std::abs(steps - std::round(steps)) < 1e-4f;
    const float back = onMultiple ? -SnapDegrees : SnapDegrees * std::floor(steps) - rotation;
    const float forth = onMultiple ? SnapDegrees : SnapDegrees * std::ceil(steps) - rotation;
    if (back <= m_collected && m_collected <= forth)
        return 0;

    // From 30 with 50 collected, the first step takes 15 and the remaining 35 give another 30: the
    // view turns by 45 and 5 stay collected. Truncation towards zero makes -50 the mirror image.
    const float first = m_collected > forth ? forth : back;
    const float rest = m_collected - first;
    const int further = int(rest) / SnapDegrees * SnapDegrees;
    m_collected = rest - further;
    return first + further;
}
