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
    for (const int corner : {0, 1, 2, 2, 1, 3})
        positions.insert(positions.end(), {float(dab.corners[corner].x()), float(dab.corners[corner].y()), dab.flow});
    texCoords.insert(texCoords.end(), {0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1});
    halfSizes.insert(halfSizes.end(), VerticesPerDab, float(dab.size * 0.5));
    texOffsets.insert(texOffsets.end(), VerticesPerDab, dab.textureOffset);
}
