#include "engine/storage/PsdExport.h"

#include "engine/util/AtomicFile.h"
#include "engine/util/ByteOrder.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace {

constexpr int ChannelCount = 4;
/// Channel ids of red, green, blue and transparency, in the order the channels are written.
constexpr qint16 ChannelIds[ChannelCount] = {0, 1, 2, -1};
constexpr quint16 PackBitsCompression = 1;

void appendU16(QByteArray &bytes, int value)
{
    bytes += u16ToBytesBE(value);
}

void appendU32(QByteArray &bytes, quint32 value)
{
    bytes += u32ToBytesBE(int(value));
}

void putU16(uchar *at, int value)
{
    at[0] = uchar(value >> 8);
    at[1] = uchar(value);
}

bool writeAll(QDataStream &stream, const char *data, qint64 size)
{
    // QDataStream counts in int; the device does not.
    QIODevice *device = stream.device();
    return device && device->write(data, size) == size;
}

bool writeAll(QDataStream &stream, const QByteArray &bytes)
{
    return writeAll(stream, bytes.constData(), bytes.size());
}

bool seekTo(QDataStream &stream, qint64 position)
{
    return stream.device() && stream.device()->seek(position);
}

/// UTF-16 code units of the name, big-endian.
QByteArray unicodeName(const QString &name)
{
    QByteArray bytes;
    bytes += "8BIMluni";
    appendU32(bytes, quint32(4 + 2 * name.size()));
    appendU32(bytes, quint32(name.size()));
    for (const QChar unit : name)
        appendU16(bytes, unit.unicode());
    return bytes;
}

/// The local 8-bit form, shortened by whole characters until it fits the field.
QByteArray shortName(const QString &name)
{
    const auto splitsPair = [&name](int kept) {
        return kept > 0 && kept < name.size() && name.at(kept - 1).isHighSurrogate() && name.at(kept).isLowSurrogate();
    };
    // A character takes at least one byte, so no more than that many code units can fit.
    int kept = std::min(name.size(), PsdMaxNameBytes);
    if (splitsPair(kept))
        --kept;
    QByteArray bytes = name.left(kept).toLocal8Bit();
    while (bytes.size() > PsdMaxNameBytes) {
        --kept;
        if (splitsPair(kept))
            --kept;
        bytes = name.left(kept).toLocal8Bit();
    }
    return bytes;
}

/// One channel of a picture, encoded: the table of row lengths (u16 each, from the top row) and then the rows. Bands of
/// rows can be encoded side by side, each into a space of its own, and are moved together afterwards.
class EncodedPlane
{
public:
    void prepare(int width, int height, int bands)
    {
        m_width = width;
        m_height = height;
        m_tableBytes = 2 * qint64(height);
        const qint64 capacity = m_tableBytes + packBitsBound(width) * height;
        if (capacity > m_capacity) {
            m_bytes.reset(new uchar[size_t(capacity)]);
            m_capacity = capacity;
        }
        m_bandEnds.assign(size_t(bands), 0);
    }

    int bandCount() const { return int(m_bandEnds.size()); }

    /// `bottomUp`: the source rows run from the bottom of the picture. `premultiply`: the colour is weighted by alpha.
    void encodeBand(int band, const uchar *pixels, int channel, bool bottomUp, const uchar *premultiply)
    {
        const int first = bandStart(band);
        const int end = bandStart(band + 1);
        std::vector<uchar> row(static_cast<size_t>(m_width));
        const qint64 stride = qint64(m_width) * ChannelCount;
        uchar *out = spaceOf(band);
        for (int y = first; y < end; ++y) {
            const uchar *source = pixels + stride * (bottomUp ? m_height - 1 - y : y);
            if (premultiply && channel != 3) {
                for (int x = 0; x < m_width; ++x, source += ChannelCount)
                    row[size_t(x)] = premultiply[source[3] * 256 + source[channel]];
            } else {
                source += channel;
                for (int x = 0; x < m_width; ++x, source += ChannelCount)
                    row[size_t(x)] = *source;
            }
            const int length = packBits(row.data(), m_width, out);
            putU16(m_bytes.get() + 2 * qint64(y), length);
            out += length;
        }
        m_bandEnds[size_t(band)] = out - m_bytes.get();
    }

    /// Once every band is encoded.
    void join()
    {
        uchar *end = spaceOf(0);
        for (int band = 0; band < bandCount(); ++band) {
            uchar *space = spaceOf(band);
            const qint64 length = m_bandEnds[size_t(band)] - (space - m_bytes.get());
            if (space != end)
                std::memmove(end, space, size_t(length));
            end += length;
        }
        m_size = end - m_bytes.get();
    }

