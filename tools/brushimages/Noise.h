#pragma once

#include <algorithm>
#include <cmath>

// Patterns over the unit square. Each repeats with period 1 in x and y, so whatever is composed of them tiles. They
// depend on nothing but their arguments: a painting's strokes replay the same on every machine only if its images do.

inline constexpr double Pi = 3.14159265358979323846;

/// From 0 to 1, unrelated between any two sets of arguments.
double randomAt(int x, int y, int seed);

/// Smooth, from about -1 to 1, with that many cells across and down.
double noise(double x, double y, int columns, int rows, int seed);

/// Noise plus finer and finer octaves, each `gain` times as strong as the one before.
double fractal(double x, double y, int columns, int rows, int octaves, int seed, double gain = 0.5);

/// Where a point lies in a mosaic of irregular cells; distances are in cell widths.
struct Cell
{
    double centreDistance;
    double edgeDistance;
    double tone; ///< from 0 to 1, the same all over one cell
};
Cell cellAt(double x, double y, int cells, int seed);

/// Eases from 0 at `from` to 1 at `to`; `to` may be the smaller one.
inline double ramp(double from, double to, double value)
{
    const double t = std::clamp((value - from) / (to - from), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

inline double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

inline double fraction(double value)
{
    return value - std::floor(value);
}

/// A sine wave from 0 to 1 with period 1.
inline double wave(double phase)
{
    return 0.5 + 0.5 * std::sin(2 * Pi * phase);
}
