#pragma once

#include <vector>

struct Dab;

/// The vertex streams of one draw of dabs, shared by all canvases. They keep their memory from draw to draw, so that
/// adding a dab allocates nothing once they have grown.
///
/// A dab is its square's four corners, drawn as two triangles through `indices`: top left, bottom left and top right,
/// then top right, bottom left and bottom right.
class DabBuffers
{
public:
    static constexpr int VerticesPerDab = 4;
    static constexpr int IndicesPerDab = 6;

    static DabBuffers *instance();

    void clear();
    void append(const Dab &dab);
    int vertexCount() const { return int(positions.size() / 3); }
    int dabCount() const { return vertexCount() / VerticesPerDab; }
    /// The triangles of the first `dabCount` dabs.
    const std::vector<unsigned> &indicesFor(int dabCount);

    /// x, y and the dab's flow; also holds the corners of a leaf pen's polygon.
    std::vector<float> positions;
    std::vector<float> texCoords;
    std::vector<float> halfSizes;
    std::vector<float> texOffsets;

private:
    std::vector<unsigned> m_indices;
};
