/*
 * Checks the GIF export from two sides. Most tests build RGBA pictures in memory, have GifWriter
 * write them to a temporary folder and compare the file with the source pixels, first through a
 * strict decoder written here and in places through Pillow or gifsicle, so that a mistake shared
 * by writer and decoder still shows. The later tests run the whole export: GifHelper and
 * ImageProvider ask a FrameServer for frames over queued signals, and an Outcome collects the
 * result. Those need a running event loop, which the QTRY macros provide while they wait.
 */
#include "engine/history/GifHelper.h"
#include "engine/history/GifWriter.h"
#include "engine/history/ImageProvider.h"
#include "engine/render/AnimationFrames.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// An upper limit in milliseconds, not a pause: the QTRY macros go on as soon as their condition
// holds, so a large value costs time only when an export hangs.
constexpr int ExportTimeoutMs = 60000;

// Channels are ints, so that differences can go below zero without wrapping. Alpha defaults to
// 255, which lets a colour read from a GIF table, where there is no alpha, compare equal to an
// opaque source pixel.
struct Rgba
{
    int r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

/// RGBA pixels, rows from the top, as the canvas hands them over.
struct Frame
{
    // Without a fill the frame is opaque black, not transparent, because a default Rgba has alpha
    // 255.
    Frame(int width, int height, Rgba fill = {})
        : width(width)
        , height(height)
        , bytes(size_t(width) * height * 4)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, fill);
    }
    // Channels are cut to 8 bits, and x and y have to lie inside the frame, since nothing is
    // clipped.
    void set(int x, int y, Rgba c)
    {
        // Four bytes a pixel, row after row without padding: in a frame 20 wide, pixel (3, 2)
        // starts at byte (2 * 20 + 3) * 4 = 172. Widening y first keeps the product out of int
        // range limits.
        uint8_t *p = &bytes[(size_t(y) * width + x) * 4];
        p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b), p[3] = uint8_t(c.a);
    }
    Rgba at(int x, int y) const
    {
        const uint8_t *p = &bytes[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The rectangle has to fit into the frame, as set() does not check. Alpha is overwritten
    // rather than blended, which is how the tests cut areas of a chosen transparency.
    void fillRect(int left, int top, int w, int h, Rgba c)
    {
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x)
                set(x, y, c);
    }

    int width, height;
    std::vector<uint8_t> bytes;
};

/// Every pixel a colour of its own, so that the palette and the LZW dictionary fill up.
Frame noise(int width, int height, quint32 seed)
{
    // A fixed seed gives the same picture on every run, so a failure can be repeated. The braces
    // below evaluate their three calls from left to right, which fixes the order of the channels
    // too.
    QRandomGenerator random(seed);
    Frame frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.set(x, y, {int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256))});
    return frame;
}

// One image as stored, before any compositing: index 0 is kept as an index, so tests can tell a
// see-through pixel from one drawn in a black entry. The raw blocks stay available for comparison
// byte by byte.
struct DecodedFrame
{
    QByteArray control; ///< the 8 bytes of the graphic control extension
    QByteArray descriptor; ///< the 10 bytes of the image descriptor
    QByteArray table; ///< 256 x RGB
    QByteArray indices;
    int innerClears = 0; ///< clear codes met while pixels were still missing
    std::vector<int> blockLengths;

    // Byte 3 follows the introducer, the label and the block size. Bits 2 to 4 hold the disposal
    // method and bit 0 says that a see-through index is in use: 0x05 is disposal 1, keep the
    // picture, and 0x09 is disposal 2, clear it, both with the bit set.
    int packed() const { return uint8_t(control[3]); }
    // Hundredths of a second, low byte first. The casts matter where char is signed: a byte of 200
    // would otherwise become -56 and spoil the sum.
    int delay() const { return uint8_t(control[4]) | uint8_t(control[5]) << 8; }
    int index(int x, int y, int width) const { return uint8_t(indices[y * width + x]); }
    Rgba colour(int entry) const
    {
        return {uint8_t(table[3 * entry]), uint8_t(table[3 * entry + 1]), uint8_t(table[3 * entry + 2])};
    }
};

// Holds whatever was read up to the first problem. The other fields can be relied on only when
// error is empty, so tests check that before looking at frames.
struct DecodedGif
{
    QString error;
    QByteArray header; ///< the 13 bytes of signature and screen descriptor
    QByteArray globalTable;
    QByteArray loopBlock; ///< empty when the file has none
    std::vector<DecodedFrame> frames;
    int width = 0, height = 0;
};

