#include "engine/history/GifWriter.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr int ClearCode = 256;
constexpr int EndCode = 257;
constexpr int MaxCode = 4095;
constexpr int MaxSide = 65535;
constexpr int NearestCacheBits = 16;

inline int component(uint32_t rgb, int which)
{
    return (rgb >> (8 * which)) & 0xFF;
}

inline uint32_t packRgb(const uint8_t *pixel)
{
    return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
}

inline bool sameRgb(const uint8_t *a, const uint8_t *b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

/// Puts the colour at `pivot` where it belongs on component `Which` within [left, right) and returns that place.
/// Colours equal to the pivot go to either side by turns, so that a range of one value still halves. The exchange is
/// made without a branch: the values are noise to a branch predictor.
template <int Which>
int partition(uint32_t *rgb, int left, int right, int pivot)
{
    const uint32_t value = (rgb[pivot] >> (8 * Which)) & 0xFF;
    const int last = right - 1;
    std::swap(rgb[pivot], rgb[last]);
    int store = left;
    uint32_t sendEqual = 0;
    for (int i = left; i < last; ++i) {
        const uint32_t pixel = rgb[i];
        const uint32_t c = (pixel >> (8 * Which)) & 0xFF;
        const uint32_t equal = c == value;
        const uint32_t move = (c < value) | (equal & sendEqual);
        sendEqual ^= equal;
        const uint32_t stored = rgb[store];
        rgb[store] = move ? pixel : stored;
        rgb[i] = move ? stored : pixel;
        store += int(move);
    }
    std::swap(rgb[store], rgb[last]);
    return store;
}

/// Orders [left, right) just enough that `wanted` holds the colour it would hold if sorted on `Which`.
template <int Which>
void selectMedian(uint32_t *rgb, int left, int right, int wanted)
{
    while (right - 1 > left) {
        const int place = partition<Which>(rgb, left, right, left + (right - left) / 2);
        if (place > wanted)
            right = place;
        else if (place < wanted)
            left = place + 1;
        else
            return;
    }
}

void selectMedian(uint32_t *rgb, int count, int wanted, int which)
{
    if (which == GifPalette::Red)
        selectMedian<GifPalette::Red>(rgb, 0, count, wanted);
    else if (which == GifPalette::Green)
        selectMedian<GifPalette::Green>(rgb, 0, count, wanted);
    else
        selectMedian<GifPalette::Blue>(rgb, 0, count, wanted);
}

void split(GifPalette &palette, uint32_t *rgb, int count, int first, int last, int splitAt, int distance, int node)
{
    if (last <= first || count == 0)
        return;
    if (last == first + 1) {
        uint64_t sum[3] = {0, 0, 0};
        for (int i = 0; i < count; ++i) {
            sum[0] += component(rgb[i], 0);
            sum[1] += component(rgb[i], 1);
            sum[2] += component(rgb[i], 2);
        }
        const uint64_t n = uint64_t(count);
        palette.r[first] = uint8_t((sum[0] + n / 2) / n);
        palette.g[first] = uint8_t((sum[1] + n / 2) / n);
        palette.b[first] = uint8_t((sum[2] + n / 2) / n);
        return;
    }

    // Six plain reductions, which the compiler does many colours at a time.
    uint32_t lowRed = 255, lowGreen = 255, lowBlue = 255, highRed = 0, highGreen = 0, highBlue = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t pixel = rgb[i];
        lowRed = std::min(lowRed, pixel & 0xFF);
        highRed = std::max(highRed, pixel & 0xFF);
        lowGreen = std::min(lowGreen, (pixel >> 8) & 0xFF);
        highGreen = std::max(highGreen, (pixel >> 8) & 0xFF);
        lowBlue = std::min(lowBlue, (pixel >> 16) & 0xFF);
        highBlue = std::max(highBlue, (pixel >> 16) & 0xFF);
    }
    const int redRange = int(highRed - lowRed);
    const int greenRange = int(highGreen - lowGreen);
    const int blueRange = int(highBlue - lowBlue);
    int which = GifPalette::Green;
    if (blueRange > greenRange)
        which = GifPalette::Blue;
    if (redRange > blueRange && redRange > greenRange)
        which = GifPalette::Red;

    const int countA = int(int64_t(count) * (splitAt - first) / (last - first));
    selectMedian(rgb, count, countA, which);
    palette.splitComponent[node] = uint8_t(which);
    palette.splitValue[node] = uint8_t(component(rgb[countA], which));

    split(palette, rgb, countA, first, splitAt, splitAt - distance, distance / 2, 2 * node);
    split(palette, rgb + countA, count - countA, splitAt, last, splitAt + distance, distance / 2, 2 * node + 1);
}

