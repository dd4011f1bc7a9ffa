#pragma once

#include "engine/render/PixelRect.h"

#include <vector>

/// Which squares of a canvas a stroke has painted into, so that committing it touches those alone rather than all of
/// its bounds: a long curved stroke paints a thin band across a wide rectangle. Marking allocates nothing.
class PaintedCells
{
public:
    static constexpr int CellSide = 64;

    /// Forgets every mark and covers a canvas of this size.
    void reset(int width, int height);
    /// Marks every cell that the rectangle touches; the part outside the canvas is ignored.
    void add(const PixelRect &rect);
    bool isEmpty() const { return m_marked == 0; }

    /// The marked cells cut to `within`, as few rectangles as rows of cells allow.
    std::vector<PixelRect> rectsWithin(const PixelRect &within) const;

private:
    int m_width = 0;
    int m_height = 0;
    int m_columns = 0;
    int m_rows = 0;
    int m_marked = 0;
    std::vector<unsigned char> m_cells;
};
