#pragma once

#include <QMatrix4x4>
#include <QPointF>

#include <array>
#include <optional>

/// A 3 x 3 projective transform of the plane, as the deformations and the canvas resize keep it.
///
/// The nine values are stored row by row: scale x, skew x, translate x, skew y, scale y, translate y, and the three
/// perspective values. A point (x, y) maps to ((sx x + kx y + tx) / w, (ky x + sy y + ty) / w) with
/// w = p0 x + p1 y + p2.
class ProjectiveMatrix
{
public:
    enum Index {
        ScaleX,
        SkewX,
        TranslateX,
        SkewY,
        ScaleY,
        TranslateY,
        Perspective0,
        Perspective1,
        Perspective2,
    };

    /// The identity.
    ProjectiveMatrix() = default;
    explicit ProjectiveMatrix(const std::array<double, 9> &values)
        : m_values(values)
    {
    }

    const std::array<double, 9> &values() const { return m_values; }
    double operator[](Index index) const { return m_values[index]; }

    /// Makes this the transform that takes each of `from` to the point of `to` at the same index. False, with the
    /// matrix left as it was, when either quadrilateral is degenerate (three of its points on one line, or two the
    /// same), since no such transform exists then.
    bool setPolyToPoly(const std::array<QPointF, 4> &from, const std::array<QPointF, 4> &to);

    /// None where the point maps to infinity.
    std::optional<QPointF> map(QPointF point) const;

    /// The same transform for points (x, y, 0, 1) in 4 x 4 form: rows (sx, kx, 0, tx), (ky, sy, 0, ty), (0, 0, 1, 0),
    /// (p0, p1, 0, p2).
    QMatrix4x4 toMatrix4x4() const;

    bool operator==(const ProjectiveMatrix &other) const { return m_values == other.m_values; }

private:
    std::array<double, 9> m_values{1, 0, 0, 0, 1, 0, 0, 0, 1};
};