    const char *table() const { return reinterpret_cast<const char *>(m_bytes.get()); }
    qint64 tableSize() const { return m_tableBytes; }
    const char *rows() const { return table() + m_tableBytes; }
    qint64 rowsSize() const { return m_size - m_tableBytes; }
    const char *data() const { return table(); }
    qint64 size() const { return m_size; }

private:
    int bandStart(int band) const { return int(qint64(m_height) * band / bandCount()); }
    uchar *spaceOf(int band) const { return m_bytes.get() + m_tableBytes + packBitsBound(m_width) * bandStart(band); }

    std::unique_ptr<uchar[]> m_bytes;
    qint64 m_capacity = 0;
    qint64 m_tableBytes = 0;
    qint64 m_size = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<qint64> m_bandEnds;
};

/// Encodes the four channels, in bands of rows spread over the processor's cores.
void encodeChannels(EncodedPlane (&planes)[ChannelCount], const uchar *pixels, int width, int height, bool bottomUp,
                    const uchar *premultiply)
{
    // Threads pay off only for pictures of some size.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const bool large = qint64(width) * height >= 256 * 256;
    const int threads = large ? std::min(cores, 16) : 1;
    const int bands = std::min(height, (threads + ChannelCount - 1) / ChannelCount);
    for (EncodedPlane &plane : planes)
        plane.prepare(width, height, bands);

    std::atomic<int> nextJob{0};
    const int jobs = ChannelCount * bands;
    const auto work = [&] {
        for (int job = nextJob++; job < jobs; job = nextJob++)
            planes[job % ChannelCount].encodeBand(job / ChannelCount, pixels, job % ChannelCount, bottomUp,
                                                  premultiply);
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    for (EncodedPlane &plane : planes)
        plane.join();
}

void fillWithColour(uchar *pixels, qint64 count, quint32 argb)
{
    const uchar rgba[ChannelCount] = {uchar(argb >> 16), uchar(argb >> 8), uchar(argb), uchar(argb >> 24)};
    for (qint64 i = 0; i < count; ++i, pixels += ChannelCount)
        std::memcpy(pixels, rgba, ChannelCount);
}

/// colour x alpha / 255, truncated, for every alpha (high byte of the index) and colour.
const uchar *premultiplyTable()
{
    static const auto table = [] {
        std::array<uchar, 256 * 256> values{};
        for (int alpha = 0; alpha < 256; ++alpha)
            for (int colour = 0; colour < 256; ++colour)
                values[size_t(alpha * 256 + colour)] = uchar(double(colour) * (double(alpha) / 255.0));
        return values;
    }();
    return table.data();
}

/// Writes the record's four channels where the stream stands and notes their lengths in the record.
bool writeChannels(PsdLayer &layer, int width, int height, EncodedPlane (&planes)[ChannelCount], QDataStream &stream,
                   qint64 &written)
{
    const qint64 pixelCount = qint64(width) * height;
    uchar *pixels = layer.pixels;
    if (!layer.pixelSource)
        fillWithColour(pixels, pixelCount, layer.fillColour);
    else if (!layer.pixelSource(pixels))
        std::memset(pixels, 0, size_t(pixelCount * ChannelCount));

    encodeChannels(planes, pixels, width, height, true, nullptr);

    char compression[2];
    putU16(reinterpret_cast<uchar *>(compression), PackBitsCompression);
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const EncodedPlane &plane = planes[channel];
        if (!writeAll(stream, compression, 2) || !writeAll(stream, plane.data(), plane.size()))
            return false;
        const qint64 dataLength = 2 + plane.size();
        char *info = layer.channelInfo.data() + 6 * channel;
        putU16(reinterpret_cast<uchar *>(info), quint16(ChannelIds[channel]));
        const quint32 length = quint32(dataLength);
        for (int byte = 0; byte < 4; ++byte)
            info[2 + byte] = char(length >> (24 - 8 * byte));
        written += dataLength;
    }
    return true;
}

} // namespace

