#pragma once

#include "engine/render/AffineDeformation.h"
#include "engine/render/ImgDeformation.h"

/// Sixteen control points on a 4 x 4 lattice warp the image through a fine mesh, by the moving-least-squares warp.
class AllImgDeformation : public ImgDeformation
{
public:
    using ImgDeformation::ImgDeformation;

    PixelRect currentBounds() const override;
    PixelRect initialBounds() const override;

    int gridRows() const { return m_gridRows; }
    int gridColumns() const { return m_gridColumns; }
    float cellSize() const { return m_cellSize; }
    /// The mesh's grid as it started, row by row, and where the warp has put it.
    const std::vector<DeformPoint> &gridPoints() const { return m_gridPoints; }
    const std::vector<DeformPoint> &warpedGrid() const { return m_warpedGrid; }

    /// Moves every point of the mesh's grid after the control points.
    void updateMesh() override;

protected:
    void initPoints(const DeformationParams &params) override;
    int initTexCoords(const DeformationParams &params) override;
    void dragHandle(float x, float y, float dx, float dy) override;
    void drawOutline() override;
    void mirrorPoints(bool horizontal) override;

private:
    AffineDeformation m_mls;
    std::vector<DeformPoint> m_gridPoints;
    std::vector<DeformPoint> m_warpedGrid;
    /// Where the next update builds the grid, kept to save an allocation for every frame.
    std::vector<DeformPoint> m_nextGrid;
    int m_gridRows = 0;
    int m_gridColumns = 0;
    float m_cellSize = 0;
};