void searchNearest(const GifPalette &palette, const int colour[3], int node, int &bestEntry, int &bestDifference)
{
    if (node > 255) {
        const int entry = node - 256;
        if (entry == 0)
            return;
        const int difference = std::abs(colour[0] - palette.r[entry]) + std::abs(colour[1] - palette.g[entry])
                               + std::abs(colour[2] - palette.b[entry]);
        if (difference < bestDifference) {
            bestEntry = entry;
            bestDifference = difference;
        }
        return;
    }
    const int c = colour[palette.splitComponent[node]];
    const int s = palette.splitValue[node];
    if (c < s) {
        searchNearest(palette, colour, 2 * node, bestEntry, bestDifference);
        if (bestDifference > s - c)
            searchNearest(palette, colour, 2 * node + 1, bestEntry, bestDifference);
    } else {
        searchNearest(palette, colour, 2 * node + 1, bestEntry, bestDifference);
        if (bestDifference > c - s)
            searchNearest(palette, colour, 2 * node, bestEntry, bestDifference);
    }
}

void putShort(std::vector<uint8_t> &out, int value)
{
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

/// Packs codes least significant bit first into sub-blocks of at most 255 bytes.
class BitWriter
{
public:
    explicit BitWriter(std::vector<uint8_t> &out)
        : m_out(out)
    {
        openChunk();
    }

    void write(uint32_t code, int bits)
    {
        m_bits |= uint64_t(code) << m_bitCount;
        m_bitCount += bits;
        while (m_bitCount >= 8) {
            putByte(uint8_t(m_bits & 0xFF));
            m_bits >>= 8;
            m_bitCount -= 8;
        }
    }

    /// Pads the last byte with zero bits and closes the data with the block terminator.
    void finish()
    {
        if (m_bitCount > 0)
            putByte(uint8_t(m_bits & 0xFF));
        m_bits = 0;
        m_bitCount = 0;
        if (m_chunkLength > 0)
            m_out[m_chunkStart] = uint8_t(m_chunkLength);
        else
            m_out.pop_back();
        m_out.push_back(0);
    }

private:
    void openChunk()
    {
        m_chunkStart = m_out.size();
        m_out.push_back(0);
        m_chunkLength = 0;
    }

    void putByte(uint8_t byte)
    {
        m_out.push_back(byte);
        if (++m_chunkLength == 255) {
            m_out[m_chunkStart] = 255;
            openChunk();
        }
    }

    std::vector<uint8_t> &m_out;
    uint64_t m_bits = 0;
    int m_bitCount = 0;
    size_t m_chunkStart = 0;
    uint32_t m_chunkLength = 0;
};

} // namespace

int gifFrameDelay(int fps)
{
    if (fps <= 0)
        fps = 10;
    return (200 + fps) / (2 * fps);
}

void GifPalette::build(uint32_t *rgb, int count)
{
    bitDepth = 8;
    if (count > 0)
        split(*this, rgb, count, 1, 256, 128, 64, 1);
    // Node 128 parents the leaves of entries 0 and 1; entry 0 is never chosen, so it always leads to entry 1.
    splitValue[128] = 0;
    splitComponent[128] = 0;
    r[0] = g[0] = b[0] = 0;
}

int GifPalette::nearest(int red, int green, int blue) const
{
    const int colour[3] = {red, green, blue};
    int bestEntry = 1;
    int bestDifference = 1000000;
    searchNearest(*this, colour, 1, bestEntry, bestDifference);
    return bestEntry;
}

GifWriter::GifWriter() = default;

