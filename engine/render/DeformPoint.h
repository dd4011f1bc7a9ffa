#pragma once

/// A point of an image deformation in canvas pixels (origin top left, y downwards). Its arithmetic reduces each
/// result component to single precision, as the deformations have always been computed, so that a replayed warp lands
/// on the same pixels.
struct DeformPoint
{
    double x = 0;
    double y = 0;

    /// Reduced to single precision.
    static DeformPoint reduced(double x, double y) { return {toSingle(x), toSingle(y)}; }
    /// GCC 12 at -O2 folds a pair of such conversions into nothing once it vectorises them, which would leave the
    /// extra precision in; going through memory keeps each one.
    static double toSingle(double value)
    {
        const volatile float single = float(value);
        return single;
    }

    DeformPoint operator+(const DeformPoint &other) const { return reduced(x + other.x, y + other.y); }
    DeformPoint operator-(const DeformPoint &other) const { return reduced(x - other.x, y - other.y); }
    DeformPoint operator*(float scalar) const { return reduced(scalar * x, scalar * y); }
    float dot(const DeformPoint &other) const { return float(x * other.x + y * other.y); }
    /// Both components less than 0.00001 apart.
    bool isNear(double otherX, double otherY) const;

    bool operator==(const DeformPoint &other) const { return x == other.x && y == other.y; }
    bool operator!=(const DeformPoint &other) const { return !(*this == other); }
};
