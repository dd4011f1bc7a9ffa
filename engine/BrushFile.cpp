// Brush files (.bru). Integers are signed, 32 bits wide and big-endian.
//
// Header, 100 bytes:  "qyxbru", version, file size, zeros.
// Then per brush a 50-byte record header:  two unused flags, the lengths of the four parts, the record's end, zeros;
// and its parts:  the Brush message, the icon, the shape image, the texture image.
//
// Version 1 holds one brush, whose flags and lengths stand in the file header behind the size.

#include "engine/BrushFile.h"

#include "engine/BrushPkgManager.h"
#include "engine/protobuf/BrushModel.pb.h"
#include "engine/protobuf/Validation.h"
#include "engine/render/BrushImages.h"
#include "engine/render/CustomBrushImages.h"
#include "engine/storage/AppPaths.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/ByteOrder.h"
#include "engine/util/FileUtils.h"
#include "services/Toast.h"

#include <QDataStream>
#include <QDir>

#include <algorithm>
#include <array>

namespace {

constexpr char Magic[] = "qyxbru";
constexpr int Version = 3;
constexpr int SingleBrushVersion = 1;

constexpr int HeaderSize = 100;
constexpr int VersionOffset = 6;
constexpr int FileSizeOffset = 10;
constexpr int SingleRecordOffset = 14;

constexpr int RecordHeaderSize = 50;
constexpr int LengthsOffset = 8;
constexpr int RecordEndOffset = 24;

constexpr int CopyChunkSize = 4096;

enum Image { Icon, Shape, Texture, ImageCount };

struct Record
{
    qint64 dataOffset = 0;
    int brushBytes = 0;
    std::array<int, ImageCount> imageBytes{};
    /// False when the lengths do not fit between the record's start and its end; nothing of it is read then.
    bool fits = true;
};

/// None unless the parts lie between `dataOffset` and `end`.
std::optional<Record> checkedRecord(const QByteArray &header, qint64 dataOffset, qint64 end)
{
    const auto length = [&](int part) { return readU32BE(header.data(), LengthsOffset + 4 * part); };
    const Record record{dataOffset, length(0), {length(1), length(2), length(3)}};
    qint64 dataEnd = dataOffset + std::max(record.brushBytes, 0);
    for (const int bytes : record.imageBytes) {
        if (bytes < 0)
            return std::nullopt;
        dataEnd += bytes;
    }
    return dataEnd <= end ? std::optional(record) : std::nullopt;
}

/// Empty when the chain of records is broken (a record's end at or before its start, or past the file): then where
/// the next record starts is unknown, and nothing is taken from the file. A record whose lengths overrun its own end
/// is listed as not fitting, and the records after it are still read.
std::vector<Record> listRecords(QFile &file, qint64 fileSize)
{
    std::vector<Record> records;
    for (qint64 pos = HeaderSize; pos < fileSize;) {
        const QByteArray header = file.seek(pos) ? file.read(RecordHeaderSize) : QByteArray();
        if (header.size() != RecordHeaderSize)
            return {};
        const qint64 end = readU32BE(header.data(), RecordEndOffset);
        if (end <= pos || end > fileSize)
            return {};
        Record unfit;
        unfit.fits = false;
        records.push_back(checkedRecord(header, pos + RecordHeaderSize, end).value_or(unfit));
        pos = end;
    }
    return records;
}

/// Reads the brush and stores its images at the given paths.
std::optional<Brush> readBrush(QFile &file, const Record &record, const std::array<QString, ImageCount> &imagePaths)
{
    if (!record.fits || record.brushBytes <= 0 || !file.seek(record.dataOffset))
        return std::nullopt;
    const QByteArray message = file.read(record.brushBytes);
    Brush brush;
    if (message.size() != record.brushBytes || !brush.ParseFromArray(message.data(), message.size()))
        return std::nullopt;
    clearUnsafeBrushImages(brush);

    QDataStream in(&file);
    const std::array references{brush.mutable_iconpath(), brush.mutable_masktexpath(), brush.mutable_texpath()};
    for (const Image image : {Icon, Shape, Texture}) {
        if (record.imageBytes[image] == 0)
            continue;
        if (!copyStreamToFile(in, record.imageBytes[image], imagePaths[image]))
            return std::nullopt;
        *references[image] = QFileInfo(imagePaths[image]).fileName().toStdString();
    }
    return brush;
}

struct ExportedImage
{
    bool builtIn = false;
    int bytes = 0;
};

/// Only the user's own images travel with a brush.
ExportedImage appendImage(QDataStream &out, const std::string &reference, BrushImageRole role)
{
    const BrushImageFile file = resolveBrushImage(QString::fromStdString(reference), role);
    if (file.source == BrushImageSource::User)
        return {false, appendFileToStream(out, file.path)};
    return {file.source != BrushImageSource::None, 0};
}

QByteArray recordBytes(const Brush &brush, int offset)
{
    QByteArray parts;
    QDataStream out(&parts, QIODevice::WriteOnly);
    const std::string message = brush.SerializeAsString();
    const int brushBytes = out.writeRawData(message.data(), int(message.size()));
    const ExportedImage shape = appendImage(out, brush.masktexpath(), BrushImageRole::Shape);
    const ExportedImage texture = appendImage(out, brush.texpath(), BrushImageRole::Texture);

    QByteArray header;
    for (const int value : {int(shape.builtIn), int(texture.builtIn), brushBytes, 0, shape.bytes, texture.bytes,
                            offset + RecordHeaderSize + parts.size()})
        header += u32ToBytesBE(value);
    return header.leftJustified(RecordHeaderSize, '\0') + parts;
}

} // namespace

