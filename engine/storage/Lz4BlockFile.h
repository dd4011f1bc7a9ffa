#pragma once

#include <QByteArray>
#include <QFile>
#include <QRect>

#include <memory>
#include <optional>

class AtomicFile;

struct Lz4BlockHeader
{
    int version = 0;
    int width = 0;
    int height = 0;
    bool flag = false;
    QByteArray magic; ///< as read; not used for writing

    bool hasMagic() const;
};

struct Lz4Block
{
    QRect rect; ///< in GL coordinates: y counts from the bottom row
    QByteArray data; ///< RGBA, bottom row first
};

/// Pixels on disk: a 100-byte header, then rectangles that are each compressed as one LZ4 block.
class Lz4BlockFile
{
public:
    Lz4BlockFile();
    ~Lz4BlockFile();

    /// A file at `path` stays as it is until endWrite() succeeds.
    bool create(const QString &path, const Lz4BlockHeader &header);
    bool writeBlock(const Lz4Block &block);
    /// As above, packing into `scratch`, which grows as needed and can be kept for the next block.
    bool writeBlock(const Lz4Block &block, QByteArray &scratch);
    /// False when anything since create() has failed. Unflushed, the file is left to the disk's own pace.
    bool endWrite(bool flush = true);

    /// None when there is no such file. Blocks can be read only when the header has the magic.
    std::optional<Lz4BlockHeader> open(const QString &path);
    /// None at the end, and from the first block on that is cut short, leaves the header's size or does not unpack to
    /// exactly its rectangle. The caller checks the header's size first, since that is what bounds a block's memory.
    std::optional<Lz4Block> readBlock();
    /// Whether reading ended at something other than the end of the blocks.
    bool isDamaged() const { return m_damaged; }
    void endRead();

private:
    std::optional<Lz4Block> unpackBlock(const QByteArray &blockHeader);

    std::unique_ptr<AtomicFile> m_output;
    QFile m_input;
    QSize m_size;
    bool m_damaged = false;
};
