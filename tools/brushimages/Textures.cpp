#include "tools/brushimages/Noise.h"
#include "tools/brushimages/Patterns.h"

namespace {

double clouds(double x, double y, int cells, int octaves, int seed, double gain = 0.5)
{
    return fractal(x, y, cells, cells, octaves, seed, gain);
}

/// A mosaic whose straight edges are bent by up to about `bend` cell widths.
Cell bentCellAt(double x, double y, int cells, double bend, int seed)
{
    return cellAt(x + bend / cells * clouds(x, y, cells, 2, seed),
                  y + bend / cells * clouds(x, y, cells, 2, seed + 100), cells, seed);
}

double marble(double x, double y)
{
    return std::pow(wave(2 * x + y + 0.8 * clouds(x, y, 3, 6, 1)), 0.35);
}

double veinedMarble(double x, double y)
{
    const double veins = std::min(std::abs(clouds(x, y, 3, 6, 2)), 0.03 + std::abs(clouds(x, y, 5, 5, 3)));
    return std::pow(std::min(veins, 0.4), 0.5);
}

double ocean(double x, double y)
{
    const double swell = noise(x, y, 4, 6, 4);
    return -std::abs(fractal(x, y + 0.03 * swell, 5, 16, 4, 5, 0.45)) + 0.2 * swell;
}

double goldLeaf(double x, double y)
{
    const Cell flake = bentCellAt(x, y, 9, 0.15, 6);
    const Cell crease = cellAt(x, y, 26, 7);
    return 0.6 * flake.tone + 0.4 * crease.tone - 0.5 * ramp(0.02, 0, flake.edgeDistance) + crease.edgeDistance;
}

double brushedMetal(double x, double y)
{
    return fractal(x, y, 3, 96, 3, 8, 0.9) + 0.4 * noise(x, y, 1, 5, 9);
}

double deadWood(double x, double y)
{
    const double across = x + 0.015 * clouds(x, y, 4, 2, 10);
    return fractal(across, y, 48, 3, 3, 11, 0.7) - 1.5 * ramp(0.08, 0, std::abs(fractal(across, y, 9, 1, 3, 12)));
}

double linen(double x, double y)
{
    constexpr int Threads = 64;
    const double u = Threads * x + 0.3 * noise(x, y, 16, 8, 13);
    const double v = Threads * y + 0.3 * noise(x, y, 8, 16, 14);
    // Each thread rises over one crossing and dips under the next.
    const double over = std::sin(Pi * u) * std::sin(Pi * v);
    const double warp = std::abs(std::sin(Pi * u)) * (0.7 + 0.3 * over + 0.3 * noise(x, y, Threads, 6, 15));
    const double weft = std::abs(std::sin(Pi * v)) * (0.7 - 0.3 * over + 0.3 * noise(x, y, 6, Threads, 16));
    return std::max(warp, weft) + 0.12 * clouds(x, y, 128, 1, 17);
}

double coal(double x, double y)
{
    const Cell lump = bentCellAt(x, y, 40, 0.4, 18);
    return 0.7 * lump.tone + lump.edgeDistance + 0.5 * clouds(x, y, 64, 3, 19, 0.8);
}

double ink(double x, double y)
{
    return clouds(x + 0.1 * clouds(x, y, 3, 3, 20), y + 0.1 * clouds(x, y, 3, 3, 21), 4, 6, 22, 0.6);
}

double woodGrain(double x, double y)
{
    const double rings = fraction(14 * x + 2.2 * fractal(x, y, 3, 1, 3, 23, 0.35));
    return ramp(0, 0.15, rings) * (1 - 0.8 * rings) + 0.25 * fractal(x, y, 128, 8, 2, 24);
}

double leather(double x, double y)
{
    return ramp(0, 0.22, bentCellAt(x, y, 36, 0.3, 25).edgeDistance) + 0.2 * clouds(x, y, 32, 3, 26);
}

double sandPaper(double x, double y)
{
    return clouds(x, y, 130, 2, 27, 0.9) + 0.3 * clouds(x, y, 47, 1, 28);
}

/// Lit from one side, like rough paper under a lamp.
double plaster(double x, double y)
{
    constexpr double Step = 0.004;
    return clouds(x, y, 24, 4, 29, 0.55) - clouds(x + Step, y + Step, 24, 4, 29, 0.55);
}

double bark(double x, double y)
{
    return std::sqrt(std::abs(fractal(x, y, 14, 3, 4, 30))) + 0.15 * fractal(x, y, 48, 24, 3, 31);
}

double gravel(double x, double y)
{
    const Cell stone = bentCellAt(x, y, 16, 0.2, 32);
    return ramp(0.02, 0.16, stone.edgeDistance) * (0.9 + 0.5 * stone.tone - 0.6 * stone.centreDistance)
           + 0.08 * clouds(x, y, 96, 2, 33);
}

double stains(double x, double y)
{
    const double wet = clouds(x, y, 5, 6, 34, 0.55);
    return ramp(0.1, 0.14, wet) * (0.4 * ramp(0.14, 0.5, wet) - 0.8) + 0.2 * clouds(x, y, 12, 5, 35, 0.7);
}

double rust(double x, double y)
{
    const double patches = ramp(-0.3, 0.4, clouds(x, y, 5, 6, 36, 0.7));
    return -patches * (1 + 0.7 * clouds(x, y, 80, 2, 37, 0.8));
}

double pigment(double x, double y)
{
    return clouds(x, y, 6, 4, 38, 0.6) + 0.55 * clouds(x, y, 72, 2, 39, 0.7);
}

/// Patches of parallel bristle marks, each patch in one of four directions.
double oilPaint(double x, double y)
{
    const Cell patch = bentCellAt(x, y, 6, 0.35, 40);
    const double directions[][2] = {{x, y}, {y, x}, {x, x + y}, {x, x - y}};
    const double *const along = directions[int(patch.tone * 64) % 4];
    const double marks = fractal(along[0], along[1] + 0.02 * noise(x, y, 5, 5, 41), 5, 44, 3, 42, 0.6);
    return marks + 0.7 * patch.tone + 0.4 * ramp(0.05, 0, patch.edgeDistance);
}

double bricks(double x, double y)
{
    constexpr int Columns = 4;
    constexpr int Rows = 12;
    const double v = Rows * fraction(y + 0.04);
    const double u = Columns * fraction(x + 0.06 + 0.5 * (int(v) % 2) / Columns);
    const double toJoint = std::min(std::abs(u - std::round(u)) / Columns, std::abs(v - std::round(v)) / Rows);
    const double face = ramp(0.003, 0.008, toJoint + 0.002 * clouds(x, y, 40, 2, 43));
    return face * (0.7 + 0.3 * randomAt(int(u), int(v), 44)) + 0.12 * clouds(x, y, 32, 4, 45, 0.8);
}

} // namespace

std::vector<Pattern> texturePatterns()
{
    return {
        marble,   veinedMarble, ocean,   goldLeaf, brushedMetal, // 1 to 5
        deadWood, linen,        coal,    ink,      woodGrain, // 6 to 10
        leather,  sandPaper,    plaster, bark,     gravel, // 11 to 15
        stains,   rust,         pigment, oilPaint, bricks, // 16 to 20
    };
}
