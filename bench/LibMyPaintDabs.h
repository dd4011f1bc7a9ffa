#pragma once

#include <vector>

/// One dab as libmypaint takes it.
struct ForeignDab
{
    float x;
    float y;
    float radius;
    float opacity;
};

/// Whether the benchmark was built with libmypaint.
bool hasLibMyPaint();

/// Whether libmypaint renders its tiles on several threads, tried on a few dabs.
bool libMyPaintRunsInParallel();

/// The median seconds that libmypaint takes to draw `dabs` in black, of the given hardness, onto a `side` x `side`
/// surface, up to the end of its atomic section, on `threads` threads: on one, its own fixed tiled surface; on more,
/// a surface that takes tile requests from several threads at once, after which the threads that rendered tiles are
/// printed.
double libMyPaintSeconds(const std::vector<ForeignDab> &dabs, float hardness, int side, int threads, int runs);

/// The number of threads that "all cores" stands for.
int allCores();
