/*
 * Merges the paper and the layers below the active one into a surface that grows with the stroke.
 * After applies() has agreed, draw() drops the merge if the scene's look changed, has prepare()
 * add the parts still missing, copies the surface and walks the active layer and those above it.
 * Pixels merged earlier stay in use, so the ready area must be emptied whenever they stop being
 * valid: by draw() for a new look, by prepare() for a new or resized surface, by forget() for
 * changed layer pixels.
 */
#include "engine/render/LayersBelowStroke.h"

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/Backgrounds.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/render/LayerWalk.h"

namespace {

/// How far beyond a stroke frame's region the merge reaches, so that the next frames mostly find it ready.
constexpr int ReadyMargin = 64;

} // namespace

LayersBelowStroke::LayersBelowStroke(CanvasView *view, QOpenGLVertexArrayObject *vao)
    : m_view(view)
    , m_vao(vao)
{
}

LayersBelowStroke::~LayersBelowStroke() = default;

// Opacities are compared exactly, so a step from 0.5 to 0.51 on any layer, even one above the
// active layer, discards the merge.
bool LayersBelowStroke::Look::operator==(const Look &other) const
{
    return layers == other.layers && active == other.active && paper == other.paper && readback == other.readback
           && onionSkin == other.onionSkin && onionSkinOpacity == other.onionSkinOpacity && blitType == other.blitType;
}

// Beyond ruling out scenes, this guarantees that the list can be cut at the active layer: no group
// spans the cut, so both walks start and end between groups.
bool LayersBelowStroke::applies(const CanvasScene &scene, const LayerStack &stack, int key)
{
    const MemberStroke *member = scene.memberStroke(key);
    const Layer *active = stack.activeLayer(key);
    // A frame of an animation decides the layers' looks by itself, and copies are exact only without scaling.
    if (!member || !active || scene.teamMode || scene.soloLayer || scene.frame || !scene.sameSizeTarget
        || scene.previewRuns() || member->selectionPainting)
        return false;
    if (!member->strokeRuns())
        return false;
    if (active->clipMaskType() != LayerInfo::Mask_NONE)
        return false;

    // A group left open below the active layer takes it in, however it is marked.
    bool groupOpen = false;
    for (const auto &layer : stack.layersOf(key)) {
        if (layer.get() == active)
            return !groupOpen;
        if (layer->clipMaskType() == LayerInfo::MASK_BOTTOM)
            groupOpen = true;
        else if (layer->clipMaskType() == LayerInfo::MASK_TOP)
            groupOpen = false;
    }
    // An active layer that is missing from the list has no index to cut at.
    return false;
}

LayersBelowStroke::Look LayersBelowStroke::lookOf(const CanvasScene &scene, const LayerStack &stack, int key)
{
    Look look;
    for (const auto &layer : stack.layersOf(key)) {
        look.layers.emplace_back(layer.get(), layer->isVisible(), layer->opacity(), layer->blendMode(),
                                 int(layer->clipMaskType()));
    }
    look.active = stack.activeLayer(key);
    look.paper = scene.paper();
    look.readback = scene.blendReadback != nullptr;
    look.onionSkin = scene.onionSkin;
    look.onionSkinOpacity = scene.onionSkinOpacity;
    look.blitType = scene.blitType;
    return look;
}

void LayersBelowStroke::draw(const CanvasScene &scene, const LayerStack &stack, int key, LayerCanvas &surface,
                             const PixelRect &region)
{
    Look look = lookOf(scene, stack, key);
    // The surface itself is kept; only its pixels lose their validity.
    if (!(look == m_look)) {
        m_look = std::move(look);
        m_ready = {};
    }
    if (!m_ready.contains(region))
        prepare(scene, stack, key, region);

    RegionPainter painter(scene, m_vao, RegionPainter::surfacesOf(scene), surface.size(), region);
    painter.draw(surface, *m_below, {BlendKind::Replace});
    // The walk continues where the merge stopped, and the stroke is added as it passes the active
    // layer.
    LayerWalk(scene, stack, key, painter, surface, region).runLayers(m_activeIndex, stack.layersOf(key).size());
}

void LayersBelowStroke::release()
{
    m_below.reset();
    m_look = {};
    m_ready = {};
}

/// Merges the layers below the active one where the region and its margin lie outside what is ready.
void LayersBelowStroke::prepare(const CanvasScene &scene, const LayerStack &stack, int key, const PixelRect &region)
{
    // The index stays usable until the next prepare(), because any change to the list changes the
    // look and empties the ready area.
    m_activeIndex = size_t(stack.indexOf(key, m_look.active));
    if (!m_below) {
        m_below = std::make_unique<LayerCanvas>(m_view, m_vao, nullptr, nullptr);
        m_ready = {};
    }
    // Resized only on a real change, because the pixels from earlier calls are still needed. After
    // a change none of them count.
    if (m_below->width() != stack.width() || m_below->height() != stack.height()) {
        m_below->resize(stack.width(), stack.height());
        m_ready = {};
    }

    const PixelRect grown{region.left - ReadyMargin, region.top - ReadyMargin, region.right + ReadyMargin,
                          region.bottom + ReadyMargin};
    // The ready area stays one rectangle. With {0, 0, 200, 200} ready and a region {150, 150, 230,
    // 180}, the grown region is {86, 86, 294, 244} and, on a large enough canvas, the new area is
    // {0, 0, 294, 244}. Only the band below y 200 and the strip right of x 200 are merged.
    const PixelRect ready = m_ready.united(grown).intersected(m_below->rect());
    const std::vector<PixelRect> missing =
        m_ready.isEmpty() ? std::vector<PixelRect>{ready} : partsOutside(ready, m_ready);
    for (const PixelRect &rect : missing) {
        RegionPainter painter(scene, m_vao, RegionPainter::surfacesOf(scene), m_below->size(), rect);
        // Each part starts from paper again, since the layers blend with what is there. The parts
        // do not overlap, so no pixel gets the layers twice.
        painter.fill(*m_below, scene.paper());
        LayerWalk(scene, stack, key, painter, *m_below, rect).runLayers(0, m_activeIndex);
    }
    // Set only after all missing parts are merged, since the loop's list was made from the old
    // value.
    m_ready = ready;
}

std::vector<PixelRect> partsOutside(const PixelRect &rect, const PixelRect &hole)
{
    const PixelRect inside = rect.intersected(hole);
    // Without an overlap the rectangle comes back whole, even when it is empty itself. A hole that
    // covers all of it gives an empty list.
    if (inside.isEmpty())
        return {rect};
    std::vector<PixelRect> parts;
    // The bands take the full width and the side pieces only the height of the hole, so nothing
    // overlaps. For {0, 0, 10, 10} and a hole {2, 3, 6, 7} the parts are {0, 0, 10, 3}, {0, 7, 10,
    // 10}, {0, 3, 2, 7} and {6, 3, 10, 7}: 84 pixels, which is 100 less the hole's 16.
    for (const PixelRect &part : {PixelRect{rect.left, rect.top, rect.right, inside.top},
                                  PixelRect{rect.left, inside.bottom, rect.right, rect.bottom},
                                  PixelRect{rect.left, inside.top, inside.left, inside.bottom},
                                  PixelRect{inside.right, inside.top, rect.right, inside.bottom}}) {
        if (!part.isEmpty())
            parts.push_back(part);
    }
    return parts;
}
