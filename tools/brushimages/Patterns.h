#pragma once

#include <vector>

using Pattern = double (*)(double x, double y);

// An image's number is its place in the list, counted from 1. Stored brushes and paintings refer to images by that
// number, so a list only ever grows at its end.

/// Brush tips: the coverage from 0 to 1, for x and y from -1 to 1. A tip that follows the stroke travels along x.
std::vector<Pattern> shapePatterns();

/// Surfaces: the height in any unit, repeating with period 1. High places take paint.
std::vector<Pattern> texturePatterns();
