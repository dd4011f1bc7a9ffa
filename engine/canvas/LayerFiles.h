#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class DraftFolder;
class DraftLayout;
class GlWorkers;
class Layer;
struct LayerFile;

// The pixels of layers on their way to and from a draft's layer files. The GL context has to be current; LZ4 and the
// disk work on other threads meanwhile, a few layers at a time.

/// Whether each file is on the disk when writeLayerFiles() returns, or is left for the caller to flush.
enum class LayerFileFlush { Each, ByCaller };

/// Writes each layer's content bounds. A layer without content gets a file without blocks, in place of its old pixels.
/// `whilePacking` runs on this thread once the last layer is read back, while the others are still packed.
bool writeLayerFiles(const std::vector<Layer *> &layers, const DraftLayout &target,
                     LayerFileFlush flush = LayerFileFlush::Each, const std::function<void()> &whilePacking = {});
/// The same under other names, one for each layer: for a copy of the layers in another draft.
bool writeLayerFiles(const std::vector<Layer *> &layers, const std::vector<std::string> &fileNames,
                     const DraftLayout &target, LayerFileFlush flush = LayerFileFlush::Each,
                     const std::function<void()> &whilePacking = {});

/// How many threads pack the layer files of `layerCount` layers whose largest bounds take `largestBytes`.
int layerPackingThreads(size_t layerCount, qint64 largestBytes);

/// Fills empty layers from their files, which are read and unpacked on worker threads, several at a time, while the GL
/// thread fills the layers in the order given as their files come in: the layers wanted first go first. One whose
/// file is missing or of another size stays empty; a damaged file leaves its layer with the blocks before the damage.
class LayerFileReader
{
public:
    /// `arrived` is called on a worker thread whenever a file has been read, for the GL thread to fill its layer.
    LayerFileReader(std::vector<Layer *> layers, const DraftFolder &draft, std::function<void()> arrived = {});
    /// Waits for the reads in flight; on the GL thread.
    ~LayerFileReader();
    LayerFileReader(const LayerFileReader &) = delete;
    LayerFileReader &operator=(const LayerFileReader &) = delete;

    /// Fills the layers whose files have come in, without waiting. True once every layer is filled.
    bool fillArrived();
    /// Waits for every file and fills its layer.
    void fillAll();
    /// Whether this layer is still waiting for its file.
    bool isWaiting(const Layer *layer) const;
    /// False when a file was damaged.
    bool intact() const { return m_intact; }

private:
    void readMore();
    void fillNext();

    std::vector<Layer *> m_layers;
    std::vector<QString> m_paths;
    bool m_mayBeRaw = false;
    std::function<void()> m_arrived;
    std::unique_ptr<GlWorkers> m_workers;
    std::deque<std::future<LayerFile>> m_reads;
    /// Reads without a GL context, for layers that are not textures.
    std::vector<std::future<void>> m_plainReads;
    size_t m_nextToRead = 0;
    size_t m_nextToFill = 0;
    bool m_intact = true;
};

/// Called on the reading thread before each layer file is read, with its path; may hold the read back. For tests that
/// open a work whose layers come in slowly. Set it while no reader runs.
void setLayerFileReadHook(std::function<void(const QString &path)> hook);

/// Fills empty layers. One whose file is missing or of another size stays empty; false when a file is damaged, which
/// leaves its layer with the blocks before the damage.
bool readLayerFiles(const std::vector<Layer *> &layers, const DraftFolder &draft);