int packBits(const uchar *row, int length, uchar *out)
{
    uchar *next = out;
    int literalStart = 0;
    int literalCount = 0;
    const auto flushLiterals = [&] {
        if (literalCount == 0)
            return;
        *next++ = uchar(literalCount - 1);
        std::memcpy(next, row + literalStart, size_t(literalCount));
        next += literalCount;
        literalCount = 0;
    };

    const auto runEnd = [&](int start) {
        int end = start + 1;
        while (end < length && row[end] == row[start])
            ++end;
        return end;
    };
    const auto addLiteral = [&](int at) {
        // The row's last byte may make a packet of 128 literals; before it, 127 are written when another comes.
        if (literalCount == 127 && at + 1 < length)
            flushLiterals();
        if (literalCount == 0)
            literalStart = at;
        ++literalCount;
    };

    for (int i = 0; i < length;) {
        const uchar value = row[i];
        const int end = runEnd(i);
        int run = end - i;
        // Two equal bytes amid literals cost two bytes as literals, but two as a run and one more for the header of
        // the literals after it: they stay literals unless a run or the row's end follows, where both cost the same.
        if (run == 2 && literalCount > 0 && end < length && runEnd(end) - end < 3) {
            addLiteral(i);
            addLiteral(i + 1);
        } else if (run >= 2) {
            flushLiterals();
            // A run of 128 would need header -127, which not every reader takes: 127 go, the rest runs on.
            for (; run >= 128; run -= 127) {
                *next++ = uchar(-126);
                *next++ = value;
            }
            if (run == 1)
                addLiteral(end - 1);
            else {
                *next++ = uchar(1 - run);
                *next++ = value;
            }
        } else {
            addLiteral(i);
        }
        i = end;
    }
    flushLiterals();
    return int(next - out);
}

QByteArray packBits(const QByteArray &row)
{
    QByteArray encoded(int(packBitsBound(row.size())), Qt::Uninitialized);
    encoded.resize(packBits(reinterpret_cast<const uchar *>(row.constData()), row.size(),
                            reinterpret_cast<uchar *>(encoded.data())));
    return encoded;
}

QByteArray psdPascalName(const QString &name)
{
    const QByteArray bytes = shortName(name);
    const int fieldSize = (bytes.size() + 4) / 4 * 4;
    QByteArray field(fieldSize, '\0');
    field[0] = char(bytes.size());
    std::memcpy(field.data() + 1, bytes.constData(), size_t(bytes.size()));
    return field;
}

QByteArray psdBlendKey(int blendMode)
{
    switch (blendMode) {
    case 1:
        return "mul ";
    case 2:
        return "scrn";
    case 3:
        return "lddg";
    default:
        return "norm";
    }
}

QByteArray psdLayerRecord(const PsdLayer &layer)
{
    const QByteArray name = psdPascalName(layer.name);
    const QByteArray unicode = unicodeName(layer.name);

    QByteArray bytes;
    for (const int edge : {layer.top, layer.left, layer.bottom, layer.right})
        appendU32(bytes, quint32(edge));
    appendU16(bytes, ChannelCount);
    bytes.append(layer.channelInfo.data(), int(layer.channelInfo.size()));
    bytes += "8BIM";
    bytes += psdBlendKey(layer.blendMode);
    bytes += char(qBound(0, layer.opacity, 255));
    bytes += char(layer.clipping ? 1 : 0);
    const int flags = (layer.transparencyProtected ? 1 : 0) | (layer.visible ? 0 : 2) | (layer.obsolete ? 4 : 0)
                      | (layer.otherFlag ? 8 : 0) | (layer.irrelevantPixels ? 16 : 0);
    bytes += char(flags);
    bytes += '\0';
    appendU32(bytes, quint32(48 + name.size() + unicode.size()));
    appendU32(bytes, 0);
    // Blending ranges: composite grey, then each channel, source and destination, all letting everything through.
    appendU32(bytes, 40);
    for (int range = 0; range < 10; ++range)
        bytes += QByteArray("\x00\x00\xFF\xFF", 4);
    bytes += name;
    bytes += unicode;
    return bytes;
}

qint64 WriterFace::write(QDataStream &stream)
{
    const QByteArray bytes = prepare();
    if (bytes.isNull())
        return 0;
    return writeAll(stream, bytes) ? bytes.size() : -1;
}

HeaderWriter::HeaderWriter(int width, int height)
    : m_width(width)
    , m_height(height)
{
}

QByteArray HeaderWriter::prepare()
{
    QByteArray bytes("8BPS");
    appendU16(bytes, 1);
    bytes += QByteArray(6, '\0');
    appendU16(bytes, ChannelCount);
    appendU32(bytes, quint32(m_height));
    appendU32(bytes, quint32(m_width));
    appendU16(bytes, 8);
    appendU16(bytes, 3);
    return bytes;
}

QByteArray ColorModeWriter::prepare()
{
    return QByteArray(4, '\0');
}

QByteArray ImageResWriter::prepare()
{
    return QByteArray(4, '\0');
}

