/*
 * Keeps one byte per square cell of the canvas, row by row, and turns marked cells back into
 * rectangles. reset must size the grid first; until then add finds an empty canvas and marks
 * nothing.
 */
#include "engine/render/PaintedCells.h"

#include <algorithm>

void PaintedCells::reset(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    // Rounds up so a partial cell at the edge counts: width 130 gives 3 columns.
    m_columns = (m_width + CellSide - 1) / CellSide;
    m_rows = (m_height + CellSide - 1) / CellSide;
    m_marked = 0;
    m_cells.assign(size_t(m_columns) * m_rows, 0);
}

void PaintedCells::add(const PixelRect &rect)
{
    const PixelRect inside = rect.intersected(PixelRect::ofSize(m_width, m_height));
    if (inside.isEmpty())
        return;
    // Right and bottom are exclusive, hence the -1: a rectangle ending at 64 stays in cell 0.
    for (int row = inside.top / CellSide; row <= (inside.bottom - 1) / CellSide; ++row) {
        for (int column = inside.left / CellSide; column <= (inside.right - 1) / CellSide; ++column) {
            unsigned char &cell = m_cells[size_t(row) * m_columns + column];
            // Counts a cell only on its first marking.
            m_marked += cell == 0;
            cell = 1;
        }
    }
}

std::vector<PixelRect> PaintedCells::rectsWithin(const PixelRect &within) const
{
    std::vector<PixelRect> rects;
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns;) {
            if (!m_cells[size_t(row) * m_columns + column]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < m_columns && m_cells[size_t(row) * m_columns + column])
                ++column;
            const PixelRect run =
                PixelRect{first * CellSide, row * CellSide, column * CellSide, (row + 1) * CellSide}.intersected(
                    within);
            // Every rectangle costs a copy of its own.
            if (!run.isEmpty())
                addRowRun(rects, run);
        }
    }
    return rects;
}
