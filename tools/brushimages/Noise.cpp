/*
 * Builds repeatable patterns from an integer hash of lattice coordinates and a seed, keeping no
 * state between calls. noise() blends random slopes from the four surrounding lattice points,
 * fractal() sums shifted octaves of it, and cellAt() measures distances to scattered points.
 * Lattice indices pass through wrap(), which makes the patterns tile.
 */
#include "tools/brushimages/Noise.h"

#include <cstdint>

namespace {

std::uint32_t hash(int x, int y, int seed)
{
    // Unsigned arithmetic wraps on overflow, so negative coordinates hash the same way everywhere.
    std::uint32_t h =
        std::uint32_t(x) * 0x9E3779B1u + std::uint32_t(y) * 0x85EBCA77u + std::uint32_t(seed) * 0xC2B2AE3Du;
    h = (h ^ (h >> 16)) * 0x7FEB352Du;
    h = (h ^ (h >> 15)) * 0x846CA68Bu;
    return h ^ (h >> 16);
}

int wrap(int index, int count)
{
    // The remainder takes the sign of the index: wrap(-1, 4) gets -1 and returns 3. A count of 0
    // would divide by zero.
    const int rest = index % count;
    return rest < 0 ? rest + count : rest;
}

double fade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

/// The height at (dx, dy) of the random slope through a lattice point.
double slope(std::uint32_t bits, double dx, double dy)
{
    return ((bits & 0xFFFF) / 32767.5 - 1) * dx + ((bits >> 16) / 32767.5 - 1) * dy;
}

} // namespace

double randomAt(int x, int y, int seed)
{
    // The divisor is 2 to the 32nd, so 1 itself is never returned.
    return hash(x, y, seed) / 4294967296.0;
}

double noise(double x, double y, int columns, int rows, int seed)
{
    const double u = fraction(x) * columns;
    const double v = fraction(y) * rows;
    const double dx = u - int(u);
    const double dy = v - int(v);
    const int left = wrap(int(u), columns);
    const int right = wrap(left + 1, columns);
    const auto along = [&](int row, double down) {
        return mix(slope(hash(left, row, seed), dx, down), slope(hash(right, row, seed), dx - 1, down), fade(dx));
    };
    return 2 * mix(along(wrap(int(v), rows), dy), along(wrap(int(v) + 1, rows), dy - 1), fade(dy));
}

double fractal(double x, double y, int columns, int rows, int octaves, int seed, double gain)
{
    double sum = 0;
    double strength = 1;
    for (int octave = 0; octave < octaves; ++octave, strength *= gain) {
        // Noise is 0 at every lattice point; shifting the octaves against each other hides that grid.
        const double shift = 0.137 * (octave + seed);
        sum += strength * noise(x + shift, y + 1.71 * shift, columns << octave, rows << octave, seed * 16 + octave);
    }
    return sum;
}

Cell cellAt(double x, double y, int cells, int seed)
{
    const double u = fraction(x) * cells;
    const double v = fraction(y) * cells;
    double nearest = 9;
    double second = 9;
    double tone = 0;
    for (int row = int(v) - 1; row <= int(v) + 1; ++row) {
        for (int column = int(u) - 1; column <= int(u) + 1; ++column) {
            const std::uint32_t bits = hash(wrap(column, cells), wrap(row, cells), seed);
            const double dx = column + 0.1 + 0.8 * (bits & 0x3FF) / 1023 - u;
            const double dy = row + 0.1 + 0.8 * (bits >> 10 & 0x3FF) / 1023 - v;
            const double squared = dx * dx + dy * dy;
            // Must run before nearest changes. With nearest 0.5, second 0.9 and squared 0.3,
            // second becomes 0.5 and nearest then 0.3.
            second = std::min(second, std::max(nearest, squared));
            if (squared < nearest) {
                nearest = squared;
                tone = (bits >> 20) / 4095.0;
            }
        }
    }
    return {std::sqrt(nearest), (std::sqrt(second) - std::sqrt(nearest)) / 2, tone};
}
