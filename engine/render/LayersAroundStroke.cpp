/*
 * Holds two merged surfaces during a stroke: the paper with the layers below the active one, and
 * the layers above it. applies() has to agree before draw() is used. draw() compares the scene's
 * look with that of the last merge, calls prepare() where the merge is missing or outdated, then
 * combines the surfaces with the active layer and its stroke. prepare() sets the active index, the
 * state of the upper surface and the ready area together, so they describe the same merge. Changed
 * layer pixels do not show in the look and need forget().
 */
#include "engine/render/LayersAroundStroke.h"

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/Backgrounds.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/render/LayerWalk.h"

namespace {

QRgb paperOf(const CanvasScene &scene)
{
    return scene.backgroundVisible ? scene.backgroundColor : Transparent;
}

RegionPainter::Surfaces surfacesOf(const CanvasScene &scene)
{
    return {scene.groupScratch.get(), scene.blendReadback.get()};
}

/// Whether layers merged by normal blending look, laid over a picture, as they do laid one by one: so they must neither
/// read what is below them nor belong to a group.
bool mergesByOver(const Layer &layer)
{
    // A hidden layer may have any blend mode, as it draws nothing. A hidden layer with a clipping
    // mark still fails, because it can open or close a group.
    return layer.clipMaskType() == LayerInfo::Mask_NONE && (!layer.isVisible() || layer.blendMode() == LayerInfo::NORMAL);
}

} // namespace

LayersAroundStroke::LayersAroundStroke(CanvasView *view, QOpenGLVertexArrayObject *vao)
    : m_view(view)
    , m_vao(vao)
{
}

LayersAroundStroke::~LayersAroundStroke() = default;

// Whatever is added to Look must be compared here too, or an outdated merge would stay in use.
bool LayersAroundStroke::Look::operator==(const Look &other) const
{
    return layers == other.layers && active == other.active && paper == other.paper && readback == other.readback
           && onionSkin == other.onionSkin && onionSkinOpacity == other.onionSkinOpacity && blitType == other.blitType;
}

bool LayersAroundStroke::applies(const CanvasScene &scene, const LayerStack &stack, int key)
{
    const MemberStroke *member = scene.memberStroke(key);
    const Layer *active = stack.activeLayer(key);
    const bool previewRuns =
        scene.toolKind == CanvasToolKind::Transform || scene.toolKind == CanvasToolKind::FilterPreview;
    // With a frame, the walk takes visibility and opacity from the frame, while the look records
    // the layers' own values, so a merge could not follow it.
    if (!member || !active || scene.teamMode || scene.soloLayer || scene.frame || !scene.sameSizeTarget
        || previewRuns || member->selectionPainting)
        return false;
    if (!member->strokeShown && member->toolKind != CanvasToolKind::Stroke)
        return false;
    if (active->clipMaskType() != LayerInfo::Mask_NONE)
        return false;

    // A group left open below the active layer takes it in, however it is marked.
    bool groupOpen = false;
    for (const auto &layer : stack.layersOf(key)) {
        // For a base, an unmarked active layer and a top layer, in that order, the group is still
        // open here and the answer is no. A middle layer leaves the state unchanged.
        if (layer.get() == active)
            return !groupOpen;
        if (layer->clipMaskType() == LayerInfo::MASK_BOTTOM)
            groupOpen = true;
        else if (layer->clipMaskType() == LayerInfo::MASK_TOP)
            groupOpen = false;
    }
    // Reached when the active layer is not in the member's list.
    return false;
}

LayersAroundStroke::Look LayersAroundStroke::lookOf(const CanvasScene &scene, const LayerStack &stack, int key)
{
    Look look;
    for (const auto &layer : stack.layersOf(key)) {
        look.layers.emplace_back(layer.get(), layer->isVisible(), layer->opacity(), layer->blendMode(),
                                 int(layer->clipMaskType()));
    }
    look.active = stack.activeLayer(key);
    look.paper = paperOf(scene);
    look.readback = scene.blendReadback != nullptr;
    look.onionSkin = scene.onionSkin;
    look.onionSkinOpacity = scene.onionSkinOpacity;
    look.blitType = scene.blitType;
    return look;
}

void LayersAroundStroke::draw(const CanvasScene &scene, const LayerStack &stack, int key, LayerCanvas &surface,
                              const PixelRect &region, const PixelRect &reach)
{
    Look look = lookOf(scene, stack, key);
    // The look includes the order of the layers, so a moved layer also empties the ready area and
    // makes prepare() find the active index again.
    if (!(look == m_look)) {
        m_look = std::move(look);
        m_ready = {};
    }
    // The whole union is merged anew, including what was ready. In x, with 0 to 100 ready, a
    // region of 90 to 150 and a reach of 80 to 200, the merge runs over 0 to 200.
    if (!m_ready.contains(region))
        prepare(scene, stack, key, m_ready.united(region).united(reach));

    const size_t count = stack.layersOf(key).size();
    RegionPainter painter(scene, m_vao, surfacesOf(scene), surface.size(), region);
    // The copy replaces whatever the surface held in the region, so it must come first.
    painter.draw(surface, *m_below, {BlendKind::Replace});
    // Only the active layer is walked here, which adds the stroke in progress. Starting at it is
    // allowed because applies() made sure that no group is open.
    LayerWalk(scene, stack, key, painter, surface, region).runLayers(m_activeIndex, m_activeIndex + 1);
    if (m_aboveMerged)
        painter.draw(surface, *m_above, {BlendKind::Layer, LayerInfo::NORMAL, 1});
    else
        LayerWalk(scene, stack, key, painter, surface, region).runLayers(m_activeIndex + 1, count);
}

void LayersAroundStroke::release()
{
    m_below.reset();
    m_above.reset();
    m_look = {};
    m_ready = {};
}

/// Merges the layers around the active one over `rect`, which is already in the canvas.
void LayersAroundStroke::prepare(const CanvasScene &scene, const LayerStack &stack, int key, const PixelRect &rect)
{
    const LayerStack::LayerList &layers = stack.layersOf(key);
    m_activeIndex = size_t(stack.indexOf(key, m_look.active));
    // With the active layer on top there is nothing to test and the result is true; the upper
    // surface then stays transparent.
    m_aboveMerged = std::all_of(layers.begin() + std::ptrdiff_t(m_activeIndex) + 1, layers.end(),
                                [](const auto &layer) { return mergesByOver(*layer); });

    const QSize size(stack.width(), stack.height());
    RegionPainter painter(scene, m_vao, surfacesOf(scene), size, rect);
    LayerCanvas &below = sized(m_below, size);
    painter.fill(below, paperOf(scene));
    LayerWalk(scene, stack, key, painter, below, rect).runLayers(0, m_activeIndex);
    if (m_aboveMerged) {
        LayerCanvas &above = sized(m_above, size);
        // The upper surface starts transparent instead of with paper, which would cover the active
        // layer when laid over it.
        painter.fill(above, Transparent);
        LayerWalk(scene, stack, key, painter, above, rect).runLayers(m_activeIndex + 1, layers.size());
    } else {
        // The layers above will be walked one by one, so their surface is given back at once.
        m_above.reset();
    }
    m_ready = rect;
}

LayerCanvas &LayersAroundStroke::sized(std::unique_ptr<LayerCanvas> &surface, QSize size)
{
    if (!surface)
        surface = std::make_unique<LayerCanvas>(m_view, m_vao, nullptr, nullptr);
    // Pixels lost in a resize do no harm, since prepare() fills and merges all of the area it then
    // calls ready.
    surface->resize(size.width(), size.height());
    return *surface;
}
