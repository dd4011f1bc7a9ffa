/*
 * Owns the layers of a picture as one list per key, ordered from bottom to top, and remembers the
 * active layer of each key. New layers are created, given their size and checked for GL memory
 * before they join a list, and a layer taken out passes to the caller. The compositor keeps merged
 * results of these layers, so operations that change lists or pixels tell it to forget them; only
 * a stroke on the active layer leaves them standing. Strokes are merged into a layer by way of a
 * second surface, a small shared one where that pays off.
 */
#include "engine/render/LayerStack.h"

#include "engine/render/Compositor.h"
#include "engine/render/GlScopes.h"
#include "engine/render/Layer.h"
#include "engine/render/MemberLabels.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/StrokeMerging.h"

#include <algorithm>

namespace {

template <typename Predicate>
int indexWhere(const LayerStack::LayerList &layers, Predicate predicate)
{
    const auto found = std::find_if(layers.begin(), layers.end(), predicate);
    return found == layers.end() ? -1 : int(found - layers.begin());
}

// A layer placed directly above one of these belongs to the same clip group.
bool continuesClipGroup(const Layer &layer)
{
    return layer.clipMaskType() == LayerInfo::MASK_BOTTOM || layer.clipMaskType() == LayerInfo::MASK_MIDDLE;
}

} // namespace

LayerStack::LayerStack(CanvasView *view, QRgb backdrop, ActiveLayerChanged activeLayerChanged,
                       QOpenGLVertexArrayObject *vao)
    : m_view(view)
    , m_vao(vao)
    , m_activeLayerChanged(std::move(activeLayerChanged))
    , m_compositor(std::make_unique<Compositor>(*this, view, backdrop, vao))
{
}

LayerStack::~LayerStack()
{
    // Destroys the layers while the stack's other members still exist.
    clear();
}

// The size is also kept for layers added later, which `allocateAndInsert` brings to it.
void LayerStack::resize(int width, int height)
{
    m_compositor->forgetMergedLayers();
    m_width = width;
    m_height = height;
    for (const auto &[key, layers] : m_layerLists) {
        for (const auto &layer : layers)
            layer->resize(width, height);
    }
}

// An unknown key gives a shared empty list and adds no entry to the map.
const LayerStack::LayerList &LayerStack::layersOf(int key) const
{
    static const LayerList none;
    const auto found = m_layerLists.find(key);
    return found == m_layerLists.end() ? none : found->second;
}

int LayerStack::layerCount() const
{
    int count = 0;
    for (const auto &[key, layers] : m_layerLists)
        count += int(layers.size());
    return count;
}

int LayerStack::layerCountOf(int key) const
{
    return int(layersOf(key).size());
}

// Takes an index out of range, -1 included, and answers null; `findLayer` relies on this when
// nothing matches.
Layer *LayerStack::layerAt(int key, int index) const
{
    return index >= 0 && index < layerCountOf(key) ? layersOf(key)[index].get() : nullptr;
}

int LayerStack::indexOf(int key, const Layer *layer) const
{
    return indexWhere(layersOf(key), [layer](const auto &other) { return other.get() == layer; });
}

int LayerStack::indexOfId(int key, const std::string &id) const
{
    return id.empty() ? -1 : indexOf(key, findLayer(key, id));
}

Layer *LayerStack::findLayer(int key, const std::string &id) const
{
    return layerAt(key, indexWhere(layersOf(key), [&id](const auto &layer) { return layer->id() == id; }));
}

// Returns null if GL runs out of memory or the key already has a layer of this id; the new layer
// is then destroyed.
Layer *LayerStack::createLayer(int key, int index, DabBuffers *dabs, const std::string &id)
{
    std::unique_ptr<Layer> layer = Layer::create(m_view, m_vao, dabs);
    layer->setMpKey(key);
    if (!id.empty())
        layer->setId(id);

    // A layer inserted at index 2 looks at the one at index 1. If that one is the bottom or middle
    // of a clip group, the new layer joins the group, so that it is not split by the insertion.
    const Layer *below = index > 0 ? layerAt(key, index - 1) : nullptr;
    if (below && continuesClipGroup(*below)) {
        layer->setClipMaskType(LayerInfo::MASK_MIDDLE);
        layer->setClipMaskGroupId(below->clipMaskGroupId());
    }
    return allocateAndInsert(std::move(layer), index);
}

Layer *LayerStack::appendLayer(int key, DabBuffers *dabs, const std::string &id)
{
    return createLayer(key, layerCountOf(key), dabs, id);
}

