#pragma once

#include <array>

/// Two triangles of x, y, z: top left, bottom left, top right, top right, bottom left, bottom right.
using Quad = std::array<float, 18>;
/// u, v for each vertex of a Quad.
using TexCoords = std::array<float, 12>;
