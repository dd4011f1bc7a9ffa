/*
 * Gathers dabs into flat float streams for one draw and supplies the matching triangle indices.
 * clear() empties the streams but not the indices, which depend on a dab's number alone.
 */
#include "engine/render/DabBuffers.h"

#include "engine/render/DabPlacer.h"

DabBuffers *DabBuffers::instance()
{
    static DabBuffers buffers;
    return &buffers;
}

void DabBuffers::clear()
{
    vertices.clear();
    texOffsets.clear();
    positions.clear();
}

void DabBuffers::append(const Dab &dab)
{
    const float flow = dab.flow;
    const float halfSize = float(dab.size * 0.5);
    for (const QPointF &corner : dab.corners)
        vertices.insert(vertices.end(), {float(corner.x()), float(corner.y()), flow, halfSize});
    texOffsets.insert(texOffsets.end(), {dab.textureOffset, dab.textureOffset, dab.textureOffset, dab.textureOffset});
}

// The list only grows and may cover more dabs than asked for, so its size is no draw count. Dab 1
// starts at vertex 4 and gets 4, 5, 6, 6, 5, 7.
const std::vector<unsigned> &DabBuffers::indicesFor(int dabCount)
{
    for (unsigned dab = unsigned(m_indices.size() / IndicesPerDab); dab < unsigned(dabCount); ++dab) {
        const unsigned first = dab * VerticesPerDab;
        m_indices.insert(m_indices.end(), {first, first + 1, first + 2, first + 2, first + 1, first + 3});
    }
    return m_indices;
}
