#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QDataStream;

// The layered PSD export: RGB, 8 bits, four channels, every channel PackBits-compressed. The canvas gathers the records
// and hands over the flattened picture; these writers only turn them into bytes.

/// The most records the layer count (a signed 16-bit number) can announce.
constexpr int PsdMaxLayers = 32767;
/// The largest width and height of a document of the format.
constexpr int PsdMaxSide = 30000;
/// The most bytes the length-prefixed name holds; the Unicode name has no such limit.
constexpr int PsdMaxNameBytes = 255;

/// One layer record of the file.
struct PsdLayer
{
    /// Fills a document-sized RGBA buffer, not premultiplied, rows from the bottom of the picture. False when the
    /// pixels cannot be had; the layer is then written fully transparent.
    using PixelSource = std::function<bool(uchar *pixels)>;

    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    /// The part of the canvas that is exported, in canvas coordinates.
    QRect crop;
    /// 0xAARRGGBB of a record without a pixel source, which is filled with it (the background).
    quint32 fillColour = 0;
    int opacity = 255;
    bool transparencyProtected = false;
    bool visible = true;
    // The other flag bits, always clear.
    bool obsolete = false;
    bool irrelevantPixels = false;
    bool otherFlag = false;
    QString name;
    bool clipping = false;
    /// A LayerInfo::BlendMode value.
    int blendMode = 0;
    /// The buffer shared by all records while their channels are written.
    uchar *pixels = nullptr;
    /// (id i16, data length u32) for red, green, blue and transparency, known once the channels are written.
    std::array<char, 24> channelInfo{};
    PixelSource pixelSource;
};

// PackBits

/// The most bytes a row of `length` bytes can take once encoded.
constexpr qint64 packBitsBound(qint64 length)
{
    return 2 * length;
}

/// Encodes one row into `out`, which has room for packBitsBound(length) bytes; returns the encoded length.
int packBits(const uchar *row, int length, uchar *out);
QByteArray packBits(const QByteArray &row);

// Records

/// The record's name as the length-prefixed field: the length byte, the name in the local 8-bit code page (cut at a
/// character boundary to at most PsdMaxNameBytes bytes), zero bytes up to a multiple of 4.
QByteArray psdPascalName(const QString &name);
/// The bytes of one layer record, channel info as the record holds it.
QByteArray psdLayerRecord(const PsdLayer &layer);
/// The four-character key of a LayerInfo::BlendMode value.
QByteArray psdBlendKey(int blendMode);

// Writers, each used once through write(). write() returns the bytes written, or -1 when writing failed.

class WriterFace
{
public:
    virtual ~WriterFace() = default;
    /// The section's bytes; null for a writer that writes as it goes.
    virtual QByteArray prepare() = 0;
    virtual qint64 write(QDataStream &stream);
};

class HeaderWriter : public WriterFace
{
public:
    HeaderWriter(int width, int height);
    QByteArray prepare() override;

private:
    int m_width;
    int m_height;
};

class ColorModeWriter : public WriterFace
{
public:
    QByteArray prepare() override;
};

class ImageResWriter : public WriterFace
{
public:
    QByteArray prepare() override;
};

/// The layer and mask information. Only one record's channel data is in memory at a time: the records' channel data
/// goes to the file first, behind room left for the records, which follow once their channel lengths are known.
class LayerMaskWriter : public WriterFace
{
public:
    /// `sectionStart` is where the section begins in the stream's device.
    LayerMaskWriter(std::vector<PsdLayer> *layers, int width, int height, qint64 sectionStart);
    QByteArray prepare() override { return {}; }
    qint64 write(QDataStream &stream) override;

private:
    std::vector<PsdLayer> *m_layers;
    int m_width;
    int m_height;
    qint64 m_sectionStart;
};

/// The merged picture, premultiplied.
class ImageDataWriter : public WriterFace
{
public:
    explicit ImageDataWriter(const QImage *composite);
    QByteArray prepare() override { return {}; }
    qint64 write(QDataStream &stream) override;

private:
    const QImage *m_composite;
    qint64 m_length = 0;
};

/// Writes the file; the document has the composite's size, at most PsdMaxSide on either side. The records come bottom
/// first; beyond PsdMaxLayers the top ones are left out. The file appears only once it is complete: false, with nothing
/// at `path` changed, when it cannot be written. Pixel sources that read from the GPU need the context current for the
/// whole call.
bool PsdExporter(const QString &path, std::vector<PsdLayer> &layers, const QImage *composite);
