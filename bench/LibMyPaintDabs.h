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

/// Whether libmypaint processes its tiles on several threads.
bool libMyPaintRunsInParallel();

/// The median seconds that libmypaint takes to draw `dabs` in black, of the given hardness, onto a fresh
/// `side` x `side` fixed tiled surface, up to the end of its atomic section, on `threads` threads.
double libMyPaintSeconds(const std::vector<ForeignDab> &dabs, float hardness, int side, int threads, int runs);

/// The number of threads that "all cores" stands for.
int allCores();
