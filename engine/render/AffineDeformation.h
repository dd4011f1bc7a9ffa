#pragma once

#include "engine/render/DeformPoint.h"

#include <optional>
#include <vector>

/// Where a point goes when control points move: the affine moving-least-squares warp, in which each point is carried
/// by the affine map that best fits the control points' displacements, weighted by the inverse of the squared distance
/// to each control point raised to `alpha`.
///
/// One object serves a whole grid; it keeps its working arrays from one point to the next.
class AffineDeformation
{
public:
    /// The position of `point` after the warp that carries each of `sources` to the target of the same index (the two
    /// lists have the same length, at least one). None when the sources lie on one line, or the distances overflow
    /// the weights: no affine fit exists then, and the caller keeps what it had.
    std::optional<DeformPoint> deform(const DeformPoint &point, const std::vector<DeformPoint> &sources,
                                      const std::vector<DeformPoint> &targets, float alpha);

private:
    std::vector<float> m_weights;
    std::vector<float> m_factors;
    std::vector<DeformPoint> m_centredSources;
    std::vector<DeformPoint> m_centredTargets;
};
