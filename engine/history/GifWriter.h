#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

/// Hundredths of a second per frame for a frame rate, rounded to the nearest, halves up. A rate of 0 or below, which
/// an animation should never have, plays at 10 frames per second.
int gifFrameDelay(int fps);

/// One frame's palette of 256 entries. It is a binary split tree in heap order: inner node i (1..255) splits on one
/// colour component at a value and has the children 2i and 2i + 1; nodes 256 to 511 are the leaves, leaf n standing
/// for entry n - 256. Entries and nodes that no split reaches stay black and 0.
struct GifPalette
{
    enum Component : uint8_t { Red = 0, Green = 1, Blue = 2 };

    int bitDepth = 8;
    uint8_t r[256] = {};
    uint8_t g[256] = {};
    uint8_t b[256] = {};
    uint8_t splitComponent[256] = {};
    uint8_t splitValue[256] = {};

    /// Splits the colours into 255 entries (entry 0 stays black), halving each range at its median on the component
    /// with the widest spread. `rgb` holds `count` colours, red in the low byte, then green and blue (the top
    /// byte is ignored); it is reordered.
    void build(uint32_t *rgb, int count);
    /// The entry whose colour is nearest to (r, g, b) by the sum of the component differences, searched down the split
    /// tree; never entry 0.
    int nearest(int red, int green, int blue) const;
};

/// Writes an animated GIF89a file, one frame after another, each frame with a palette of its own. In the opaque mode a
/// frame leaves the one before it in place and writes index 0 (transparent) where nothing changed; in the
/// transparent mode each frame is cleared before the next one is drawn, and index 0 marks the see-through pixels.
class GifWriter
{
public:
    /// At or below this alpha a pixel is see-through in the transparent mode.
    static constexpr int TransparentAlpha = 120;

    GifWriter();
    /// Closes a file that end() did not close; such a file lacks its trailer.
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    /// Set before begin.
    void setTransparent(bool transparent) { m_transparent = transparent; }
    bool isTransparent() const { return m_transparent; }

    /// Creates the file (`path` in the file system's 8-bit encoding) and writes the header; with a `delay` (in
    /// hundredths of a second) the animation loops for ever. False when the file cannot be created or the size does
    /// not fit a GIF (1 to 65535 pixels each way).
    bool begin(const char *path, int width, int height, int delay);
    /// `pixels`: width x height RGBA pixels, rows from the top, in the size given to begin. False, and nothing
    /// written, when no file is open, an earlier write failed or the size differs; false when writing fails.
    bool writeFrame(const uint8_t *pixels, int width, int height, int delay);
    /// Writes the trailer and closes the file. False when no file was open or any write failed.
    bool end();

    bool isOpen() const { return m_file != nullptr; }
    /// True once a write has failed; the file is of no use then.
    bool hasFailed() const { return m_failed; }

private:
    void buildPalette(const uint8_t *pixels, bool againstPrevious, GifPalette &palette);
    void mapFrame(const uint8_t *pixels, bool againstPrevious, const GifPalette &palette);
    void encodeFrame(const GifPalette &palette, int delay);
    bool put(const uint8_t *bytes, size_t size);

    FILE *m_file = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_firstFrame = true;
    bool m_transparent = false;
    bool m_failed = false;
    /// The frame as written: per pixel the red, green and blue of the palette colour used, then the index.
    std::vector<uint8_t> m_previous;
    /// Colours that feed a frame's palette.
    std::vector<uint32_t> m_scratch;
    /// One frame's block group, written with a single call.
    std::vector<uint8_t> m_out;
    /// The LZW dictionary: for every code a table of 256 child codes by the next index. An entry counts only when
    /// the code it names was given out since the last clear to that very parent and index, so a clear needs no wipe.
    std::vector<uint16_t> m_children;
    std::vector<uint16_t> m_parentOf;
    std::vector<uint8_t> m_indexOf;
    /// The nearest entries of colours met in this frame, by a hash of the colour (plus one, so that 0 is empty).
    std::vector<uint32_t> m_cacheKeys;
    std::vector<uint8_t> m_cacheEntries;
};
