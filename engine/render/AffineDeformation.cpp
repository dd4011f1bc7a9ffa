/*
 * Fits an affine map around one point at a time and returns where that map takes it. deform
 * weights the sources by closeness, centres sources and targets on their weighted centroids,
 * inverts the sources' moments and sums the centred targets with the resulting factors. The
 * working vectors are members refilled by later calls, so one object must not serve two threads at
 * once.
 */
#include "engine/render/AffineDeformation.h"

#include <cmath>

namespace {

/// Rows (a, b) and (c, d), in single precision.
struct Matrix2x2
{
    float a = 0, b = 0, c = 0, d = 0;

    Matrix2x2 operator+(const Matrix2x2 &other) const { return {a + other.a, b + other.b, c + other.c, d + other.d}; }
};

/// The point as a row vector times the matrix.
DeformPoint times(const DeformPoint &point, const Matrix2x2 &m)
{
    return DeformPoint::reduced(point.x * m.a + point.y * m.c, point.x * m.b + point.y * m.d);
}

Matrix2x2 weightedOuterProduct(const DeformPoint &point, float weight)
{
    // The matrix is symmetric, so one product fills both off-diagonal entries.
    const double xy = double(weight) * point.x * point.y;
    return {float(double(weight) * point.x * point.x), float(xy), float(xy), float(double(weight) * point.y * point.y)};
}

/// The weighted moments of points that lie on one line have no inverse; rounding leaves their determinant tiny rather
/// than 0, so it is measured against the trace: the ratio of the moments' two extents, below what single precision
/// resolves.
std::optional<Matrix2x2> invertedMoments(const Matrix2x2 &m)
{
    const float determinant = m.a * m.d - m.b * m.c;
    const float trace = m.a + m.d;
    // Written as a negated "greater than" so that all-zero moments, as from a single source, are
    // refused too: 0 > 0 is false. Moments of 4 and 1 on the diagonal pass easily, with
    // determinant 4 against 0.000025.
    if (!std::isfinite(determinant) || !(std::abs(determinant) > 1e-6f * trace * trace))
        return std::nullopt;
    const float scale = 1 / determinant;
    return Matrix2x2{m.d * scale, -m.b * scale, -m.c * scale, m.a * scale};
}

DeformPoint weightedCentroid(const std::vector<DeformPoint> &points, const std::vector<float> &weights)
{
    float sumX = 0, sumY = 0, sumWeights = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        sumX += float(weights[i] * points[i].x);
        sumY += float(weights[i] * points[i].y);
        sumWeights += weights[i];
    }
    return DeformPoint::reduced(sumX / sumWeights, sumY / sumWeights);
}

bool isFinite(const DeformPoint &point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

} // namespace

std::optional<DeformPoint> AffineDeformation::deform(const DeformPoint &point, const std::vector<DeformPoint> &sources,
                                                     const std::vector<DeformPoint> &targets, float alpha)
{
    const size_t count = sources.size();
    if (count == 0 || targets.size() != count)
        return std::nullopt;
    m_weights.resize(count);
    m_factors.resize(count);

    for (size_t i = 0; i < count; ++i) {
        const DeformPoint apart = sources[i] - point;
        // A point on a source has distance 0, whose negative power is infinite, so it takes that
        // source's target directly.
        if (apart.isNear(0, 0))
            return DeformPoint::reduced(targets[i].x, targets[i].y);
        // With alpha 1, a source 2 away weighs 0.5 / 4 = 0.125 and one 4 away 0.03125. The factor
        // 0.5 cancels out, since the centroids divide by the weights and the inverse moments undo
        // it below.
        m_weights[i] = float(0.5 * std::pow(apart.x * apart.x + apart.y * apart.y, -double(alpha)));
    }

    const DeformPoint sourceCentre = weightedCentroid(sources, m_weights);
    const DeformPoint targetCentre = weightedCentroid(targets, m_weights);
    m_centredSources.clear();
    m_centredTargets.clear();
    Matrix2x2 moments;
    for (size_t i = 0; i < count; ++i) {
        m_centredSources.push_back(sources[i] - sourceCentre);
        m_centredTargets.push_back(targets[i] - targetCentre);
        moments = moments + weightedOuterProduct(m_centredSources[i], m_weights[i]);
    }
    const std::optional<Matrix2x2> inverse = invertedMoments(moments);
    if (!inverse)
        return std::nullopt;

    const DeformPoint fromCentre = times(point - sourceCentre, *inverse);
    DeformPoint result = targetCentre;
    for (size_t i = 0; i < count; ++i) {
        // If every target is its source shifted by (5, 0), the centred lists agree, the sum gives
        // back point - sourceCentre, and the result is the point shifted by (5, 0).
        m_factors[i] = fromCentre.dot(m_centredSources[i]) * m_weights[i];
        result = result + m_centredTargets[i] * m_factors[i];
    }
    if (!isFinite(result))
        return std::nullopt;
    return result;
}