/// A decoder of GIF's LZW that follows the format's rules for code widths and clear codes, and refuses whatever
/// breaks them: a code beyond the dictionary, data that stops before the end code, more or fewer pixels than asked.
QString decodeLzw(const QByteArray &data, int pixelCount, DecodedFrame &frame)
{
    // Each dictionary entry is a link: its last byte in suffix, the code of everything before it
    // in prefix, and the length of the whole string. A prefix of -1 ends the chain, so codes 0 to
    // 255 are strings of one byte.
    std::vector<int> prefix(4096, -1), suffix(4096, 0), length(4096, 1);
    for (int i = 0; i < 256; ++i)
        suffix[i] = i;
    qint64 bitPos = 0;
    const qint64 bitTotal = qint64(data.size()) * 8;
    // Codes are packed from the lowest bit up and cross byte borders. A clear code of 256 in 9
    // bits is eight zero bits, filling the first byte, and then a one in the lowest bit of the
    // second. Too few bits left makes it return false without moving on.
    auto read = [&](int bits, int &code) {
        if (bitPos + bits > bitTotal)
            return false;
        code = 0;
        for (int i = 0; i < bits; ++i, ++bitPos)
            code |= ((uint8_t(data[int(bitPos / 8)]) >> (bitPos % 8)) & 1) << i;
        return true;
    };
    // The chain runs from the last byte to the first, so the string is filled from its end. The
    // first byte is returned because the next dictionary entry, and the case of a code not yet
    // defined, need it.
    auto emitString = [&](int code) {
        QByteArray s(length[code], 0);
        for (int c = code, i = length[code] - 1; c >= 0; c = prefix[c], --i)
            s[i] = char(suffix[c]);
        frame.indices += s;
        return uint8_t(s[0]);
    };
    // 256 is the clear code and 257 the end code, so 258 is the first free one, and 9 bits are
    // enough to hold them all. A previous of -1 means that no string has been read since the last
    // clear.
    int codeSize = 9, next = 258, previous = -1;
    bool started = false;
    for (;;) {
        int code = 0;
        if (!read(codeSize, code))
            return "the data ends before the end code";
        if (!started && code != 256)
            return "the data does not start with a clear code";
        started = true;
        // The opening clear, with no pixels yet, and one after the last pixel are not counted, so
        // innerClears tells how often the dictionary restarted in the middle of the picture.
        if (code == 256) {
            if (!frame.indices.isEmpty() && frame.indices.size() < pixelCount)
                ++frame.innerClears;
            codeSize = 9, next = 258, previous = -1;
            continue;
        }
        if (code == 257)
            break;
        // The first code after a clear has to be a plain byte, as the dictionary is empty again.
        // It adds no entry either, because an entry joins two strings and there is no earlier one.
        if (previous < 0) {
            if (code > 255)
                return QString("code %1 right after a clear").arg(code);
            emitString(code);
            previous = code;
            continue;
        }
        int first = 0;
        if (code < next) {
            first = emitString(code);
        } else if (code == next) {
            // The code names the entry about to be made, which is the previous string plus its own
            // first byte. Three pixels of index 5 come as 5, 258: when 258 is read, next is still
            // 258, so 5 is emitted and then 5 again, and 258 is stored as "5 5".
            first = emitString(previous);
            frame.indices += char(first);
        } else {
            return QString("code %1 beyond the dictionary (%2) at bit %3").arg(code).arg(next).arg(bitPos);
        }
        // With 4096 entries the dictionary is full. Codes then stay 12 bits wide and no entry is
        // added until a clear code arrives.
        if (next < 4096) {
            prefix[next] = previous;
            suffix[next] = first;
            length[next] = length[previous] + 1;
            ++next;
            // The width grows once the next free code no longer fits: storing entry 511 makes next
            // 512, so the following code is read with 10 bits. The stop at 12 is the format's
            // limit. Growing one code early or late would misread everything after it.
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
    }
    if (frame.indices.size() != pixelCount)
        return QString("%1 pixels instead of %2").arg(frame.indices.size()).arg(pixelCount);
    // Up to 7 bits of padding complete the last byte. Eight or more mean that a whole byte follows
    // the end code.
    if (bitTotal - bitPos >= 8)
        return "bytes after the end code";
    return {};
}

// Accepts the layout that the tests expect of GifWriter rather than every valid GIF: a global
// table of two entries, a local table of 256 for each frame and no extensions but the loop and the
// graphic control. Anything else ends in an error.
DecodedGif decodeGif(const QByteArray &bytes)
{
    DecodedGif gif;
    int pos = 0;
    auto take = [&](int n) {
        // A short read moves pos past the end, so later reads fail as well and no caller can take
        // up again in the middle of a block.
        if (pos + n > bytes.size()) {
            pos = bytes.size() + 1;
            return QByteArray();
        }
        const QByteArray part = bytes.mid(pos, n);
        pos += n;
        return part;
    };
    auto u16 = [](const QByteArray &b, int at) { return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8; };
    gif.header = take(13);
    // The comma operator stores the message and then returns gif with what has been read so far.
    if (gif.header.size() != 13 || !gif.header.startsWith("GIF89a"))
        return gif.error = "no GIF89a header", gif;
    gif.width = u16(gif.header, 6);
    gif.height = u16(gif.header, 8);
    // Two entries of three bytes, taken without looking at the header's flags. byteLayout()
    // compares the flag byte 0xf0, which declares a table of just that size.
    gif.globalTable = take(6);
    QByteArray pendingControl;
    for (;;) {
        const QByteArray introducer = take(1);
        if (introducer.isEmpty())
            return gif.error = "no trailer", gif;
        if (introducer[0] == char(0x3B))
            break;
        if (introducer[0] == char(0x21)) {
            const QByteArray label = take(1);
            // The loop block has to come before the first image and only once. The 17 bytes are a
            // size byte, 11 of name, a size byte, 3 of data and the closing zero, which makes 19
            // with the introducer and label.
            if (label == QByteArray(1, char(0xFF))) {
                if (!gif.frames.empty() || !gif.loopBlock.isEmpty())
                    return gif.error = "application block out of place", gif;
                gif.loopBlock = introducer + label + take(17);
            } else if (label == QByteArray(1, char(0xF9))) {
                // Belongs to the next image, so it is held until that image's descriptor turns up.
                // The 6 bytes are the size, the flags, two of delay, the see-through index and the
                // closing zero.
                pendingControl = introducer + label + take(6);
            } else {
                return gif.error = "unknown extension", gif;
            }
            continue;
        }
        if (introducer[0] != char(0x2C))
            return gif.error = QString("unknown block 0x%1").arg(uint8_t(introducer[0]), 0, 16), gif;
        DecodedFrame frame;
        frame.control = pendingControl;
        // Cleared so that an image without an extension of its own does not take over that of the
        // image before.
        pendingControl.clear();
        frame.descriptor = introducer + take(9);
        // 0x87 sets the local table bit and a size field of 7, which stands for 2 to the power of
        // 8 entries, hence the 768 bytes read next. Interlacing would set another bit and is
        // refused here as well.
        if (frame.descriptor.size() != 10 || uint8_t(frame.descriptor[9]) != 0x87)
            return gif.error = "no local table of 256 entries", gif;
        frame.table = take(768);
        // A minimum of 8 makes the first codes 9 bits wide and puts the clear code at 256, the
        // values that decodeLzw() starts from.
        if (take(1) != QByteArray(1, char(8)))
            return gif.error = "minimum code size is not 8", gif;
        // The data comes in blocks of at most 255 bytes, each after its length, and a length of
        // zero ends it. The blocks are joined before decoding, because a code may begin in one and
        // end in the next.
        QByteArray data;
        for (;;) {
            const QByteArray lengthByte = take(1);
            if (lengthByte.isEmpty())
                return gif.error = "data runs past the end", gif;
            const int length = uint8_t(lengthByte[0]);
            if (length == 0)
                break;
            frame.blockLengths.push_back(length);
            // A block cut short adds nothing here, and the next read of a length byte then reports
            // it.
            data += take(length);
        }
        const int w = u16(frame.descriptor, 5), h = u16(frame.descriptor, 7);
        const QString error = decodeLzw(data, w * h, frame);
        if (!error.isEmpty())
            return gif.error = QString("frame %1: %2").arg(gif.frames.size()).arg(error), gif;
        gif.frames.push_back(frame);
    }
    if (pos != bytes.size())
        return gif.error = "bytes after the trailer", gif;
    return gif;
}

// A file that cannot be opened gives no bytes, which decodeGif() reports as a missing header.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Reads the file with Pillow: frame count, size, loop, the duration of every frame and, after compositing each frame
/// onto those before it as a viewer shows them, the RGBA of the given points. Also the first frame's indices.
QJsonObject readWithPillow(const QString &path, const QVector<QPoint> &points, QString &error)
{
    static const char *const script = R"(
import json, sys
from PIL import Image
im = Image.open(sys.argv[1])
points = json.loads(sys.argv[2])
out = {"frames": im.n_frames, "size": list(im.size), "loop": im.info.get("loop"), "durations": [], "pixels": []}
for i in range(im.n_frames):
    im.seek(i)
    if i == 0:
        out["firstMode"] = im.mode
        out["firstIndices"] = im.tobytes().hex() if im.mode == "P" else ""
    out["durations"].append(im.info.get("duration"))
    rgba = im.convert("RGBA")
    out["pixels"].append([list(rgba.getpixel((x, y))) for x, y in points])
print(json.dumps(out))
)";
    // The points travel as a JSON argument, not inside the script, so the script is the same for
    // every call. An empty list is fine and gives an empty pixel list for each frame.
    QJsonArray list;
    for (const QPoint &point : points)
        list.append(QJsonArray{point.x(), point.y()});
    const QByteArray output = OutsideTools::run(
        OutsideTools::Python,
        {"-c", script, path, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}, error);
    // The caller has to look at error first: output that is not JSON becomes an empty object,
    // whose values read as 0 or empty.
    return QJsonDocument::fromJson(output).object();
}

