#pragma once

#include <vector>

struct Dab;

/// The vertex streams of one draw of dabs, shared by all canvases. They keep their memory from draw to draw.
class DabBuffers
{
public:
    static constexpr int VerticesPerDab = 6;

    static DabBuffers *instance();

    void clear();
    void append(const Dab &dab);
    int vertexCount() const { return int(positions.size() / 3); }

    /// x, y and the dab's flow; also holds the corners of a leaf pen's polygon.
    std::vector<float> positions;
    std::vector<float> texCoords;
    std::vector<float> halfSizes;
    std::vector<float> texOffsets;
};
