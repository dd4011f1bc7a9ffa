#include "engine/canvas/LayerFiles.h"

#include "engine/render/GlScopes.h"
#include "engine/render/GlTexture.h"
#include "engine/render/GlWorkers.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/FileHelpers.h"
#include "engine/storage/Lz4BlockFile.h"

#include <QFileInfo>

#include <deque>
#include <future>

namespace {

/// From this version on the blocks of a file are exactly the layer's content bounds.
constexpr int LayerFileVersion = 2;
/// Each holds a layer's pixels in memory, up to 144 MB.
constexpr size_t LayersInFlight = 3;
/// Layers are read, unpacked and made into textures this many at a time, beside the GUI thread.
constexpr int UploadThreads = 3;

bool writeLayerFile(const QString &path, QSize size, const Lz4Block &block)
{
    Lz4BlockFile file;
    return file.create(path, {LayerFileVersion, size.width(), size.height(), true, {}})
           && (block.data.isEmpty() || file.writeBlock(block)) && file.endWrite();
}

struct LayerFile
{
    std::vector<Lz4Block> blocks;
    bool hasExactBounds = true;
    bool damaged = false;
    /// The whole layer, from a file without a header.
    PixelBuffer rawPixels;
    /// Made from a block that covers the whole layer, in place of that block.
    GLuint texture = 0;
};

LayerFile readLayerFile(const QString &path, QSize size, bool mayBeRaw)
{
    const qint64 layerBytes = PixelRect::ofSize(size.width(), size.height()).byteCount();
    LayerFile content;
    Lz4BlockFile file;
    const std::optional<Lz4BlockHeader> header = file.open(path);
    if (header && !header->hasMagic()) {
        if (mayBeRaw && QFileInfo(path).size() == layerBytes)
            content.rawPixels = readRawFile(path).value_or(PixelBuffer());
    } else if (header && QSize(header->width, header->height) == size) {
        content.hasExactBounds = header->version >= LayerFileVersion;
        // Blocks that cover the layer several times over are no layer file, and would take any amount of memory.
        qint64 allowance = 2 * layerBytes;
        while (std::optional<Lz4Block> block = file.readBlock()) {
            content.damaged = (allowance -= block->data.size()) < 0;
            if (content.damaged)
                break;
            content.blocks.push_back(std::move(*block));
        }
    }
    content.damaged = content.damaged || file.isDamaged();
    return content;
}

/// Marks the layer modified, so that the next save writes its file in the current form.
void shrinkToContent(Layer &layer)
{
    layer.setDirtyRect(opaqueBounds(*layer.canvas(), true), true);
}

/// The file holds the pixels just as a block would, so they go to the layer unchanged.
void uploadRawPixels(Layer &layer, const PixelBuffer &pixels)
{
    layer.writePixels(pixels);
    shrinkToContent(layer);
}

/// On a thread with a context of its own: a block that covers the whole layer becomes its texture, so that the layer
/// takes it as it is and the GUI thread copies nothing.
LayerFile readLayerTexture(const QString &path, QSize size, bool mayBeRaw)
{
    LayerFile content = readLayerFile(path, size, mayBeRaw);
    if (content.blocks.size() == 1 && content.blocks.front().rect == QRect(QPoint(), size)) {
        content.texture = createTexture(size.width(), size.height(), content.blocks.front().data.constData());
        content.blocks.clear();
        currentGl()->glFinish();
    }
    return content;
}

void uploadBlocks(Layer &layer, const LayerFile &content)
{
    if (content.texture) {
        RenderTarget *target = layer.canvas()->target();
        target->adoptTexture(content.texture);
        layer.addDirtyRect(target->rect());
    }
    for (const Lz4Block &block : content.blocks)
        layer.writePixelsGl(block.data, block.rect.x(), block.rect.y(), block.rect.width(), block.rect.height());
    layer.setModified(false);
    if (!content.hasExactBounds)
        shrinkToContent(layer);
}

} // namespace

bool writeLayerFiles(const std::vector<Layer *> &layers, const DraftLayout &target)
{
    std::deque<std::future<bool>> writes;
    const auto finishAllBut = [&](size_t count) {
        for (; writes.size() > count; writes.pop_front()) {
            if (!writes.front().get())
                return false;
        }
        return true;
    };

    for (const Layer *layer : layers) {
        const PixelRect bounds = layer->dirtyRect().intersected(layer->canvas()->rect());
        Lz4Block block{QRect(bounds.left, layer->height() - bounds.bottom, bounds.width(), bounds.height()), {}};
        if (!bounds.isEmpty())
            block.data = layer->readPixelsInRect(bounds);
        if (block.data.size() != bounds.byteCount() || !finishAllBut(LayersInFlight - 1))
            return false;
        writes.push_back(std::async(std::launch::async, writeLayerFile, target.layerFilePath(layer->id()),
                                    layer->canvas()->size(), std::move(block)));
    }
    return finishAllBut(0);
}

bool readLayerFiles(const std::vector<Layer *> &layers, const DraftFolder &draft)
{
    GlWorkers workers(std::min(int(layers.size()), UploadThreads));
    const auto readLater = [&](const Layer *layer) {
        const QString path = draft.layerFilePath(layer->id());
        const QSize size = layer->canvas()->size();
        const bool mayBeRaw = !draft.info()->compresslayerdata();
        if (workers.count() == 0 || !layer->canvas()->target())
            return std::async(std::launch::async, readLayerFile, path, size, mayBeRaw);
        auto promise = std::make_shared<std::promise<LayerFile>>();
        workers.post([=] { promise->set_value(readLayerTexture(path, size, mayBeRaw)); });
        return promise->get_future();
    };

    std::deque<std::future<LayerFile>> reads;
    auto nextToRead = layers.begin();
    bool intact = true;
    for (Layer *layer : layers) {
        for (; nextToRead != layers.end() && reads.size() < LayersInFlight; ++nextToRead)
            reads.push_back(readLater(*nextToRead));
        const LayerFile content = reads.front().get();
        reads.pop_front();

        if (content.rawPixels.isEmpty())
            uploadBlocks(*layer, content);
        else
            uploadRawPixels(*layer, content.rawPixels);
        intact = intact && !content.damaged;
    }
    return intact;
}