GifWriter::~GifWriter()
{
    if (m_file)
        std::fclose(m_file);
}

bool GifWriter::put(const uint8_t *bytes, size_t size)
{
    if (m_failed)
        return false;
    if (std::fwrite(bytes, 1, size, m_file) != size)
        m_failed = true;
    return !m_failed;
}

bool GifWriter::begin(const char *path, int width, int height, int delay)
{
    if (m_file || !path || width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        return false;
    m_file = std::fopen(path, "wb");
    if (!m_file)
        return false;
    m_width = width;
    m_height = height;
    m_firstFrame = true;
    m_failed = false;
    m_previous.assign(size_t(width) * size_t(height) * 4, 0);

    std::vector<uint8_t> header = {'G', 'I', 'F', '8', '9', 'a'};
    putShort(header, width);
    putShort(header, height);
    header.push_back(0xF0);
    header.push_back(0);
    header.push_back(0);
    header.insert(header.end(), 6, 0);
    if (delay != 0) {
        const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
        header.insert(header.end(), std::begin(loop), std::end(loop));
    }
    put(header.data(), header.size());
    return true;
}

bool GifWriter::writeFrame(const uint8_t *pixels, int width, int height, int delay)
{
    if (!m_file || m_failed || !pixels || width != m_width || height != m_height)
        return false;
    const bool againstPrevious = !m_firstFrame;
    m_firstFrame = false;

    GifPalette palette;
    buildPalette(pixels, againstPrevious, palette);
    mapFrame(pixels, againstPrevious, palette);
    encodeFrame(palette, delay);
    return put(m_out.data(), m_out.size());
}

bool GifWriter::end()
{
    if (!m_file)
        return false;
    const uint8_t trailer = 0x3B;
    put(&trailer, 1);
    if (std::fclose(m_file) != 0)
        m_failed = true;
    m_file = nullptr;
    m_previous = {};
    m_scratch = {};
    m_out = {};
    m_children = {};
    m_parentOf = {};
    m_indexOf = {};
    m_cacheKeys = {};
    m_cacheEntries = {};
    return !m_failed;
}

void GifWriter::buildPalette(const uint8_t *pixels, bool againstPrevious, GifPalette &palette)
{
    const size_t pixelCount = size_t(m_width) * size_t(m_height);
    m_scratch.resize(pixelCount);
    uint32_t *rgb = m_scratch.data();
    size_t count = 0;
    if (m_transparent) {
        // Every frame is cleared before the next one is drawn, so every pixel that shows needs a colour of this
        // frame's palette; see-through pixels take none.
        for (size_t i = 0; i < pixelCount; ++i) {
            if (pixels[4 * i + 3] > TransparentAlpha)
                rgb[count++] = packRgb(pixels + 4 * i);
        }
    } else if (againstPrevious) {
        // What stays the same keeps the colour it already shows; only the changes need entries.
        const uint8_t *previous = m_previous.data();
        for (size_t i = 0; i < pixelCount; ++i) {
            if (!sameRgb(pixels + 4 * i, previous + 4 * i))
                rgb[count++] = packRgb(pixels + 4 * i);
        }
    } else {
        for (size_t i = 0; i < pixelCount; ++i)
            rgb[count++] = packRgb(pixels + 4 * i);
    }
    palette.build(rgb, int(count));
}

void GifWriter::mapFrame(const uint8_t *pixels, bool againstPrevious, const GifPalette &palette)
{
    const size_t pixelCount = size_t(m_width) * size_t(m_height);
    uint8_t *previous = m_previous.data();
    m_cacheKeys.assign(size_t(1) << NearestCacheBits, 0);
    m_cacheEntries.resize(size_t(1) << NearestCacheBits);
    uint32_t *cacheKeys = m_cacheKeys.data();
    uint8_t *cacheEntries = m_cacheEntries.data();
    for (size_t i = 0; i < pixelCount; ++i) {
        const uint8_t *pixel = pixels + 4 * i;
        uint8_t *stored = previous + 4 * i;
        if (m_transparent) {
            if (pixel[3] <= TransparentAlpha) {
                stored[0] = stored[1] = stored[2] = 0;
                stored[3] = 0;
                continue;
            }
        } else if (againstPrevious && sameRgb(pixel, stored)) {
            // Index 0 lets the frame before show through.
            stored[3] = 0;
            continue;
        }
        int red = pixel[0], green = pixel[1], blue = pixel[2];
        // A visible black must not look like the see-through index.
        if (m_transparent && red == 0 && green == 0 && blue == 0)
            red = green = blue = 1;
        // Colours repeat a lot within a frame; the search gives the same entry for the same colour every time.
        const uint32_t key = (uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16) + 1;
        const uint32_t slot = (key * 2654435761u) >> (32 - NearestCacheBits);
        int entry;
        if (cacheKeys[slot] == key) {
            entry = cacheEntries[slot];
        } else {
            entry = palette.nearest(red, green, blue);
            cacheKeys[slot] = key;
            cacheEntries[slot] = uint8_t(entry);
        }
        stored[0] = palette.r[entry];
        stored[1] = palette.g[entry];
        stored[2] = palette.b[entry];
        stored[3] = uint8_t(entry);
    }
}

void GifWriter::encodeFrame(const GifPalette &palette, int delay)
{
    m_out.clear();
    m_out.reserve(size_t(m_width) * size_t(m_height) + 1024);
    // Graphic control: disposal 1 (leave in place) or 2 (clear to the background), transparent index 0 in use.
    m_out.insert(m_out.end(), {0x21, 0xF9, 4, uint8_t(m_transparent ? 0x09 : 0x05)});
    putShort(m_out, delay);
    m_out.insert(m_out.end(), {0, 0});
    // Image descriptor with a local table of 256 entries.
    m_out.push_back(0x2C);
    putShort(m_out, 0);
    putShort(m_out, 0);
    putShort(m_out, m_width);
    putShort(m_out, m_height);
    m_out.push_back(0x87);
    m_out.insert(m_out.end(), {0, 0, 0});
    for (int entry = 1; entry < 256; ++entry)
        m_out.insert(m_out.end(), {palette.r[entry], palette.g[entry], palette.b[entry]});
    m_out.push_back(8);

    if (m_children.empty()) {
        m_children.assign(size_t(MaxCode + 1) * 256, 0);
        m_parentOf.assign(MaxCode + 1, 0);
        m_indexOf.assign(MaxCode + 1, 0);
    }
    uint16_t *children = m_children.data();
    uint16_t *parentOf = m_parentOf.data();
    uint8_t *indexOf = m_indexOf.data();

    BitWriter bits(m_out);
    int codeSize = 9;
    int nextCode = EndCode;
    int current = -1;
    bits.write(ClearCode, codeSize);
    const size_t pixelCount = size_t(m_width) * size_t(m_height);
    const uint8_t *indices = m_previous.data() + 3;
    for (size_t i = 0; i < pixelCount; ++i) {
        const int value = indices[4 * i];
        if (current < 0) {
            current = value;
            continue;
        }
        const int child = children[current * 256 + value];
        // Codes are given out in rising order from the last clear, so one up to nextCode that was given to this
        // parent and index is the string's code; anything else is left over from before the clear.
        if (child != 0 && child <= nextCode && parentOf[child] == current && indexOf[child] == value) {
            current = child;
            continue;
        }
        bits.write(uint32_t(current), codeSize);
        ++nextCode;
        children[current * 256 + value] = uint16_t(nextCode);
        parentOf[nextCode] = uint16_t(current);
        indexOf[nextCode] = uint8_t(value);
        if (nextCode >= (1 << codeSize))
            ++codeSize;
        if (nextCode == MaxCode) {
            bits.write(ClearCode, codeSize);
            codeSize = 9;
            nextCode = EndCode;
        }
        current = value;
    }
    bits.write(uint32_t(current), codeSize);
    // A decoder adds a string for this last code as well; where that fills the present width it reads the next code
    // one bit wider, and so must the closing clear code be written.
    if (nextCode > EndCode && nextCode + 1 == (1 << codeSize) && codeSize < 12)
        ++codeSize;
    bits.write(ClearCode, codeSize);
    bits.write(EndCode, 9);
    bits.finish();
}
