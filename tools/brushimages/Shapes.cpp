#include "tools/brushimages/Noise.h"
#include "tools/brushimages/Patterns.h"

namespace {

/// 1 where the signed distance from an outline is negative, with an edge about two pixels wide.
double inside(double distance)
{
    return ramp(0.012, -0.012, distance);
}

double grain(double x, double y, int cells, int octaves, int seed)
{
    return fractal(x / 2, y / 2, cells, cells, octaves, seed);
}

/// Dots strewn over an ellipse, thinning out towards its rim.
struct Dots
{
    int count;
    double reachX;
    double reachY;
    double smallest;
    double largest;
    double faintest;
    int seed;
};

template <const Dots &dots>
double strewn(double x, double y)
{
    struct Dot
    {
        double x, y, radius, strength;
    };
    static const std::vector<Dot> all = [] {
        std::vector<Dot> made;
        for (int i = 0; i < dots.count; ++i) {
            // Steps of the golden angle leave neither clumps nor holes.
            const double angle = 2.39996 * i + 1.5 * randomAt(i, 0, dots.seed);
            const double distance = std::pow((i + randomAt(i, 1, dots.seed)) / dots.count, 0.6);
            made.push_back({dots.reachX * distance * std::cos(angle), dots.reachY * distance * std::sin(angle),
                            mix(dots.smallest, dots.largest, std::pow(randomAt(i, 2, dots.seed), 3)),
                            mix(dots.faintest, 1, randomAt(i, 3, dots.seed))});
        }
        return made;
    }();

    double coverage = 0;
    for (const Dot &dot : all) {
        if (std::abs(x - dot.x) < 2 * dot.radius && std::abs(y - dot.y) < 2 * dot.radius)
            coverage = std::max(coverage, dot.strength * inside(std::hypot(x - dot.x, y - dot.y) - dot.radius));
    }
    return coverage;
}

constexpr Dots RoundBristles{70, 0.85, 0.85, 0.035, 0.09, 0.25, 5};
constexpr Dots FlatBristles{90, 0.22, 0.88, 0.03, 0.075, 0.3, 6};
constexpr Dots Spray{260, 0.94, 0.94, 0.012, 0.028, 0.5, 9};
constexpr Dots Splatter{16, 0.76, 0.76, 0.025, 0.2, 1, 10};

double hardRound(double x, double y)
{
    return inside(std::hypot(x, y) - 0.96);
}

double softRound(double x, double y)
{
    return std::pow(ramp(0.98, 0, std::hypot(x, y)), 1.5);
}

double chalk(double x, double y)
{
    return ramp(0.9, 0.74, std::hypot(x, y) + 0.13 * grain(x, y, 5, 4, 1)) * ramp(-0.8, 0.2, grain(x, y, 14, 3, 2));
}

double charcoal(double x, double y)
{
    const double block = std::max(std::abs(x) * 1.5, std::abs(y)) + 0.11 * grain(x, y, 6, 4, 3);
    return ramp(0.88, 0.68, block) * ramp(-0.7, 0.5, fractal(x / 2, y / 2, 6, 18, 3, 4));
}

double inkBlot(double x, double y)
{
    return ramp(0.88, 0.8, std::hypot(x, y) + 0.09 * grain(x, y, 5, 4, 7));
}

/// Pigment gathers at the rim of a drying drop.
double waterBlot(double x, double y)
{
    const double distance = std::hypot(x, y) + 0.13 * grain(x, y, 3, 5, 8);
    return inside(distance - 0.82) * (0.5 + 0.2 * grain(x, y, 3, 4, 9) + 0.45 * ramp(0.6, 0.82, distance));
}

double sponge(double x, double y)
{
    const Cell pore = cellAt(x / 2 + 0.02 * grain(x, y, 12, 2, 10), y / 2 + 0.02 * grain(x, y, 12, 2, 11), 12, 11);
    const double rim = ramp(0.9, 0.6, std::hypot(x, y) + 0.15 * grain(x, y, 4, 3, 12));
    return rim * ramp(0.3, 0.5, pore.centreDistance - 0.2 * (pore.tone - 0.5));
}

double cloud(double x, double y)
{
    const double distance = std::hypot(x, y);
    return ramp(0.98, 0.75, distance) * ramp(0.85, 0.1, distance + 0.35 * grain(x, y, 4, 5, 13));
}

double willowLeaf(double x, double y)
{
    const double across = std::abs(y - 0.14 * (x * x - 0.5));
    const double halfWidth = 0.25 * (0.92 - x * x) * (1 - 0.35 * x);
    return inside(across - halfWidth) * (1 - 0.55 * ramp(0.025, 0.005, across) * ramp(0.8, 0, x));
}

double grassTuft(double x, double y)
{
    double coverage = 0;
    for (int blade = -2; blade <= 2; ++blade) {
        const double up = (0.95 - y) / mix(1.1, 1.9, randomAt(blade, 0, 14));
        if (up < 0 || up > 1)
            continue;
        const double spine = 0.07 * blade + (0.3 * blade + 0.3 * randomAt(blade, 1, 14) - 0.15) * up * up;
        coverage = std::max(coverage, ramp(0, 0.15, up) * inside(std::abs(x - spine) - 0.07 * (1 - up) + 0.01));
    }
    return coverage;
}

/// The angle to the nearest of `count` evenly spread rays, the first of which points up.
double angleToRay(double x, double y, int count)
{
    return std::abs(std::remainder(std::atan2(x, -y), 2 * Pi / count));
}

double star(double x, double y)
{
    return inside(std::hypot(x, y) * std::sin(angleToRay(x, y, 5) + 0.4) - 0.95 * std::sin(0.4));
}

double sparkle(double x, double y)
{
    const double rays = ramp(1, 0.72, std::sqrt(std::abs(x)) + std::sqrt(std::abs(y)));
    return std::max(rays, 0.45 * ramp(0.5, 0, std::hypot(x, y)));
}

double blossom(double x, double y)
{
    const double distance = std::hypot(x, y);
    const double angle = angleToRay(x, y, 5);
    const double petal = std::hypot(distance * std::cos(angle) - 0.56, 1.2 * distance * std::sin(angle)) - 0.39;
    return std::max(inside(petal) * mix(0.45, 1, ramp(0.2, 0.85, distance)), inside(distance - 0.12));
}

double chisel(double x, double y)
{
    return inside(std::hypot(std::max(std::abs(x) - 0.16, 0.0), std::max(std::abs(y) - 0.82, 0.0)) - 0.12);
}

double ring(double x, double y)
{
    return inside(std::abs(std::hypot(x, y) - 0.88) - 0.07);
}

double rake(double x, double y)
{
    constexpr double Gap = 0.28;
    const int tooth = std::clamp(int(std::lround(y / Gap)), -3, 3);
    const double offset = y - tooth * Gap + 0.1 * (randomAt(tooth, 0, 20) - 0.5);
    return inside(std::hypot(0.4 * x, offset) - mix(0.03, 0.06, randomAt(tooth, 1, 20)));
}

} // namespace

std::vector<Pattern> shapePatterns()
{
    return {
        hardRound,
        softRound,
        chalk,
        charcoal,
        strewn<RoundBristles>, // 1 to 5
        strewn<FlatBristles>,
        inkBlot,
        waterBlot,
        strewn<Spray>,
        strewn<Splatter>, // 6 to 10
        sponge,
        cloud,
        willowLeaf,
        grassTuft,
        star, // 11 to 15
        sparkle,
        blossom,
        chisel,
        ring,
        rake, // 16 to 20
    };
}