Layer *LayerStack::addLayerFromInfo(const LayerInfo &info, DabBuffers *dabs)
{
    std::unique_ptr<Layer> layer = Layer::createFromInfo(m_view, m_vao, info, dabs);
    layer->setBlendMode(info.blendmodel());
    return allocateAndInsert(std::move(layer), OnTop);
}

Layer *LayerStack::allocateAndInsert(std::unique_ptr<Layer> layer, int index)
{
    // GL keeps the first error until it is asked, so an older one would either hide this one or be taken for it.
    currentGl()->glGetError();
    layer->resize(m_width, m_height);
    if (currentGl()->glGetError() == GL_OUT_OF_MEMORY)
        return nullptr;

    // The raw pointer is taken first because the order of evaluating arguments is not fixed:
    // `layer` could already be empty when its key is read.
    Layer *inserted = layer.get();
    return insertLayer(inserted->mpKey(), std::move(layer), index) ? inserted : nullptr;
}

// Ids stay unique within a key. On a duplicate the list is unchanged and the passed layer is
// destroyed, since this method owns it by then.
bool LayerStack::insertLayer(int key, std::unique_ptr<Layer> layer, int index)
{
    m_compositor->forgetMergedLayers();
    if (findLayer(key, layer->id()))
        return false;
    // An index without a layer, such as the one just past the end, means the layer goes on top.
    const bool inside = layerAt(key, index);
    LayerList &layers = m_layerLists[key];
    layers.insert(inside ? layers.begin() + index : layers.end(), std::move(layer));
    return true;
}

// Hands ownership to the caller, or returns null if the layer is not in this key's list.
std::unique_ptr<Layer> LayerStack::takeLayer(int key, const Layer *layer)
{
    m_compositor->forgetMergedLayers();
    const int index = indexOf(key, layer);
    if (index < 0)
        return nullptr;
    // The pointer must not outlive the layer's stay in the list. The id is kept so that
    // `setActiveLayer` can tell when a layer of the same id takes its place; the callback is not
    // called here.
    if (activeLayer(key) == layer)
        m_activeLayers[key] = {nullptr, layer->id()};

    LayerList &layers = m_layerLists[key];
    std::unique_ptr<Layer> taken = std::move(layers[index]);
    layers.erase(layers.begin() + index);
    return taken;
}

bool LayerStack::moveLayer(int key, int from, int to)
{
    m_compositor->forgetMergedLayers();
    if (!layerAt(key, from) || !layerAt(key, to))
        return false;
    const auto first = m_layerLists[key].begin();
    // Shifts the layers between by one and keeps their order. From A B C D, moving 0 to 2 gives B
    // C A D, and moving 3 to 1 gives A D B C.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    return true;
}

void LayerStack::clear()
{
    if (m_compositor)
        m_compositor->forgetMergedLayers();
    // Whoever is told that a layer is being destroyed finds the stack empty already.
    m_activeLayers.clear();
    const auto destroyed = std::exchange(m_layerLists, {});
}

// The previous active layer must still exist, as its id is read here. Take a layer out before
// destroying it, which leaves only its id behind.
void LayerStack::setActiveLayer(int key, Layer *layer)
{
    const ActiveLayer previous = std::exchange(m_activeLayers[key], {layer, std::nullopt});
    // After a removal the callback runs even for a null layer, because the removal itself was not
    // reported.
    if (previous.layer == layer && !previous.removedId)
        return;
    // True when the new layer carries the id of the previous or removed one, as when a layer is
    // taken out and another with its id is activated. With nothing active before, it is false.
    const bool sameId = layer && (previous.layer ? previous.layer->id() : previous.removedId) == layer->id();
    if (m_activeLayerChanged)
        m_activeLayerChanged(key, layer, sameId);
}

// An id that is not found leaves the key without an active layer.
void LayerStack::setActiveLayerById(int key, const std::string &id)
{
    setActiveLayer(key, findLayer(key, id));
}

Layer *LayerStack::activeLayer(int key) const
{
    const auto found = m_activeLayers.find(key);
    return found == m_activeLayers.end() ? nullptr : found->second.layer;
}

void LayerStack::clearLayer(Layer *layer)
{
    m_compositor->forgetMergedLayers();
    layer->clear(true);
}

void LayerStack::copyLayerPixels(Layer *source, Layer *destination)
{
    m_compositor->forgetMergedLayers();
    destination->canvas()->copyFrom(*source->canvas()->target());
    destination->addDirtyRectOf(*source);
}

