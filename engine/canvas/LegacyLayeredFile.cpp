#include "engine/canvas/LegacyLayeredFile.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/ByteOrder.h"

#include <QDebug>
#include <QFile>
#include <QTextCodec>

#include <optional>
#include <vector>

namespace {

constexpr char Magic[] = "qyxpc";
constexpr int MagicSize = 5;
constexpr int HeaderSize = 200;
constexpr int Version = 1;

struct Entry
{
    QByteArray name;
    QByteArray id;
    qint64 pixelsAt = 0;
};

/// Reads a u32 length and that many bytes, when the file has them.
bool readField(QFile &file, QByteArray &field)
{
    const QByteArray length = file.read(4);
    if (length.size() != 4)
        return false;
    const qint64 size = quint32(readU32LE(length.constData(), 0));
    if (size > file.size() - file.pos())
        return false;
    field = file.read(size);
    return field.size() == size;
}

/// A layer name of the file. Files of this program hold UTF-8; older ones, written on systems whose 8-bit code page
/// is GBK, hold that. A name is taken as UTF-8 only when all of it is valid UTF-8, so that a GBK name is not turned
/// into stray characters; anything else is read as GB18030, which covers GBK and shows bytes of neither as U+FFFD.
QString layerName(const QByteArray &bytes)
{
    // A byte order mark at the start is part of the name as the file has it, not a header to skip.
    QTextCodec::ConverterState utf8State(QTextCodec::IgnoreHeader);
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &utf8State);
    if (utf8State.invalidChars == 0 && utf8State.remainingChars == 0)
        return utf8;
    static QTextCodec *const gbk = QTextCodec::codecForName("GB18030");
    return gbk ? gbk->toUnicode(bytes) : utf8;
}

} // namespace

bool writeLayeredFile(const QString &path, QList<Layer *> *layers)
{
    if (!layers || layers->isEmpty() || !layers->first())
        return false;
    const int width = layers->first()->width();
    const int height = layers->first()->height();
    const qint64 pixelBytes = qint64(width) * height * 4;

    AtomicFile file(path);
    if (!file.isGood()) {
        qDebug() << "创建文件夹失败";
        return false;
    }
    QByteArray header(Magic, MagicSize);
    header += u32ToBytesLE(width);
    header += u32ToBytesLE(height);
    header += u32ToBytesLE(Version);
    header += u32ToBytesLE(layers->size());
    header.append(HeaderSize - header.size(), '\0');
    file.write(header);

    for (const Layer *layer : *layers) {
        const QByteArray name = layer ? QByteArray::fromStdString(layer->name()) : QByteArray();
        const QByteArray id = layer ? QByteArray::fromStdString(layer->id()) : QByteArray();
        file.write(u32ToBytesLE(name.size()) + name + u32ToBytesLE(id.size()) + id);
        // Every block has the first layer's size; a layer of another size is cut or padded with transparency.
        PixelBuffer pixels = layer ? layer->readPixels() : PixelBuffer();
        pixels.resize(int(pixelBytes));
        if (layer && layer->width() * qint64(layer->height()) * 4 != pixelBytes)
            pixels.fill(0);
        file.write(pixels);
    }
    return file.commit();
}

namespace {

/// What the header and the entries of a layered file hold, looked at before anything changes.
struct Contents
{
    qint64 width = 0;
    qint64 height = 0;
    qint64 count = 0;
    qint64 pixelBytes = 0;
    std::vector<Entry> entries;
};

/// The header and every entry, or nothing when the file is damaged anywhere.
std::optional<Contents> readContents(QFile &file)
{
    const QByteArray header = file.read(HeaderSize);
    if (header.size() < MagicSize || !header.startsWith(QByteArray(Magic, MagicSize))) {
        qDebug() << "文件格式不正确";
        return std::nullopt;
    }
    if (header.size() < HeaderSize) {
        qDebug() << "文件格式不正确";
        return std::nullopt;
    }
    Contents contents;
    const qint64 width = contents.width = quint32(readU32LE(header.constData(), 5));
    const qint64 height = contents.height = quint32(readU32LE(header.constData(), 9));
    const qint64 version = quint32(readU32LE(header.constData(), 13));
    const qint64 count = contents.count = quint32(readU32LE(header.constData(), 17));
    if (version >= 2) {
        qDebug() << "版本不兼容";
        return std::nullopt;
    }

    // Every entry is looked at before the canvas changes, so that a damaged file touches nothing. An entry takes at
    // least its two lengths and its pixels, which bounds what a count or a size can make this allocate.
    const qint64 available = file.size() - HeaderSize;
    // Divided, as the product of two damaged sizes may not even fit 64 bits.
    const bool sizeFits = width > 0 && height > 0 && width * 4 <= available && height <= available / (width * 4);
    const qint64 pixelBytes = contents.pixelBytes = sizeFits ? width * height * 4 : 0;
    if (!sizeFits || pixelBytes >= (qint64(1) << 31) - 64 || count == 0 || count > available / (8 + pixelBytes)) {
        qDebug() << "文件格式不正确";
        return std::nullopt;
    }
    contents.entries.resize(static_cast<size_t>(count));
    for (Entry &entry : contents.entries) {
        if (!readField(file, entry.name) || !readField(file, entry.id) || pixelBytes > file.size() - file.pos()) {
            qDebug() << "文件格式不正确";
            return std::nullopt;
        }
        entry.pixelsAt = file.pos();
        file.seek(file.pos() + pixelBytes);
    }
    return contents;
}

} // namespace

std::optional<QStringList> readLayeredFileNames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Contents> contents = readContents(file);
    if (!contents)
        return std::nullopt;
    QStringList names;
    for (const Entry &entry : contents->entries)
        names.append(layerName(entry.name));
    return names;
}

bool readLayeredFile(const QString &path, CoreFunctionWidget *canvas, LayerStack *layers)
{
    QFile file(path);
    if (!canvas || !layers || !file.open(QIODevice::ReadOnly)) {
        qDebug() << "打开文件失败";
        return false;
    }
    const std::optional<Contents> contents = readContents(file);
    if (!contents)
        return false;
    const qint64 width = contents->width;
    const qint64 height = contents->height;
    const qint64 count = contents->count;
    const qint64 pixelBytes = contents->pixelBytes;
    const std::vector<Entry> &entries = contents->entries;

    const ContextUseGuard context(canvas);
    if (std::max(width, height) > canvas->maxTextureSize()) {
        qDebug() << "文件格式不正确";
        return false;
    }
    canvas->setUpDocument(int(width), int(height), DrawData::SELF_DEFINE);
    const int key = canvas->ownKey();
    CommandContext command = canvas->userCommand(key);
    command.send = false;
    for (qint64 have = layers->layerCountOf(key); have < count; ++have)
        canvas->addLayer(command);

    for (int i = 0; i < int(count); ++i) {
        Layer *layer = layers->layerAt(key, i);
        const Entry &entry = entries[size_t(i)];
        if (!layer || !file.seek(entry.pixelsAt))
            return false;
        const PixelBuffer pixels = file.read(pixelBytes);
        if (pixels.size() != pixelBytes)
            return false;
        layer->setName(layerName(entry.name).toStdString());
        layer->setId(entry.id.toStdString());
        layer->writePixels(pixels);
        canvas->notifyLayerContentChanged(layer);
    }
    canvas->markDirtyAndUpdate(std::nullopt, key);
    return true;
}