bool copyStreamToFile(QDataStream &in, int length, const QString &path)
{
    AppPaths::ensureDir(QFileInfo(path).absolutePath());
    AtomicFile file(path);
    if (!file.isGood()) {
        qDebug("创建文件夹失败");
        return false;
    }
    char buffer[CopyChunkSize];
    while (length > 0) {
        const int got = in.readRawData(buffer, std::min(length, CopyChunkSize));
        if (got <= 0 || !file.write(buffer, got))
            return false;
        length -= got;
    }
    return file.commit();
}

int appendFileToStream(QDataStream &out, const QString &path)
{
    const QByteArray bytes = readBinaryFile(path).value_or(QByteArray());
    return out.writeRawData(bytes.data(), bytes.size());
}

bool BrushPkgManager::exportBrushes(const QList<const Brush *> &brushes, const QString &path) const
{
    QByteArray records;
    for (const Brush *brush : brushes) {
        if (brush)
            records += recordBytes(*brush, HeaderSize + records.size());
    }
    const QByteArray header = Magic + u32ToBytesBE(Version) + u32ToBytesBE(HeaderSize + records.size());
    AppPaths::ensureDir(QFileInfo(path).absolutePath());
    return writeFileAtomically(path, header.leftJustified(HeaderSize, '\0') + records);
}

QList<BrushSuper *> BrushPkgManager::importBrushes(const QString &path, BrushPackageEntry *package)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 fileSize = file.size();
    // A header that is cut short reads as zeros, and then no record fits into the file.
    const QByteArray header = file.read(HeaderSize).leftJustified(HeaderSize, '\0');
    if (!header.startsWith(Magic) || readU32BE(header.data(), FileSizeOffset) != fileSize)
        return {};
    const int version = readU32BE(header.data(), VersionOffset);
    if (version > Version) {
        showToast("笔刷版本错误");
        return {};
    }

    std::vector<Record> records;
    if (version != SingleBrushVersion)
        records = listRecords(file, fileSize);
    else if (const std::optional<Record> record = checkedRecord(header.mid(SingleRecordOffset), HeaderSize, fileSize))
        records = {*record};

    const qint64 time = uniqueTime();
    m_lastTime = time + 1; // names the textures
    QList<BrushSuper *> added;
    for (size_t index = 0; index < records.size(); ++index) {
        const QString suffix = version == SingleBrushVersion ? QString() : '_' + QString::number(index);
        const auto pathIn = [&](const QDir &folder, qint64 name) {
            return folder.filePath(QString::number(name) + suffix);
        };
        const std::array imagePaths{pathIn(m_iconFolder, time), pathIn(m_shapeFolder, time),
                                    pathIn(m_texFolder, time + 1)};

        const std::optional<Brush> brush = readBrush(file, records[index], imagePaths);
        if (BrushSuper *slot = brush ? addBrush(QString::fromStdString(brush->name()), package, &*brush) : nullptr) {
            added.append(slot);
            continue;
        }
        for (const QString &imagePath : imagePaths)
            removePath(imagePath);
    }
    return added;
}
