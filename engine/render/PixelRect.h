#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <vector>

/// RGBA pixels, four bytes each, premultiplied, in GL row order (bottom row first). Empty stands for "no pixels".
using PixelBuffer = QByteArray;

/// A rectangle of whole canvas pixels: origin at the top left, y downwards, right and bottom exclusive.
struct PixelRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static constexpr PixelRect ofSize(int width, int height) { return {0, 0, width, height}; }

    /// Edges cut towards zero. Any value will do, even from a damaged record: the size never overflows.
    static constexpr PixelRect truncated(double left, double top, double right, double bottom)
    {
        constexpr double limit = 1 << 29;
        const auto edge = [](double value) { return int(value > -limit ? std::min(value, +limit) : -limit); };
        return {edge(left), edge(top), edge(right), edge(bottom)};
    }

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }

    /// The size of the rectangle's pixels in a PixelBuffer.
    constexpr qint64 byteCount() const { return isEmpty() ? 0 : qint64(width()) * height() * 4; }

    constexpr bool contains(const PixelRect &other) const
    {
        return left <= other.left && top <= other.top && other.right <= right && other.bottom <= bottom;
    }

    /// The bounds of both rectangles; an empty one adds nothing.
    constexpr PixelRect united(const PixelRect &other) const
    {
        if (other.isEmpty())
            return *this;
        if (isEmpty())
            return other;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }

    /// The pixels in both rectangles; all zero when there are none.
    constexpr PixelRect intersected(const PixelRect &other) const
    {
        const PixelRect common{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                               std::min(bottom, other.bottom)};
        return common.isEmpty() ? PixelRect{} : common;
    }

    constexpr bool intersects(const PixelRect &other) const { return !intersected(other).isEmpty(); }

    constexpr bool operator==(const PixelRect &other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
    constexpr bool operator!=(const PixelRect &other) const { return !(*this == other); }
};

/// Adds a run of one row to rectangles laid row by row from the top: a run right under one of the same span lengthens
/// that one, so that a block of whole rows comes out as one rectangle.
inline void addRowRun(std::vector<PixelRect> &rects, const PixelRect &run)
{
    const auto above = std::find_if(rects.rbegin(), rects.rend(), [&](const PixelRect &rect) {
        return rect.bottom == run.top && rect.left == run.left && rect.right == run.right;
    });
    if (above != rects.rend())
        above->bottom = run.bottom;
    else
        rects.push_back(run);
}
