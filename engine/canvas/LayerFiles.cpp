#include "engine/canvas/LayerFiles.h"

#include "engine/render/GlScopes.h"
#include "engine/render/GlTexture.h"
#include "engine/render/GlWorkers.h"
#include "engine/render/Layer.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/FileHelpers.h"
#include "engine/storage/Lz4BlockFile.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <lz4.h>
#include <mutex>
#include <sys/mman.h>
#include <thread>

namespace {

/// From this version on the blocks of a file are exactly the layer's content bounds.
constexpr int LayerFileVersion = 2;
/// Each file read without a GL context holds a layer's pixels in memory, up to 144 MB, until its layer takes them.
constexpr size_t LayersInFlight = 3;
/// Layers are read, unpacked and made into textures this many at a time, beside the GUI thread.
constexpr int UploadThreads = 3;

/// Asks for large pages for a buffer that is about to be filled, which spares the GL thread most of the page faults
/// of a fresh layer-sized buffer.
void preferLargePages(QByteArray &buffer)
{
    constexpr quintptr LargePage = 2 << 20;
    const quintptr begin = (quintptr(buffer.data()) + LargePage - 1) & ~(LargePage - 1);
    const quintptr end = (quintptr(buffer.data()) + quintptr(buffer.size())) & ~(LargePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

/// Packs and writes layer files on worker threads while the GL thread reads back the next layers.
///
/// The GL thread reads each layer into one of a few pixel buffers and posts it; a worker packs it into a buffer of its
/// own, writes the file and hands the pixel buffer back. So a save holds only the buffers in flight, and pays for
/// their memory once rather than per layer.
class LayerFileWriter
{
public:
    struct Job
    {
        QString path;
        QSize size;
        QRect rect; ///< in GL coordinates
        int buffer; ///< none for a layer without content
    };

    LayerFileWriter(const std::vector<Layer *> &layers, bool flush)
        : m_flush(flush)
    {
        for (const Layer *layer : layers)
            m_bufferBytes =
                std::max(m_bufferBytes, layer->dirtyRect().intersected(layer->canvas()->rect()).byteCount());
        const int count = threadCount(layers.size(), m_bufferBytes);
        m_buffers.resize(size_t(count));
        // The GL thread fills the first buffer at once; the workers make the others ready meanwhile.
        if (count > 0)
            m_free.push_back(0);
        for (int index = 0; index < count; ++index) {
            m_workers.emplace_back([this, index] {
                if (index > 0)
                    prepareBuffer(index);
                work();
            });
        }
    }

    ~LayerFileWriter() { finish(false); }

    /// A free pixel buffer, waiting for one if need be; none once a write has failed.
    int takeBuffer()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || !m_free.empty(); });
        if (m_failed)
            return -1;
        const int index = m_free.back();
        m_free.pop_back();
        return index;
    }

    /// On the GL thread.
    bool readInto(int buffer, const Layer &layer, const PixelRect &bounds)
    {
        QByteArray &pixels = m_buffers[size_t(buffer)];
        if (pixels.size() < bounds.byteCount() && bounds.byteCount() <= std::numeric_limits<int>::max()) {
            pixels = QByteArray(int(bounds.byteCount()), Qt::Uninitialized);
            preferLargePages(pixels);
        }
        return layer.canvas()->readPixelsInto(pixels, bounds) && pixels.size() == bounds.byteCount();
    }

    void post(Job job)
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_changed.notify_all();
    }

    /// Waits for the posted files. True when `success` and every file was written.
    bool finish(bool success)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_failed = m_failed || !success;
            m_closing = true;
            m_changed.notify_all();
        }
        for (std::thread &worker : m_workers)
            worker.join();
        m_workers.clear();
        return !m_failed;
    }

    static int threadCount(size_t layerCount, qint64 largestBytes)
    {
        const int cores = std::max(QThread::idealThreadCount(), 1);
        const qint64 byBudget = std::max<qint64>(PixelBudget / std::max<qint64>(largestBytes, 1), 1);
        return int(std::min<qint64>({qint64(cores), qint64(MaxLayersInFlight), byBudget, qint64(layerCount)}));
    }

private:
    /// The pixel buffers together, at 64 MB for a layer of 4096 x 4096: six such layers are enough to keep the GL
    /// thread reading while the others are packed.
    static constexpr qint64 PixelBudget = qint64(384) << 20;
    static constexpr int MaxLayersInFlight = 8;

    /// Takes the page faults of a fresh buffer on a worker rather than on the GL thread.
    void prepareBuffer(int index)
    {
        QByteArray pixels;
        if (m_bufferBytes <= std::numeric_limits<int>::max()) {
            pixels = QByteArray(int(m_bufferBytes), Qt::Uninitialized);
            preferLargePages(pixels);
            std::fill(pixels.begin(), pixels.end(), '\0');
        }
        const std::lock_guard lock(m_mutex);
        m_buffers[size_t(index)] = std::move(pixels);
        m_free.push_back(index);
        m_changed.notify_all();
    }

    void work()
    {
        QByteArray packed;
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            Lz4Block block{job.rect, {}};
            if (job.buffer >= 0)
                block.data = std::move(m_buffers[size_t(job.buffer)]);
            const bool failed = m_failed;
            lock.unlock();

            if (block.data.size() > packed.size())
                preferLargeScratch(packed, block.data.size());
            Lz4BlockFile file;
            const bool written =
                !failed && file.create(job.path, {LayerFileVersion, job.size.width(), job.size.height(), true, {}})
                && (block.data.isEmpty() || file.writeBlock(block, packed)) && file.endWrite(m_flush);

            lock.lock();
            m_failed = m_failed || !written;
            if (job.buffer >= 0) {
                m_buffers[size_t(job.buffer)] = std::move(block.data);
                m_free.push_back(job.buffer);
            }
            m_changed.notify_all();
        }
    }

    static void preferLargeScratch(QByteArray &packed, int rawSize)
    {
        packed = QByteArray(LZ4_compressBound(rawSize), Qt::Uninitialized);
        preferLargePages(packed);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QByteArray> m_buffers;
    std::vector<int> m_free;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_workers;
    /// The largest layer bounds of the save.
    qint64 m_bufferBytes = 0;
    const bool m_flush;
    bool m_failed = false;
    bool m_closing = false;
};

} // namespace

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