LayerMaskWriter::LayerMaskWriter(std::vector<PsdLayer> *layers, int width, int height, qint64 sectionStart)
    : m_layers(layers)
    , m_width(width)
    , m_height(height)
    , m_sectionStart(sectionStart)
{
}

qint64 LayerMaskWriter::write(QDataStream &stream)
{
    const int count = int(std::min<size_t>(m_layers->size(), PsdMaxLayers));
    if (count == 0) {
        // Without records the layer information is left empty; a count of none is not what readers expect there.
        QByteArray empty;
        appendU32(empty, 8);
        appendU32(empty, 0);
        appendU32(empty, 0);
        return writeAll(stream, empty) ? empty.size() : -1;
    }

    qint64 recordBytes = 2;
    for (int i = 0; i < count; ++i)
        recordBytes += psdLayerRecord((*m_layers)[size_t(i)]).size();
    if (!seekTo(stream, m_sectionStart + 8 + recordBytes))
        return -1;

    // One pixel buffer serves every record in turn.
    std::vector<uchar> pixels(size_t(qint64(m_width) * m_height * ChannelCount));
    EncodedPlane planes[ChannelCount];
    qint64 channelBytes = 0;
    for (int i = 0; i < count; ++i) {
        PsdLayer &layer = (*m_layers)[size_t(i)];
        layer.pixels = pixels.data();
        const bool channelsWritten = writeChannels(layer, m_width, m_height, planes, stream, channelBytes);
        layer.pixels = nullptr;
        if (!channelsWritten)
            return -1;
    }

    // The layer information is padded to an even length, which is what its length field announces.
    const qint64 unpadded = recordBytes + channelBytes;
    const qint64 length = unpadded + (unpadded & 1);
    if (length + 8 > qint64(std::numeric_limits<quint32>::max()))
        return -1;
    if (length != unpadded && !writeAll(stream, QByteArray(1, '\0')))
        return -1;
    QByteArray records;
    appendU32(records, quint32(length + 8));
    appendU32(records, quint32(length));
    appendU16(records, count);
    for (int i = 0; i < count; ++i)
        records += psdLayerRecord((*m_layers)[size_t(i)]);
    if (!seekTo(stream, m_sectionStart) || !writeAll(stream, records))
        return -1;

    const QByteArray globalMask(4, '\0');
    if (!seekTo(stream, m_sectionStart + 8 + length) || !writeAll(stream, globalMask))
        return -1;
    return length + 12;
}

ImageDataWriter::ImageDataWriter(const QImage *composite)
    : m_composite(composite)
{
}

qint64 ImageDataWriter::write(QDataStream &stream)
{
    const QImage picture = m_composite->convertToFormat(QImage::Format_RGBA8888);
    const int width = picture.width();
    const int height = picture.height();
    // Rows of a QImage may be padded; these are not, with four bytes a pixel.
    EncodedPlane planes[ChannelCount];
    encodeChannels(planes, picture.constBits(), width, height, false, premultiplyTable());

    char compression[2];
    putU16(reinterpret_cast<uchar *>(compression), PackBitsCompression);
    if (!writeAll(stream, compression, 2))
        return -1;
    m_length = 2;
    for (const EncodedPlane &plane : planes) {
        if (!writeAll(stream, plane.table(), plane.tableSize()))
            return -1;
        m_length += plane.tableSize();
    }
    for (const EncodedPlane &plane : planes) {
        if (!writeAll(stream, plane.rows(), plane.rowsSize()))
            return -1;
        m_length += plane.rowsSize();
    }
    return m_length;
}

bool PsdExporter(const QString &path, std::vector<PsdLayer> &layers, const QImage *composite)
{
    if (!composite || composite->isNull() || composite->width() > PsdMaxSide || composite->height() > PsdMaxSide)
        return false;
    AtomicFile file(path);
    if (!file.isGood()) {
        qDebug() << "创建文件夹失败";
        return false;
    }

    const bool written = [&] {
        QDataStream stream(file.device());
        const int width = composite->width();
        const int height = composite->height();
        HeaderWriter header(width, height);
        ColorModeWriter colorMode;
        ImageResWriter resources;
        qint64 sectionStart = 0;
        for (WriterFace *writer : std::initializer_list<WriterFace *>{&header, &colorMode, &resources}) {
            const qint64 size = writer->write(stream);
            if (size < 0)
                return false;
            sectionStart += size;
        }
        LayerMaskWriter layerMask(&layers, width, height, sectionStart);
        ImageDataWriter imageData(composite);
        return layerMask.write(stream) >= 0 && imageData.write(stream) >= 0;
    }();

    return written && file.commit();
}
