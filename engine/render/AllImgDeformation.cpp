/*
 * Spreads sixteen control points over the picture's rectangle and bends a finer triangle mesh
 * after them. initTexCoords builds the resting grid and the texture coordinates, and must run
 * before updateMesh, which warps that grid and writes the vertex positions. Both walk the cells
 * and their corners in the same order; changing it in one alone would pair positions with the
 * wrong texture coordinates.
 */
#include "engine/render/AllImgDeformation.h"

#include "engine/protobuf/LayerAction.pb.h"

#include <algorithm>
#include <cmath>

namespace {

/// The mesh's cells are at most this many along the longer side of the picture...
constexpr float CellsAlongPicture = 40;
/// ... and at least this many canvas pixels wide.
constexpr float SmallestCell = 10;

} // namespace

void AllImgDeformation::initPoints(const DeformationParams &params)
{
    const float l = params.left(), t = params.top(), r = params.right(), b = params.bottom();
    const float thirdX = (r - l) / 3, thirdY = (b - t) / 3;
    const float x1 = l + thirdX, x2 = l + 2 * thirdX;
    const float y1 = t + thirdY, y2 = t + 2 * thirdY;
    // The border clockwise from the top left, then the four inner points.
    m_points = {{l, t},  {x1, t}, {x2, t}, {r, t},  {r, y1},  {r, y2},  {r, b},   {x2, b},
                {x1, b}, {l, b},  {l, y2}, {l, y1}, {x1, y1}, {x1, y2}, {x2, y1}, {x2, y2}};
    // The resting positions remain the warp's sources, so each update starts from the undeformed
    // picture and errors do not build up over a drag.
    m_initialPoints = m_points;
    m_handleKinds.assign(m_points.size(), Common);
    // Repeating point 0 closes the border; the inner points 12 to 15 stay off it.
    m_outline = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0};
}

int AllImgDeformation::initTexCoords(const DeformationParams &params)
{
    const float l = params.left(), t = params.top(), r = params.right(), b = params.bottom();
    // A longer side of 1000 gives cells of 25; one of 200 would give 5 and is raised to 10.
    m_cellSize = std::max(std::max(params.bmw(), params.bmh()) / CellsAlongPicture, SmallestCell);
    m_gridColumns = std::max(1, int(std::ceil((r - l) / m_cellSize)));
    m_gridRows = std::max(1, int(std::ceil((b - t) / m_cellSize)));

    m_gridPoints.clear();
    m_gridPoints.reserve(size_t(m_gridRows + 1) * size_t(m_gridColumns + 1));
    for (int i = 0; i <= m_gridRows; ++i) {
        // The last column and row are cut off at the edge: a width of 105 with cells of 25 makes 5
        // columns, the last only 5 wide.
        for (int j = 0; j <= m_gridColumns; ++j)
            m_gridPoints.push_back({std::min(r, l + m_cellSize * float(j)), std::min(b, t + m_cellSize * float(i))});
    }
    // Starts undeformed, so a first warp that fails still leaves a whole mesh to draw.
    m_warpedGrid = m_gridPoints;

    m_meshTexCoords.clear();
    m_meshTexCoords.reserve(size_t(12) * size_t(m_gridRows) * size_t(m_gridColumns));
    const int stride = m_gridColumns + 1;
    for (int i = 1; i <= m_gridRows; ++i) {
        for (int j = 0; j < m_gridColumns; ++j) {
            // Two triangles share the cell's diagonal. With 3 columns the stride is 4, and the
            // first cell uses vertices 0, 4, 1 and 1, 4, 5.
            for (const int vertex : {(i - 1) * stride + j, i * stride + j, (i - 1) * stride + j + 1,
                                     (i - 1) * stride + j + 1, i * stride + j, i * stride + j + 1}) {
                const DeformPoint &point = m_gridPoints[size_t(vertex)];
                const QPointF texCoord = texCoordOf(point.x, point.y);
                m_meshTexCoords.insert(m_meshTexCoords.end(), {float(texCoord.x()), float(texCoord.y())});
            }
        }
    }
    // Bytes of vertex positions: 6 vertices of 3 four-byte floats per cell, as many as updateMesh
    // writes.
    return 72 * m_gridColumns * m_gridRows;
}

void AllImgDeformation::updateMesh()
{
    // A point the warp cannot place (sources on one line, distances beyond what the weights hold) leaves the whole
    // mesh as it was, rather than tearing it.
    std::vector<DeformPoint> &warped = m_nextGrid;
    warped.resize(m_gridPoints.size());
    bool placed = true;
    for (size_t i = 0; i < m_gridPoints.size() && placed; ++i) {
        const std::optional<DeformPoint> point = m_mls.deform(m_gridPoints[i], m_initialPoints, m_points, 1.0f);
        placed = point.has_value();
        if (placed)
            warped[i] = *point;
    }
    // The old grid becomes the buffer for the next update. After a failure the half-filled buffer
    // is simply overwritten next time.
    if (placed)
        m_warpedGrid.swap(warped);

    const int stride = m_gridColumns + 1;
    size_t index = 0;
    for (int i = 1; i <= m_gridRows; ++i) {
        for (int j = 0; j < m_gridColumns; ++j) {
            for (const int vertex : {(i - 1) * stride + j, i * stride + j, (i - 1) * stride + j + 1,
                                     (i - 1) * stride + j + 1, i * stride + j, i * stride + j + 1}) {
                const DeformPoint &point = m_warpedGrid[size_t(vertex)];
                m_meshPositions[index++] = float(point.x);
                m_meshPositions[index++] = float(point.y);
                m_meshPositions[index++] = 0;
            }
        }
    }
}

void AllImgDeformation::dragHandle(float, float, float dx, float dy)
{
    // Only the movement counts, not the pointer's position; m_selectedIndex must name one of the
    // sixteen points.
    moveOnScreen(m_points[size_t(m_selectedIndex)], dx, dy);
}

void AllImgDeformation::drawOutline()
{
    // glDrawArrays takes vertices in sequence, so the bound data must already follow the order of
    // m_outline.
    glDrawArrays(GL_LINE_STRIP, 0, GLsizei(m_outline.size()));
}

void AllImgDeformation::mirrorPoints(bool horizontal)
{
    // Each pair holds two points that mirror each other on the lattice, and each of the sixteen
    // indices occurs once per table. Both tables need the same length for the conditional below to
    // yield an array the loop can walk.
    static constexpr int Horizontal[][2] = {{0, 3}, {1, 2}, {11, 4}, {12, 14}, {10, 5}, {13, 15}, {9, 6}, {8, 7}};
    static constexpr int Vertical[][2] = {{0, 9}, {11, 10}, {1, 8}, {12, 13}, {2, 7}, {14, 15}, {3, 6}, {4, 5}};
    for (const auto &pair : horizontal ? Horizontal : Vertical)
        exchange(pair[0], pair[1]);
}

PixelRect AllImgDeformation::currentBounds() const
{
    // Measured on the warped mesh rather than the control points, since the picture's edge need
    // not pass through them.
    return boundsOf(m_warpedGrid);
}

PixelRect AllImgDeformation::initialBounds() const
{
    return boundsOf(m_gridPoints);
}