namespace {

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

bool writeLayerFiles(const std::vector<Layer *> &layers, const DraftLayout &target, LayerFileFlush flush,
                     const std::function<void()> &whilePacking)
{
    std::vector<std::string> fileNames;
    fileNames.reserve(layers.size());
    for (const Layer *layer : layers)
        fileNames.push_back(layer->id());
    return writeLayerFiles(layers, fileNames, target, flush, whilePacking);
}

bool writeLayerFiles(const std::vector<Layer *> &layers, const std::vector<std::string> &fileNames,
                     const DraftLayout &target, LayerFileFlush flush, const std::function<void()> &whilePacking)
{
    if (fileNames.size() != layers.size())
        return false;
    LayerFileWriter writer(layers, flush == LayerFileFlush::Each);
    for (size_t i = 0; i < layers.size(); ++i) {
        const Layer *layer = layers[i];
        const PixelRect bounds = layer->dirtyRect().intersected(layer->canvas()->rect());
        LayerFileWriter::Job job{target.layerFilePath(fileNames[i]), layer->canvas()->size(),
                                 QRect(bounds.left, layer->height() - bounds.bottom, bounds.width(), bounds.height()),
                                 -1};
        if (!bounds.isEmpty()) {
            job.buffer = writer.takeBuffer();
            if (job.buffer < 0 || !writer.readInto(job.buffer, *layer, bounds))
                return writer.finish(false);
        }
        writer.post(std::move(job));
    }
    if (whilePacking)
        whilePacking();
    return writer.finish(true);
}

namespace {

std::function<void(const QString &)> &layerFileReadHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

} // namespace

void setLayerFileReadHook(std::function<void(const QString &path)> hook)
{
    layerFileReadHook() = std::move(hook);
}

int layerPackingThreads(size_t layerCount, qint64 largestBytes)
{
    return LayerFileWriter::threadCount(layerCount, largestBytes);
}

LayerFileReader::LayerFileReader(std::vector<Layer *> layers, const DraftFolder &draft, std::function<void()> arrived)
    : m_layers(std::move(layers))
    , m_mayBeRaw(!draft.info()->compresslayerdata())
    , m_arrived(std::move(arrived))
{
    for (const Layer *layer : m_layers)
        m_paths.push_back(draft.layerFilePath(layer->id()));
    m_workers = std::make_unique<GlWorkers>(std::min(int(m_layers.size()), UploadThreads));
    readMore();
}

LayerFileReader::~LayerFileReader()
{
    m_workers.reset();
    m_plainReads.clear();
    // Textures made for layers that were not filled.
    for (std::future<LayerFile> &read : m_reads) {
        if (const LayerFile content = read.get(); content.texture)
            deleteTexture(content.texture);
    }
}

void LayerFileReader::readMore()
{
    for (; m_nextToRead < m_layers.size(); ++m_nextToRead) {
        const QString path = m_paths[m_nextToRead];
        const QSize size = m_layers[m_nextToRead]->canvas()->size();
        const bool mayBeRaw = m_mayBeRaw;
        const std::function<void()> arrived = m_arrived;
        const std::function<void(const QString &)> hook = layerFileReadHook();
        // A worker holds the pixels of one file only until they are a texture, so all go to the workers at once and
        // each reads its next file while another's texture is made. Files read without a context hold their pixels
        // until their layer takes them.
        const bool onGl = m_workers->count() > 0 && m_layers[m_nextToRead]->canvas()->target();
        if (!onGl && m_reads.size() >= LayersInFlight)
            break;
        auto promise = std::make_shared<std::promise<LayerFile>>();
        m_reads.push_back(promise->get_future());
        const auto read = [=] {
            if (hook)
                hook(path);
            promise->set_value(onGl ? readLayerTexture(path, size, mayBeRaw) : readLayerFile(path, size, mayBeRaw));
            if (arrived)
                arrived();
        };
        if (onGl)
            m_workers->post(read);
        else
            m_plainReads.push_back(std::async(std::launch::async, read));
    }
}

void LayerFileReader::fillNext()
{
    const LayerFile content = m_reads.front().get();
    m_reads.pop_front();
    Layer &layer = *m_layers[m_nextToFill++];
    if (content.rawPixels.isEmpty())
        uploadBlocks(layer, content);
    else
        uploadRawPixels(layer, content.rawPixels);
    m_intact = m_intact && !content.damaged;
    readMore();
}

bool LayerFileReader::fillArrived()
{
    while (!m_reads.empty() && m_reads.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        fillNext();
    return m_reads.empty();
}

void LayerFileReader::fillAll()
{
    while (!m_reads.empty())
        fillNext();
}

bool LayerFileReader::isWaiting(const Layer *layer) const
{
    const auto position = std::find(m_layers.begin(), m_layers.end(), layer);
    return position != m_layers.end() && size_t(position - m_layers.begin()) >= m_nextToFill;
}

bool readLayerFiles(const std::vector<Layer *> &layers, const DraftFolder &draft)
{
    LayerFileReader reader(layers, draft);
    reader.fillAll();
    return reader.intact();
}
