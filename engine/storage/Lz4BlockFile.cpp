/*
 * Writes and reads a file of LZ4-compressed pixel rectangles behind a fixed-size header. Writing
 * goes through create(), writeBlock() for each rectangle and endWrite(), which commits the output.
 * Reading starts with open(), whose header supplies the size that later block rectangles are
 * checked against, and continues with readBlock() until it returns nothing. The damage flag then
 * tells a normal end from a broken file.
 */
#include "engine/storage/Lz4BlockFile.h"

#include "engine/protobuf/Validation.h"
#include "engine/storage/AppPaths.h"
#include "engine/storage/StorageConstants.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/ByteOrder.h"

#include <QFileInfo>

#include <lz4.h>

namespace {

// The array's terminating zero is not part of the file, hence the minus one.
constexpr int MagicSize = sizeof Lz4BlockFileMagic - 1;
constexpr int FileHeaderSize = 100;
constexpr int BlockHeaderSize = 24;

QByteArray bigEndianInts(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += u32ToBytesBE(value);
    return bytes;
}

} // namespace

bool Lz4BlockHeader::hasMagic() const
{
    return magic == Lz4BlockFileMagic;
}

Lz4BlockFile::Lz4BlockFile() = default;
Lz4BlockFile::~Lz4BlockFile() = default;

bool Lz4BlockFile::create(const QString &path, const Lz4BlockHeader &header)
{
    m_output.reset();
    if (path.isEmpty() || !AppPaths::ensureDir(QFileInfo(path).absolutePath()))
        return false;
    m_output = std::make_unique<AtomicFile>(path);
    const QByteArray fields =
        Lz4BlockFileMagic + bigEndianInts({header.version, header.width, header.height}) + char(header.flag);
    // Zero bytes fill the header up to 100, so the blocks start at a fixed offset whatever the
    // fields take up.
    return m_output->write(fields.leftJustified(FileHeaderSize, '\0'));
}

bool Lz4BlockFile::writeBlock(const Lz4Block &block)
{
    QByteArray packed;
    return writeBlock(block, packed);
}

bool Lz4BlockFile::writeBlock(const Lz4Block &block, QByteArray &scratch)
{
    if (!m_output)
        return false;
    // The buffer only grows, so one kept between calls settles at the largest bound; packedSize,
    // not its size, says how much to write.
    if (const int bound = LZ4_compressBound(block.data.size()); scratch.size() < bound)
        scratch.resize(bound);
    const int packedSize =
        LZ4_compress_fast(block.data.constData(), scratch.data(), block.data.size(), scratch.size(), 1);
    if (packedSize <= 0) {
        // Dropping the output makes later writeBlock() and endWrite() calls fail too, so a file
        // lacking this block is never committed.
        m_output.reset();
        return false;
    }
    const QRect &rect = block.rect;
    return m_output->write(
               bigEndianInts({block.data.size(), packedSize, rect.x(), rect.y(), rect.width(), rect.height()}))
           && m_output->write(scratch.constData(), packedSize);
}

bool Lz4BlockFile::endWrite(bool flush)
{
    // Moving the output out ends the session whatever the result: a second endWrite() returns
    // false until create() runs again.
    const std::unique_ptr<AtomicFile> output = std::move(m_output);
    return output && (flush ? output->commit() : output->commitUnflushed());
}

std::optional<Lz4BlockHeader> Lz4BlockFile::open(const QString &path)
{
    endRead();
    m_damaged = false;
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    m_input.setFileName(path);
    if (!m_input.open(QIODevice::ReadOnly)) {
        m_damaged = true;
        return std::nullopt;
    }

    const QByteArray bytes = m_input.read(FileHeaderSize);
    Lz4BlockHeader header;
    header.magic = bytes.left(MagicSize).constData();
    if (!header.hasMagic() || bytes.size() < FileHeaderSize) {
        // A file with the magic but fewer than 100 bytes counts as cut short; one without the
        // magic is merely a different kind of file.
        m_damaged = header.hasMagic();
        endRead();
        return header;
    }
    header.version = readU32BE(bytes.constData(), MagicSize);
    header.width = readU32BE(bytes.constData(), MagicSize + 4);
    header.height = readU32BE(bytes.constData(), MagicSize + 8);
    header.flag = bytes[MagicSize + 12] != '\0';
    m_size = {header.width, header.height};
    return header;
}

std::optional<Lz4Block> Lz4BlockFile::readBlock()
{
    if (!m_input.isOpen() || m_input.atEnd())
        return std::nullopt;
    const QByteArray blockHeader = m_input.read(BlockHeaderSize);
    const bool complete = blockHeader.size() == BlockHeaderSize;
    // A raw size of 0 marks the end of the blocks. The writer adds no such mark, so plain end of
    // file is accepted above as well.
    const bool terminator = complete && readU32BE(blockHeader.constData(), 0) == 0;

    std::optional<Lz4Block> block = complete && !terminator ? unpackBlock(blockHeader) : std::nullopt;
    if (!block) {
        m_damaged = !terminator;
        // Closing the input makes every further call return nothing, while the damage flag keeps
        // its value until the next open().
        endRead();
    }
    return block;
}

void Lz4BlockFile::endRead()
{
    m_input.close();
}

std::optional<Lz4Block> Lz4BlockFile::unpackBlock(const QByteArray &blockHeader)
{
    const auto field = [&](int index) { return readU32BE(blockHeader.constData(), 4 * index); };
    const int rawSize = field(0), packedSize = field(1);
    const int x = field(2), y = field(3), width = field(4), height = field(5);

    if (!isRangeInside(x, width, m_size.width()) || !isRangeInside(y, height, m_size.height()))
        return std::nullopt;
    // Four bytes per pixel: a 64 x 64 rectangle needs a raw size of 16384. The 64-bit product
    // cannot overflow.
    if (rawSize > LZ4_MAX_INPUT_SIZE || rawSize % 4 != 0 || rawSize / 4 != qint64(width) * height)
        return std::nullopt;
    // Checked before reading, so a false length cannot ask for more than the file still holds.
    if (packedSize <= 0 || packedSize > LZ4_compressBound(rawSize) || packedSize > m_input.bytesAvailable())
        return std::nullopt;

    const QByteArray packed = m_input.read(packedSize);
    QByteArray data(rawSize, Qt::Uninitialized);
    if (LZ4_decompress_safe(packed.constData(), data.data(), packed.size(), rawSize) != rawSize)
        return std::nullopt;
    return Lz4Block{QRect(x, y, width, height), data};
}
