#pragma once

#include "engine/render/PixelRect.h"

#include <array>
#include <vector>

/// The paint bucket: fills the 4-connected pixels that resemble the seed and blends a one-pixel edge around them.
///
/// Pixel values are the four bytes of a PixelBuffer read as one word: premultiplied, alpha in the top byte. Positions
/// and clip limits count rows as the buffers hold them, from the bottom. One object serves one fill.
class FloodFill
{
public:
    /// The upper clip limits are exclusive. `version` is the recorded PaintPotAction's and selects the edge rule.
    FloodFill(quint32 seedPixel, quint32 fillColor, int width, int height, int clipLeft, int clipBottom, int clipRight,
              int clipTop, int version);

    /// The pixel value at a position of a buffer `width` pixels wide; 0 outside the buffer.
    static quint32 pixelAt(const PixelBuffer &pixels, int width, int x, int y);

    /// The difference allowed in each of the four channels.
    void setTolerance(int tolerance);

    /// Tests the pixels of `sample` and paints those of `dest`, which may be the same object.
    /// Returns what changed, with a margin and in top-down rows. Nothing happens, and the result is empty, when the
    /// seed lies outside the clip or a buffer does not have the size given at construction.
    PixelRect fill(const PixelBuffer &sample, PixelBuffer &dest, int seedX, int seedY, bool sampleForAll);

private:
    /// Filled pixels of one row, both ends inclusive, whose neighbouring rows have not been looked at yet.
    struct Segment
    {
        int left;
        int right;
        int y;
    };

    bool matches(quint32 pixel) const;
    int runEnd(qint64 row, int x, int step, int limit);
    int fillRun(int x, int y);
    void expandInto(const Segment &segment, int y);
    void paintEdge(qint64 index);
    PixelRect changedRect() const;

    quint32 m_seedPixel;
    std::array<int, 4> m_seed;
    quint32 m_fillColor;
    int m_tolerance = 0;
    int m_width;
    int m_height;
    int m_version;
    PixelRect m_clip; ///< in buffer rows: `top` is the lowest row

    const quint32 *m_sample = nullptr;
    quint32 *m_dest = nullptr;
    bool m_sampleForAll = false;
    std::vector<quint8> m_visited;
    std::vector<Segment> m_segments;
    PixelRect m_filled; ///< in buffer rows
};
