#pragma once

#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

class DraftFolder;
class DraftLayout;
class Layer;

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

/// Fills empty layers. One whose file is missing or of another size stays empty; false when a file is damaged, which
/// leaves its layer with the blocks before the damage.
bool readLayerFiles(const std::vector<Layer *> &layers, const DraftFolder &draft);