// The point is a position in the list given to readWithPillow(), not a coordinate.
Rgba pillowPixel(const QJsonObject &read, int frame, int point)
{
    const QJsonArray c = read["pixels"].toArray()[frame].toArray()[point].toArray();
    return {c[0].toInt(), c[1].toInt(), c[2].toInt(), c[3].toInt()};
}

// The sum over the three colour channels, from 0 to 765. Alpha is left out, so tests compare it
// separately.
int difference(Rgba a, Rgba b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

/// Renders on the GUI thread what the export asks for, as the canvas does: frame i is a grey of 40 x (i + 1) with a
/// red square that moves one step per frame. Answers nothing while `silent`, and null while `failing`.
class FrameServer : public QObject
{
    Q_OBJECT

public:
    FrameServer(QSize size)
        : m_frame(size.width(), size.height())
    {
    }
    bool silent = false;
    bool failing = false;
    // Counted even when nothing is answered, so a test can wait until the export has asked for a
    // frame and is left without one.
    int requests = 0;

    // Static, so tests can work out what a frame should look like without a server. Index 2 gives
    // a grey of 120 with the square in columns 8 to 15 and rows 4 to 11. An index above 5 would
    // push the grey past 255, and the square has to fit into the size.
    static Frame expected(QSize size, int index)
    {
        Frame frame(size.width(), size.height(), {40 * (index + 1), 40 * (index + 1), 40 * (index + 1)});
        frame.fillRect(4 * index, 4, 8, 8, {255, 0, 0});
        return frame;
    }

public slots:
    void render(int index, bool, bool, bool)
    {
        ++requests;
        if (silent)
            return;
        // The picture is kept in a member because the signal carries a bare pointer that a queued
        // connection delivers after this slot has returned. The next request replaces the buffer,
        // so the pointer is good only until then.
        if (!failing)
            m_frame = expected(QSize(m_frame.width, m_frame.height), index);
        emit ready(failing ? nullptr : m_frame.bytes.data());
    }

signals:
    void ready(uchar *pixels);

private:
    Frame m_frame;
};

/// Receives the outcome on the GUI thread.
class Outcome : public QObject
{
    Q_OBJECT

public:
    // A list rather than a flag: comparing it with a single value also fails when an outcome has
    // been reported twice.
    std::vector<bool> results;

public slots:
    void finished(bool ok) { results.push_back(ok); }
};

// The frames carry nothing but ids, counted from 1. Their pixels come from FrameServer, which goes
// by the index it is asked for.
AnimationFrames animation(int frameCount)
{
    AnimationFrames frames(nullptr, 0);
    GifAllFrameData data;
    for (int i = 1; i <= frameCount; ++i)
        data.add_datas()->set_id(i);
    frames.setFrames(data);
    return frames;
}

} // namespace

