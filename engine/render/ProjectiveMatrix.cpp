/*
 * Finds the perspective transform between two quadrilaterals by way of the unit square: back from
 * the source to the square, then on to the target. Matrices hold nine values row by row and act on
 * columns (x, y, 1), after which x and y are divided by the third result. Degenerate shapes are
 * refused at each stage, and the stored matrix changes only once every test has passed.
 */
#include "engine/render/ProjectiveMatrix.h"

#include <algorithm>
#include <cmath>

namespace {

using Matrix = std::array<double, 9>;

double determinant(const Matrix &m)
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

/// Below this share of the product of its rows' sizes the determinant counts as zero: the matrix then flattens the
/// plane onto a line, whatever rounding made of it.
bool isSingular(const Matrix &m)
{
    // Multiplying a row by 1000 multiplies the determinant and this scale alike, so the test does
    // not depend on the units. The rows (1, 2, 0), (2, 4, 0), (0, 0, 1) have scale 8 and
    // determinant 0.
    double scale = 1;
    for (int row = 0; row < 3; ++row)
        scale *= std::max({std::abs(m[3 * row]), std::abs(m[3 * row + 1]), std::abs(m[3 * row + 2])});
    const double det = determinant(m);
    return !std::isfinite(det) || scale == 0 || std::abs(det) <= 1e-12 * scale;
}

std::optional<Matrix> inverted(const Matrix &m)
{
    if (isSingular(m))
        return std::nullopt;
    const double det = determinant(m);
    // The transposed cofactors over the determinant.
    return Matrix{
        (m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
        (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
        (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
}

// The product applies `b` first, then `a`.
Matrix multiplied(const Matrix &a, const Matrix &b)
{
    Matrix product{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            for (int k = 0; k < 3; ++k)
                product[3 * row + column] += a[3 * row + k] * b[3 * k + column];
        }
    }
    return product;
}

/// The transform that takes the unit square's corners (0, 0), (1, 0), (1, 1), (0, 1) to the quadrilateral's.
std::optional<Matrix> squareTo(const std::array<QPointF, 4> &quad)
{
    const double x0 = quad[0].x(), y0 = quad[0].y(), x1 = quad[1].x(), y1 = quad[1].y();
    const double x2 = quad[2].x(), y2 = quad[2].y(), x3 = quad[3].x(), y3 = quad[3].y();
    // Both sums are zero when the diagonals share their midpoint, as for (0, 0), (2, 0), (3, 1),
    // (1, 1).
    const double sumX = x0 - x1 + x2 - x3;
    const double sumY = y0 - y1 + y2 - y3;
    Matrix m;
    if (sumX == 0 && sumY == 0) {
        // A parallelogram: no perspective.
        m = {x1 - x0, x2 - x1, x0, y1 - y0, y2 - y1, y0, 0, 0, 1};
    } else {
        // Solves for the g and h that bring (1, 1) to the third corner. For (0, 0), (2, 0), (1,
        // 1), (0, 1) the denominator is -1, g is 0 and h is 1; the square's far corner becomes (2,
        // 2) over 2, which is (1, 1).
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double denominator = dx1 * dy2 - dx2 * dy1;
        if (denominator == 0)
            return std::nullopt;
        const double g = (sumX * dy2 - dx2 * sumY) / denominator;
        const double h = (dx1 * sumY - sumX * dy1) / denominator;
        m = {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1};
    }
    if (isSingular(m))
        return std::nullopt;
    // With three points on one line a corner of the square would have to go to infinity.
    for (const auto &[u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
        if (std::abs(m[6] * u + m[7] * v + m[8]) <= 1e-12)
            return std::nullopt;
    }
    return m;
}

} // namespace

bool ProjectiveMatrix::setPolyToPoly(const std::array<QPointF, 4> &from, const std::array<QPointF, 4> &to)
{
    const std::optional<Matrix> fromSquare = squareTo(from);
    const std::optional<Matrix> toQuad = squareTo(to);
    const std::optional<Matrix> toSquare = fromSquare ? inverted(*fromSquare) : std::nullopt;
    if (!toSquare || !toQuad)
        return false;

    Matrix result = multiplied(*toQuad, *toSquare);
    if (isSingular(result) || result[Perspective2] == 0)
        return false;
    // A common factor changes no mapped point, so the last entry can be made 1. Were it zero, the
    // source's origin would go to infinity. Dividing by a tiny value may overflow, hence the
    // finiteness test afterwards.
    const double normal = result[Perspective2];
    for (double &value : result)
        value /= normal;
    if (!std::all_of(result.begin(), result.end(), [](double value) { return std::isfinite(value); }))
        return false;
    m_values = result;
    return true;
}

std::optional<QPointF> ProjectiveMatrix::map(QPointF point) const
{
    const Matrix &m = m_values;
    const double x = point.x(), y = point.y();
    const double w = m[Perspective0] * x + m[Perspective1] * y + m[Perspective2];
    // Points on the line where w is zero have no image.
    if (w == 0 || !std::isfinite(w))
        return std::nullopt;
    return QPointF((m[ScaleX] * x + m[SkewX] * y + m[TranslateX]) / w,
                   (m[SkewY] * x + m[ScaleY] * y + m[TranslateY]) / w);
}

QMatrix4x4 ProjectiveMatrix::toMatrix4x4() const
{
    const Matrix &m = m_values;
    // The constructor takes its values row by row. The third row and column let z through
    // unchanged, so a point with z = 0 lands where map() puts it, up to float rounding.
    return QMatrix4x4(float(m[ScaleX]), float(m[SkewX]), 0, float(m[TranslateX]), float(m[SkewY]), float(m[ScaleY]), 0,
                      float(m[TranslateY]), 0, 0, 1, 0, float(m[Perspective0]), float(m[Perspective1]), 0,
                      float(m[Perspective2]));
}
