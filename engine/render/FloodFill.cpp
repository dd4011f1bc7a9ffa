#include "engine/render/FloodFill.h"

#include <cstdlib>
#include <cstring>

namespace {

/// From this version on the edge is mixed from the sampled pixels instead of the painted ones.
constexpr int SampledEdgeVersion = 2;
/// From this version on a fill that samples all layers has a solid edge, which closes the gap under the line art.
constexpr int SolidEdgeVersion = 3;

constexpr int channel(quint32 pixel, int index)
{
    return int(pixel >> (8 * index) & 0xFF);
}

/// The channels as they are compared: the colour counts less the more transparent the pixel is.
/// Recorded fills replay to the same pixels only with this very arithmetic: the weight is a double quotient and the
/// product is truncated, which for a dozen pairs (85 at alpha 147, say) lands one below the exact integer product.
std::array<int, 4> weightedChannels(quint32 pixel)
{
    const int alpha = channel(pixel, 3);
    const double weight = alpha / 255.0;
    return {int(weight * channel(pixel, 0)), int(weight * channel(pixel, 1)), int(weight * channel(pixel, 2)), alpha};
}

/// `pixel` as far as it is opaque, and `fill` for the rest, in the same double arithmetic as the comparison.
quint32 mix(quint32 pixel, quint32 fill)
{
    const double opaque = channel(pixel, 3) / 255.0;
    const double rest = 1 - opaque;
    quint32 mixed = 0;
    for (int i = 0; i < 3; ++i)
        mixed |= quint32(int(opaque * channel(pixel, i) + rest * channel(fill, i))) << (8 * i);
    mixed |= quint32(int(rest * channel(fill, 3) + channel(pixel, 3) * opaque)) << 24;
    return mixed;
}

} // namespace

FloodFill::FloodFill(quint32 seedPixel, quint32 fillColor, int width, int height, int clipLeft, int clipBottom,
                     int clipRight, int clipTop, int version)
    : m_seedPixel(seedPixel)
    , m_seed(weightedChannels(seedPixel))
    , m_fillColor(fillColor)
    , m_width(width)
    , m_height(height)
    , m_version(version)
    , m_clip(PixelRect{clipLeft, clipBottom, clipRight, clipTop}.intersected(PixelRect::ofSize(width, height)))
{
}

quint32 FloodFill::pixelAt(const PixelBuffer &pixels, int width, int x, int y)
{
    quint32 pixel = 0;
    const qint64 index = qint64(y) * width + x;
    if (x >= 0 && x < width && y >= 0 && index < pixels.size() / 4)
        std::memcpy(&pixel, pixels.constData() + index * 4, sizeof pixel);
    return pixel;
}

void FloodFill::setTolerance(int tolerance)
{
    m_tolerance = tolerance;
}

PixelRect FloodFill::fill(const PixelBuffer &sample, PixelBuffer &dest, int seedX, int seedY, bool sampleForAll)
{
    if (seedX < m_clip.left || seedX >= m_clip.right || seedY < m_clip.top || seedY >= m_clip.bottom)
        return {};
    const qint64 byteCount = PixelRect::ofSize(m_width, m_height).byteCount();
    if (sample.size() != byteCount || dest.size() != byteCount)
        return {};

    // In this order: writing detaches `dest`, and `sample` may be the same buffer.
    m_dest = reinterpret_cast<quint32 *>(dest.data());
    m_sample = reinterpret_cast<const quint32 *>(sample.constData());
    m_sampleForAll = sampleForAll;
    m_visited.assign(byteCount / 4, 0);
    m_filled = {};

    // Every pixel is decided once, from its own value, so the order of the segments does not show in the result.
    // Taking the newest keeps the work on rows that are still in the cache.
    fillRun(seedX, seedY);
    while (!m_segments.empty()) {
        const Segment segment = m_segments.back();
        m_segments.pop_back();
        if (segment.y > m_clip.top)
            expandInto(segment, segment.y - 1);
        if (segment.y + 1 < m_clip.bottom)
            expandInto(segment, segment.y + 1);
    }
    return changedRect();
}

inline bool FloodFill::matches(quint32 pixel) const
{
    if (pixel == m_seedPixel)
        return true;
    const std::array<int, 4> channels = weightedChannels(pixel);
    for (int i = 0; i < 4; ++i) {
        if (std::abs(channels[i] - m_seed[i]) > m_tolerance)
            return false;
    }
    return true;
}

/// Walks from `x` towards `limit` and returns the last pixel that matches; the one that stops the walk becomes edge.
int FloodFill::runEnd(qint64 row, int x, int step, int limit)
{
    const quint32 *sample = m_sample + row;
    const quint8 *visited = m_visited.data() + row;
    for (; x != limit && !visited[x + step]; x += step) {
        if (!matches(sample[x + step])) {
            paintEdge(row + x + step);
            break;
        }
    }
    return x;
}

/// Fills the run through a pixel and returns its right end.
int FloodFill::fillRun(int x, int y)
{
    const qint64 row = qint64(y) * m_width;
    const int left = runEnd(row, x, -1, m_clip.left);
    const int right = runEnd(row, x, 1, m_clip.right - 1);
    std::fill(m_dest + row + left, m_dest + row + right + 1, m_fillColor);
    std::memset(m_visited.data() + row + left, 1, right - left + 1);
    m_segments.push_back({left, right, y});
    m_filled = m_filled.united({left, y, right + 1, y + 1});
    return right;
}

/// Decides every open pixel of row `y` that touches the segment.
void FloodFill::expandInto(const Segment &segment, int y)
{
    const qint64 row = qint64(y) * m_width;
    const quint8 *visited = m_visited.data() + row;
    for (int x = segment.left; x <= segment.right; ++x) {
        const auto *open = static_cast<const quint8 *>(std::memchr(visited + x, 0, segment.right - x + 1));
        if (!open)
            return;
        x = int(open - visited);
        if (matches(m_sample[row + x]))
            x = fillRun(x, y);
        else
            paintEdge(row + x);
    }
}

void FloodFill::paintEdge(qint64 index)
{
    if (m_version >= SolidEdgeVersion && m_sampleForAll)
        m_dest[index] = m_fillColor;
    else
        m_dest[index] = mix(m_version >= SampledEdgeVersion ? m_sample[index] : m_dest[index], m_fillColor);
    m_visited[index] = 1;
}

PixelRect FloodFill::changedRect() const
{
    // The edge and a margin. It is uneven, but recorded fills are replayed inside this very rectangle.
    const PixelRect rows =
        PixelRect{m_filled.left - 3, m_filled.top - 3, m_filled.right + 2, m_filled.bottom + 2}.intersected(m_clip);
    return {rows.left, m_height - rows.bottom, rows.right, m_height - rows.top};
}