// Qt Test runs each private slot as a test and, where a slot of the same name ending in _data
// exists, once for each row of it. The files of all tests lie in one temporary folder that goes
// away with the object.
class GifWriterTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    /// Writes the frames into a file of that name and reads it back.
    DecodedGif write(const QString &name, const std::vector<Frame> &frames, bool transparent, int delay)
    {
        // The transparency is set before begin(), and the file is read back only once end() has
        // succeeded. A step that fails is reported through the error field, so callers have one
        // thing to check. At least one frame is needed, as the first gives the size.
        GifWriter writer;
        writer.setTransparent(transparent);
        DecodedGif failed;
        if (!writer.begin(QFile::encodeName(path(name)).constData(), frames[0].width, frames[0].height, delay))
            return failed.error = "begin failed", failed;
        for (const Frame &frame : frames)
            if (!writer.writeFrame(frame.bytes.data(), frame.width, frame.height, delay))
                return failed.error = "writeFrame failed", failed;
        if (!writer.end())
            return failed.error = "end failed", failed;
        return decodeGif(readAll(path(name)));
    }

private slots:
    void byteLayout_data()
    {
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<int>("delay");
        QTest::newRow("opaque, looping") << false << 10;
        QTest::newRow("transparent, looping") << true << 4;
        QTest::newRow("opaque, no delay") << false << 0;
    }

    void byteLayout()
    {
        QFETCH(bool, transparent);
        QFETCH(int, delay);
        // Red and blue halves, and then a green lower half, so the second frame differs from the
        // first in rows 5 to 9 only. The size of 20 x 10 appears as 0x14 and 0x0a in the expected
        // bytes.
        Frame first(20, 10, {200, 40, 40});
        first.fillRect(10, 0, 10, 10, {40, 40, 200});
        Frame second = first;
        second.fillRect(0, 5, 20, 5, {40, 200, 40});
        const DecodedGif gif = write("layout.gif", {first, second}, transparent, delay);
        QVERIFY2(gif.error.isEmpty(), qPrintable(gif.error));

        // The lengths are spelled out because these byte strings contain zeros, at which a plain
        // literal would end.
        QCOMPARE(gif.header, QByteArray("GIF89a\x14\x00\x0a\x00\xf0\x00\x00", 13));
        QCOMPARE(gif.globalTable, QByteArray(6, 0));
        // The two zero bytes after 0x01 are the loop count, and 0 means forever. With a delay of 0
        // no loop block is expected at all.
        QCOMPARE(gif.loopBlock, delay ? QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19) : QByteArray());
        QCOMPARE(int(gif.frames.size()), 2);
        for (const DecodedFrame &frame : gif.frames) {
            // The three zeros at the end are the high byte of the delay, the see-through index and
            // the closing byte. Index 0 is thus reserved in every frame, which is why its table
            // entry is compared with black below.
            QCOMPARE(frame.control,
                     QByteArray("\x21\xf9\x04", 3) + char(transparent ? 0x09 : 0x05) + char(delay) + QByteArray(3, 0));
            // Each image starts at 0, 0 and covers the whole screen, even when only part of it
            // changed.
            QCOMPARE(frame.descriptor, QByteArray("\x2c\x00\x00\x00\x00\x14\x00\x0a\x00\x87", 10));
            QCOMPARE(frame.colour(0), Rgba());
        }
        // Few colours: each gets an entry of its own, and the indices say exactly which.
        const DecodedFrame &shown = gif.frames[0];
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                QCOMPARE(shown.colour(shown.index(x, y, 20)), first.at(x, y));
        const DecodedFrame &changed = gif.frames[1];
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 20; ++x) {
                const int index = changed.index(x, y, 20);
                // Opaque: what did not change lets the frame before show through.
                if (!transparent && y < 5)
                    QCOMPARE(index, 0);
                else
                    QCOMPARE(changed.colour(index), second.at(x, y));
            }
        }
    }

    /// The indices that a decoder of its own reads from the data are those that Pillow reads.
    void indicesMatchAnIndependentDecoder()
    {
        // With 3072 pixels there can be no more codes than that, fewer than the 3838 free ones, so
        // this picture compares plain decoding without filling the dictionary.
        const Frame frame = noise(64, 48, 3);
        const DecodedGif gif = write("noise.gif", {frame}, false, 10);
        QVERIFY2(gif.error.isEmpty(), qPrintable(gif.error));
        QString error;
        const QJsonObject read = readWithPillow(path("noise.gif"), {}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Pillow has to hand over the frame as palette indices, since the script leaves
        // firstIndices empty in any other mode.
        QCOMPARE(read["firstMode"].toString(), QString("P"));
        QCOMPARE(read["firstIndices"].toString().toLatin1(), gif.frames[0].indices.toHex());
        // Nearest entries of a palette fitted to the frame: on average close to each pixel.
        qint64 total = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                total += difference(gif.frames[0].colour(gif.frames[0].index(x, y, 64)), frame.at(x, y));
        QVERIFY2(total / (64 * 48) < 40, qPrintable(QString::number(total / (64 * 48))));
    }

    /// Data varied enough to give out every code restarts the dictionary with a clear code and narrow codes, and the
    /// last codes of a frame have the width that a decoder expects whatever the dictionary's size then.
    void longDataRestartsTheDictionary_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("clears");
        // A dictionary has 3838 free codes, from 258 to 4095. The 16384 pixels would fill it a
        // little over four times at one pixel a code; strings of several pixels lower that, so
        // three restarts are asked for as a minimum.
        QTest::newRow("noise 128 x 128") << 128 << 128 << 3;
        // Where each pixel gives one code, the 255th code after the clear stores entry 511 and the
        // next is 10 bits wide. Rows around that length put the end code just before, at and after
        // the change of width.
        for (int width = 240; width <= 300; ++width)
            QTest::addRow("one row of %d", width) << width << 1 << 0;
        for (int width = 1000; width <= 1100; width += 3)
            QTest::addRow("wide row of %d", width) << width << 1 << 0;
    }

    void longDataRestartsTheDictionary()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, clears);
        const DecodedGif gif = write("long.gif", {noise(width, height, uint(width))}, false, 10);
        QVERIFY2(gif.error.isEmpty(), qPrintable(gif.error));
        QVERIFY(gif.frames[0].innerClears >= clears);
        // Every block but the last has to be full. Writing i + 1 on the left avoids subtracting
        // from an unsigned size, which would wrap if there were no blocks.
        for (size_t i = 0; i + 1 < gif.frames[0].blockLengths.size(); ++i)
            QCOMPARE(gif.frames[0].blockLengths[i], 255);
        // gifsicle, reading carefully, finds nothing to complain of either.
        QString error, messages;
        // The result is thrown away, as only the complaints matter: even a warning that leaves the
        // exit successful fails the test.
        OutsideTools::run(OutsideTools::Gifsicle, {"--careful", path("long.gif"), "-o", "/dev/null"}, error, &messages);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(messages.isEmpty(), qPrintable(messages));
    }

    void frameDelay_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("delay");
        // Delays are whole hundredths of a second, rounded: 100 / 24 = 4.17 gives 4 and 100 / 8 =
        // 12.5 gives 13. A rate of 0 or less falls back to the delay of 10 frames a second.
        QTest::newRow("10") << 10 << 10;
        QTest::newRow("24") << 24 << 4;
        QTest::newRow("3") << 3 << 33;
        QTest::newRow("8, a half rounds up") << 8 << 13;
        QTest::newRow("1") << 1 << 100;
        QTest::newRow("0") << 0 << 10;
        QTest::newRow("below 0") << -5 << 10;
    }

    void frameDelay()
    {
        QFETCH(int, fps);
        QFETCH(int, delay);
        QCOMPARE(gifFrameDelay(fps), delay);
    }

    void identicalFrameIsAllUnchanged()
    {
        const Frame frame = FrameServer::expected(QSize(30, 20), 2);
        const DecodedGif gif = write("same.gif", {frame, frame}, false, 10);
        QVERIFY2(gif.error.isEmpty(), qPrintable(gif.error));
        // Each colour has an entry of its own, so what the first frame shows is exactly the second.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                QCOMPARE(gif.frames[0].colour(gif.frames[0].index(x, y, 30)), frame.at(x, y));
        // Nothing changed, so every pixel is the see-through index and no colour is left to fill
        // the table with.
        QCOMPARE(gif.frames[1].indices, QByteArray(30 * 20, 0));
        QCOMPARE(gif.frames[1].table, QByteArray(768, 0));
    }

    /// Opaque black is a colour, not the see-through index; only pixels at or below the alpha threshold see through.
    void blackStaysVisible_data()
    {
        QTest::addColumn<bool>("transparent");
        QTest::newRow("transparent") << true;
        QTest::newRow("opaque") << false;
    }

    void blackStaysVisible()
    {
        QFETCH(bool, transparent);
        // Columns 14 and 15 keep this fill of alpha 0, the clear area next to the four stripes
        // below.
        Frame frame(16, 8, {0, 0, 0, 0});
        frame.fillRect(0, 0, 4, 8, {0, 0, 0, 255}); // opaque black
        frame.fillRect(4, 0, 4, 8, {0, 0, 0, 121}); // just above the threshold
        frame.fillRect(8, 0, 4, 8, {250, 250, 250, 120}); // at the threshold, in a colour
        frame.fillRect(12, 0, 2, 8, {2, 2, 2, 255}); // nearly black
        const DecodedGif gif = write("black.gif", {frame}, transparent, 10);
        QVERIFY2(gif.error.isEmpty(), qPrintable(gif.error));
        const DecodedFrame &written = gif.frames[0];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int index = written.index(x, y, 16);
                // Columns 8 to 11 have alpha 120 and columns 14 and 15 have 0. In an opaque GIF
                // nothing may see through, not even those, as there is no earlier frame to show.
                const bool seeThrough = transparent && ((x >= 8 && x < 12) || x >= 14);
                // Comparing the two truth values catches both mistakes: a visible pixel given
                // index 0, and a see-through one given a colour.
                QVERIFY2((index == 0) == seeThrough, qPrintable(QString("%1, %2: %3").arg(x).arg(y).arg(index)));
                // The allowance of 6 is the distance between {2, 2, 2} and black, so the two may
                // share a palette entry, while the light stripe may not drift towards either.
                if (!seeThrough)
                    QVERIFY(difference(written.colour(index), frame.at(x, y)) <= 6);
            }
        }

        QString error;
        // One point in each of the two black stripes, one in the stripe at the threshold and one
        // in the clear area.
        const QJsonObject read = readWithPillow(path("black.gif"), {{1, 1}, {5, 1}, {9, 1}, {15, 1}}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(pillowPixel(read, 0, 0).a, 255);
        QCOMPARE(pillowPixel(read, 0, 1).a, 255);
        QVERIFY(difference(pillowPixel(read, 0, 0), {0, 0, 0}) <= 3);
        if (transparent) {
            QCOMPARE(pillowPixel(read, 0, 2).a, 0);
            QCOMPARE(pillowPixel(read, 0, 3).a, 0);
        }
    }

    /// A transparent GIF clears every frame before the next, so a pixel that did not change has to be drawn again
    /// in a colour of the new frame's palette.
    void transparentUnchangedPixelKeepsItsColour()
    {
        // Red on the left stays throughout, the upper right turns from blue to green, and the
        // lower right is clear until the third frame paints it yellow.
        Frame first(16, 8, {0, 0, 0, 0});
        first.fillRect(0, 0, 8, 8, {220, 30, 30});
        first.fillRect(8, 0, 8, 4, {30, 30, 220});
        Frame second = first;
        second.fillRect(8, 0, 8, 4, {30, 220, 30});
        Frame third = second;
        third.fillRect(8, 4, 8, 4, {250, 250, 0});
        const DecodedGif gif = write("kept.gif", {first, second, third}, true, 10);
        QVERIFY2(gif.error.isEmpty(), qPrintable(gif.error));
        const std::vector<const Frame *> frames = {&first, &second, &third};
        for (int f = 0; f < 3; ++f) {
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 16; ++x) {
                    const int index = gif.frames[f].index(x, y, 16);
                    const Rgba want = frames[f]->at(x, y);
                    if (want.a == 0)
                        QCOMPARE(index, 0);
                    else
                        QCOMPARE(gif.frames[f].colour(index), want);
                }
            }
        }

        QString error;
        const QJsonObject read = readWithPillow(path("kept.gif"), {{2, 2}, {12, 2}, {12, 6}}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        QCOMPARE(pillowPixel(read, 1, 0), (Rgba{220, 30, 30, 255}));
        QCOMPARE(pillowPixel(read, 1, 1), (Rgba{30, 220, 30, 255}));
        QCOMPARE(pillowPixel(read, 1, 2).a, 0);
        QCOMPARE(pillowPixel(read, 2, 0), (Rgba{220, 30, 30, 255}));
        QCOMPARE(pillowPixel(read, 2, 2), (Rgba{250, 250, 0, 255}));
    }

    /// What viewers make of a written animation: Pillow after compositing, and gifsicle's summary.
    void outsideReaders()
    {
        std::vector<Frame> frames;
        for (int i = 0; i < 4; ++i)
            frames.push_back(FrameServer::expected(QSize(48, 32), i));
        // One frame that changes nothing.
        frames.push_back(frames.back());
        const DecodedGif gif = write("readers.gif", frames, false, gifFrameDelay(24));
        QVERIFY2(gif.error.isEmpty(), qPrintable(gif.error));

        QString error;
        // The second point is red in frames 0 and 1 and grey once the square has moved on, so it
        // shows that old pixels are painted over. The third turns red in frame 3, where the square
        // covers columns 12 to 19, and has to stay so in the unchanged fifth frame.
        const QVector<QPoint> points = {{0, 0}, {5, 6}, {17, 6}, {40, 30}};
        const QJsonObject read = readWithPillow(path("readers.gif"), points, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(read["frames"].toInt(), 5);
        QCOMPARE(read["size"].toArray(), (QJsonArray{48, 32}));
        // The default of -1 keeps a missing loop entry apart from a count of 0, which means
        // forever.
        QCOMPARE(read["loop"].toInt(-1), 0);
        for (int f = 0; f < 5; ++f) {
            // Pillow gives milliseconds: 24 frames a second become a delay of 4 hundredths, which
            // is 40.
            QCOMPARE(read["durations"].toArray()[f].toInt(), 40);
            for (int p = 0; p < points.size(); ++p)
                QCOMPARE(pillowPixel(read, f, p), frames[f].at(points[p].x(), points[p].y()));
        }

        const QString info =
            QString::fromUtf8(OutsideTools::run(OutsideTools::Gifsicle, {"--info", path("readers.gif")}, error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(info.contains("5 images"), qPrintable(info));
        QVERIFY2(info.contains("loop forever"), qPrintable(info));
        QCOMPARE(info.count("delay 0.04s"), 5);
        // Disposal "asis" leaves each frame in place, which the see-through pixels of an opaque
        // export depend on.
        QCOMPARE(info.count("disposal asis"), 5);
    }

    // The loop block goes by the delay, not by the number of frames, so a single image has it too.
    void oneFrameLoops()
    {
        const DecodedGif gif = write("one.gif", {FrameServer::expected(QSize(16, 16), 0)}, false, gifFrameDelay(10));
        QVERIFY2(gif.error.isEmpty(), qPrintable(gif.error));
        QCOMPARE(int(gif.frames.size()), 1);
        QCOMPARE(gif.frames[0].delay(), 10);
        QCOMPARE(gif.loopBlock.size(), 19);
    }

    void refusesWhatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("no width") << "zero.gif" << 0 << 10;
        QTest::newRow("no height") << "zero.gif" << 10 << 0;
        QTest::newRow("negative") << "zero.gif" << -4 << 10;
        // Sizes are stored in 16 bits, so 65535 is the largest that the format can hold.
        QTest::newRow("too wide") << "zero.gif" << 65536 << 1;
        QTest::newRow("missing folder") << "missing/folder/x.gif" << 10 << 10;
    }

    void refusesWhatCannotBeWritten()
    {
        QFETCH(QString, file);
        QFETCH(int, width);
        QFETCH(int, height);
        GifWriter writer;
        QVERIFY(!writer.begin(QFile::encodeName(path(file)).constData(), width, height, 10));
        QVERIFY(!writer.isOpen());
        // A valid picture, so the refusal below is due to the writer not being open and not to the
        // frame.
        const Frame frame(10, 10);
        QVERIFY(!writer.writeFrame(frame.bytes.data(), 10, 10, 10));
        QVERIFY(!writer.end());
        // A bad size has to be turned down before the file is created, or an empty one would be
        // left behind.
        if (file == "zero.gif")
            QVERIFY(!QFile::exists(path(file)));
    }

    /// A full disk is a failed export, not a damaged file reported as written.
    void writeErrorsFail()
    {
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full here");
        GifWriter writer;
        // Opening this device works and writing to it fails for lack of space. Buffering may hide
        // that for a while, so the test does not ask which writeFrame() fails, only that end() and
        // hasFailed() report it.
        QVERIFY(writer.begin("/dev/full", 64, 64, 10));
        const Frame frame = noise(64, 64, 9);
        bool written = true;
        for (int i = 0; i < 4 && written; ++i)
            written = writer.writeFrame(frame.bytes.data(), 64, 64, 10);
        QVERIFY(!writer.end());
        QVERIFY(writer.hasFailed());
    }

    void exportThroughTheProvider_data()
    {
        QTest::addColumn<bool>("transparent");
        QTest::newRow("opaque") << false;
        QTest::newRow("transparent") << true;
    }

    void exportThroughTheProvider()
    {
        QFETCH(bool, transparent);
        const QSize size(32, 16);
        // Declared before the helper and so destroyed after it, since the provider is given its
        // address.
        const AnimationFrames frames = animation(3);
        auto *provider = new ImageProvider(&frames, false, false, true);
        FrameServer server(size);
        Outcome outcome;
        // The signals form a loop: the provider asks, the server renders and answers, and the
        // provider takes the pixels. Queued connections run each slot in its receiver's thread,
        // here from the event loop that the wait below keeps going. They have to be made before
        // genGif() starts the work.
        connect(provider, &ImageProvider::getNextImage, &server, &FrameServer::render, Qt::QueuedConnection);
        connect(&server, &FrameServer::ready, provider, &ImageProvider::notifyProcessNextImage, Qt::QueuedConnection);
        connect(provider, &ImageProvider::finishAll, &outcome, &Outcome::finished, Qt::QueuedConnection);
        auto helper = std::make_unique<GifHelper>(provider, 24);
        helper->genGif(path("export.gif"), size, transparent);
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.results.empty(), ExportTimeoutMs);
        QCOMPARE(outcome.results, std::vector<bool>{true});
        // Exactly one request for each of the three frames, so none is skipped or asked for twice.
        QCOMPARE(server.requests, 3);
        helper.reset();

        const DecodedGif gif = decodeGif(readAll(path("export.gif")));
        QVERIFY2(gif.error.isEmpty(), qPrintable(gif.error));
        QCOMPARE(int(gif.frames.size()), 3);
        QString error;
        // The point (6, 6) lies in the red square in frames 0 and 1 and on grey in frame 2, where
        // the square begins at column 8. The other two stay grey but change shade with every
        // frame.
        const QJsonObject read = readWithPillow(path("export.gif"), {{1, 1}, {6, 6}, {30, 14}}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(read["frames"].toInt(), 3);
        for (int f = 0; f < 3; ++f) {
            QCOMPARE(gif.frames[f].packed(), transparent ? 0x09 : 0x05);
            QCOMPARE(read["durations"].toArray()[f].toInt(), 40);
            const Frame want = FrameServer::expected(size, f);
            QCOMPARE(pillowPixel(read, f, 0), want.at(1, 1));
            QCOMPARE(pillowPixel(read, f, 1), want.at(6, 6));
            QCOMPARE(pillowPixel(read, f, 2), want.at(30, 14));
        }
    }

    /// Every way an export can go wrong ends with a failure, and the helper can be destroyed afterwards.
    void failedExports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("requests");
        // The last column is the number of frames asked for before the failure: none here, because
        // the file is opened first.
        QTest::newRow("path cannot be created") << "missing/folder/x.gif"
                                                << "" << 0;
        QTest::newRow("cancelled while waiting") << "cancelled.gif"
                                                 << "cancel" << 1;
        QTest::newRow("frame not rendered") << "unrendered.gif"
                                            << "null" << 1;
        // With -1 the number is not compared, as it depends on how much is buffered before the
        // full disk is noticed.
        if (QFile::exists("/dev/full"))
            QTest::newRow("disk full") << "/dev/full"
                                       << "" << -1;
    }

    void failedExports()
    {
        QFETCH(QString, file);
        QFETCH(QString, how);
        QFETCH(int, requests);
        const QSize size(32, 16);
        const AnimationFrames frames = animation(3);
        auto *provider = new ImageProvider(&frames, false, false, true);
        FrameServer server(size);
        server.silent = how == "cancel";
        server.failing = how == "null";
        Outcome outcome;
        connect(provider, &ImageProvider::getNextImage, &server, &FrameServer::render, Qt::QueuedConnection);
        connect(&server, &FrameServer::ready, provider, &ImageProvider::notifyProcessNextImage, Qt::QueuedConnection);
        connect(provider, &ImageProvider::finishAll, &outcome, &Outcome::finished, Qt::QueuedConnection);
        auto helper = std::make_unique<GifHelper>(provider, 10);
        // An absolute name such as /dev/full is used as it stands, and the others go into the
        // temporary folder.
        helper->genGif(file.startsWith('/') ? file : path(file), size, false);
        if (how == "cancel") {
            // Waits for the request first, so that the cancel meets an export already under way
            // and not one that has yet to begin.
            QTRY_COMPARE_WITH_TIMEOUT(server.requests, 1, ExportTimeoutMs);
            provider->cancel();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.results.empty(), ExportTimeoutMs);
        QCOMPARE(outcome.results, std::vector<bool>{false});
        if (requests >= 0)
            QCOMPARE(server.requests, requests);
        helper.reset();
    }

    /// The helper's destructor returns while the task waits for a frame, cancelled or not, and the export fails.
    void destroyedWhileWaiting_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("cancelled first") << true;
        QTest::newRow("not cancelled") << false;
    }

    void destroyedWhileWaiting()
    {
        QFETCH(bool, cancelFirst);
        const AnimationFrames frames = animation(3);
        auto *provider = new ImageProvider(&frames, false, false, true);
        FrameServer server(QSize(16, 16));
        // The server never answers, so its ready signal is not connected at all and nothing but
        // the destructor or the cancel can end the wait.
        server.silent = true;
        Outcome outcome;
        connect(provider, &ImageProvider::getNextImage, &server, &FrameServer::render, Qt::QueuedConnection);
        connect(provider, &ImageProvider::finishAll, &outcome, &Outcome::finished, Qt::QueuedConnection);
        auto helper = std::make_unique<GifHelper>(provider, 10);
        helper->genGif(path("destroyed.gif"), QSize(16, 16), false);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests, 1, ExportTimeoutMs);
        if (cancelFirst)
            provider->cancel();
        // This has to return without any frame arriving; a destructor that waited for one would
        // hang the test here.
        helper.reset();
        // The outcome comes over a queued connection, so it may still be on its way when the
        // helper is gone and needs the event loop to arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.results.empty(), ExportTimeoutMs);
        QCOMPARE(outcome.results, std::vector<bool>{false});
        // Still the one request from before: stopping must not lead to another frame being asked
        // for.
        QCOMPARE(server.requests, 1);
    }
};

// The include that follows brings in moc's output for the Q_OBJECT classes of this source file. It
// has to come after their definitions, since no header declares them.
MORVATELLE_TEST_MAIN(GifWriterTest)
#include "tst_gifwriter.moc"