// Draws the layer and the stroke together on a separate surface, then copies the result back into
// the layer. `rect` limits the work and `painted` narrows it further; without any painted part
// inside `rect`, all of `rect` is merged.
void LayerStack::mergeStrokeIntoLayer(const Brush &brush, Layer *layer, LayerCanvas *stroke, LayerCanvas *antiAlias,
                                      LayerCanvas *scratch, PixelRect rect, int lineType,
                                      const std::vector<PixelRect> &painted)
{
    // The active layer is drawn afresh in every frame, the others are merged.
    if (layer && layer != activeLayer(layer->mpKey()))
        m_compositor->forgetMergedLayers();
    if (!layer)
        return;
    LayerCanvas &canvas = *layer->canvas();
    rect = rect.intersected(canvas.rect());
    if (rect.isEmpty())
        return;

    // Where a stroke holds no paint, merging it gives the layer's own pixels back, so those parts can be left out.
    std::vector<PixelRect> parts;
    for (const PixelRect &part : painted) {
        if (const PixelRect inside = part.intersected(rect); !inside.isEmpty())
            parts.push_back(inside);
    }
    if (parts.empty())
        parts.push_back(rect);

    // A shader cannot write the texture it reads, so the result takes a detour. A software renderer pays for a pass
    // by the size of the surface it draws into, however little it draws, so the parts go side by side onto a surface
    // of about their size: then a stroke costs the same on any canvas.
    const PendingStroke pending = pendingStroke(*layer, *stroke, *antiAlias, brush, lineType);
    // Each part gets a place on the surface, and the same list of places later guides the copy
    // back.
    const PackedRects packed = packRects(parts);
    if (RenderTarget *surface = strokeScratchFor(packed.size)) {
        {
            const TargetScope target(*surface);
            drawMergedStroke(m_vao, canvas, pending, parts, packed.places, {surface->width(), surface->height()});
        }
        canvas.copyFrom(*surface, parts, packed.places);
    } else {
        {
            const TargetScope target(*scratch->target());
            // The scratch canvas shares the layer's coordinates, so the parts serve as their own
            // places.
            drawMergedStroke(m_vao, canvas, pending, parts, parts, canvas.size());
        }
        canvas.copyFrom(*scratch->target(), parts);
        // Leaves the scratch canvas empty where it was used, ready for its next user.
        scratch->clearRects(parts);
    }
    layer->addDirtyRect(rect.united(stroke->dirtyRect()).united(antiAlias->dirtyRect()));
}

// Returns null when the caller should use the full-size scratch canvas instead. The surface stays
// owned by the stack and is replaced when another size is needed, so the pointer should not be
// kept.
RenderTarget *LayerStack::strokeScratchFor(QSize size)
{
    // Sides of powers of two let strokes of about one size share the surface.
    const auto side = [](int needed) {
        int side = 128;
        while (side < needed)
            side *= 2;
        return side;
    };
    const int width = side(size.width());
    const int height = side(size.height());
    // A surface that came near the canvas's own size would spare nothing.
    if (strokePassesCoverCanvas() || qint64(width) * height * 4 > qint64(m_width) * m_height)
        return nullptr;
    if (!m_strokeScratch || m_strokeScratch->width() != width || m_strokeScratch->height() != height)
        m_strokeScratch = std::make_unique<RenderTarget>(width, height);
    return m_strokeScratch.get();
}

void LayerStack::flipLayers(int key, LayerCanvas *scratch, int direction)
{
    m_compositor->forgetMergedLayers();
    for (const auto &layer : layersOf(key))
        layer->canvas()->flip(*scratch, direction);
}

// Does nothing to a null layer or to one that belongs to another key.
void LayerStack::flipLayerOfMember(int key, Layer *layer, LayerCanvas *scratch, int direction)
{
    m_compositor->forgetMergedLayers();
    if (layer && layer->mpKey() == key)
        layer->canvas()->flip(*scratch, direction);
}

GLenum LayerStack::composite(CanvasScene &scene)
{
    // Drops an error left from earlier calls, so that the returned one comes from this
    // composition.
    currentGl()->glGetError();
    m_compositor->composite(scene);
    return currentGl()->glGetError();
}

void LayerStack::completePicture(CanvasScene &scene)
{
    m_compositor->completePicture(scene);
}

bool LayerStack::isPictureIncomplete() const
{
    return m_compositor->isPictureIncomplete();
}

void LayerStack::forgetMergedLayers()
{
    m_compositor->forgetMergedLayers();
}

void LayerStack::setMergesBelowStroke(bool merges)
{
    m_compositor->setMergesBelowStroke(merges);
}

void LayerStack::invalidateScreen()
{
    m_compositor->invalidateScreen();
}

void LayerStack::drawMemberLabels(LayerCanvas *target, const CanvasScene &scene)
{
    drawLabelsIntoPicture(*target, scene);
}
