#pragma once

#include <vector>

struct Dab;

/// The vertex streams of one draw of dabs, shared by all canvases. They keep their memory from draw to draw, so that
/// adding a dab allocates nothing once they have grown.
///
/// A dab is its square's four corners, drawn as two triangles through `indices`: top left, bottom left and top right,
/// then top right, bottom left and bottom right. The brush shader tells the corners apart by their index, so a corner
/// carries only what it needs: a software renderer fetches and passes on every float of every vertex.
class DabBuffers
{
public:
    static constexpr int VerticesPerDab = 4;
    static constexpr int IndicesPerDab = 6;
    static constexpr int FloatsPerVertex = 4;

    static DabBuffers *instance();

    void clear();
    void append(const Dab &dab);
    int dabCount() const { return int(vertices.size() / (FloatsPerVertex * VerticesPerDab)); }
    /// The corners of the leaf pen's polygon in `positions`.
    int fanCount() const { return int(positions.size() / 3); }
    /// The triangles of the first `dabCount` dabs.
    const std::vector<unsigned> &indicesFor(int dabCount);

    /// For each corner: x, y, the dab's flow and half its size.
    std::vector<float> vertices;
    /// For each corner, the dab's offset into the grain.
    std::vector<float> texOffsets;
    /// x, y and 0 of each corner of a leaf pen's polygon.
    std::vector<float> positions;

private:
    std::vector<unsigned> m_indices;
};
