#include "engine/render/DabBuffers.h"

#include "engine/render/DabPlacer.h"

DabBuffers *DabBuffers::instance()
{
    static DabBuffers buffers;
    return &buffers;
}

void DabBuffers::clear()
{
    positions.clear();
    texCoords.clear();
    halfSizes.clear();
    texOffsets.clear();
}

void DabBuffers::append(const Dab &dab)
{
    const float flow = dab.flow;
    const auto &corners = dab.corners;
    positions.insert(positions.end(), {float(corners[0].x()), float(corners[0].y()), flow, float(corners[1].x()),
                                       float(corners[1].y()), flow, float(corners[2].x()), float(corners[2].y()), flow,
                                       float(corners[3].x()), float(corners[3].y()), flow});
    texCoords.insert(texCoords.end(), {0, 0, 0, 1, 1, 0, 1, 1});
    const float halfSize = float(dab.size * 0.5);
    halfSizes.insert(halfSizes.end(), {halfSize, halfSize, halfSize, halfSize});
    texOffsets.insert(texOffsets.end(), {dab.textureOffset, dab.textureOffset, dab.textureOffset, dab.textureOffset});
}

const std::vector<unsigned> &DabBuffers::indicesFor(int dabCount)
{
    for (unsigned dab = unsigned(m_indices.size() / IndicesPerDab); dab < unsigned(dabCount); ++dab) {
        const unsigned first = dab * VerticesPerDab;
        m_indices.insert(m_indices.end(), {first, first + 1, first + 2, first + 2, first + 1, first + 3});
    }
    return m_indices;
}
