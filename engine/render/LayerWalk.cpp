/*
 * Lays one member's layers over a region from the bottom up, with the pending stroke or preview
 * shown at the layer it belongs to. visit() opens and closes clipping groups around drawLayer(),
 * which picks plain, stroke or preview drawing; destinationFor() then sends the pixels to the
 * surface or, while a group is open, to the group scratch. The open group and the scratch flag
 * carry over from layer to layer, so layers must be visited in list order. run() ends with the
 * selection being painted, which lies over everything.
 */
#include "engine/render/LayerWalk.h"

#include "engine/render/CanvasScene.h"
#include "engine/render/CurrentBrushes.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/render/StrokeMerging.h"

namespace {

// A brush that belongs to the stroke goes before the member's current one. Both users of the
// result check it for null first.
const Brush *brushOf(int key, const MemberStroke &member)
{
    if (member.strokeBrush)
        return member.strokeBrush;
    return CurrentBrushes::instance().brushFor(key, member.selectionPainting, member.lineType());
}

// Middle and top layers blend alike; the top differs only in that visit() closes the group after
// it.
BlendKind blendKindOf(const Layer &layer)
{
    switch (layer.clipMaskType()) {
    case LayerInfo::MASK_BOTTOM:
        return BlendKind::Replace;
    case LayerInfo::MASK_MIDDLE:
    case LayerInfo::MASK_TOP:
        return BlendKind::Clipped;
    default:
        return BlendKind::Layer;
    }
}

} // namespace

// The key must have a stroke record in the scene, since the pointer is dereferenced at once.
// m_brush is worked out from m_member, so m_member has to stay declared before it.
LayerWalk::LayerWalk(const CanvasScene &scene, const LayerStack &stack, int key, RegionPainter &painter,
                     LayerCanvas &surface, const PixelRect &region)
    : m_scene(scene)
    , m_stack(stack)
    , m_key(key)
    , m_member(*scene.memberStroke(key))
    , m_brush(brushOf(key, m_member))
    , m_painter(painter)
    , m_surface(surface)
    , m_region(region)
{
}

void LayerWalk::run()
{
    runLayers(0, m_stack.layersOf(m_key).size());
    drawSelection();
}

void LayerWalk::runLayers(size_t first, size_t end)
{
    const LayerStack::LayerList &layers = m_stack.layersOf(m_key);
    // An `end` beyond the list is cut off: with five layers, [3, 9) visits 3 and 4.
    for (size_t i = first; i < std::min(end, layers.size()); ++i)
        visit(*layers[i]);
    // Clears the region of the scratch after any group that drew into it, even one that was never
    // closed.
    if (std::exchange(m_scratchUsed, false))
        m_painter.fill(m_painter.groupScratch(), Transparent);
}

LayerWalk::Appearance LayerWalk::appearanceOf(const Layer &layer) const
{
    if (!m_scene.frame)
        return {layer.isVisible(), layer.opacity()};
    const auto &entries = m_scene.frame->allvislayersinfo();
    const auto entry = entries.find(layer.id());
    // A layer that the frame does not list counts as hidden, because a default Appearance is not
    // visible.
    return entry == entries.end() ? Appearance{} : Appearance{entry->second.visible(), entry->second.opacity()};
}

void LayerWalk::visit(Layer &layer)
{
    const Appearance appearance = appearanceOf(layer);
    const BlendKind kind = blendKindOf(layer);
    // This comes before the drawing because the base itself belongs in the scratch. A new base
    // also drops a group that was left open below it.
    if (layer.clipMaskType() == LayerInfo::MASK_BOTTOM)
        m_group = Group{appearance, layer.blendMode()};

    // Inside a group the base decides for all: under a hidden base even a visible middle layer is
    // skipped. Outside a group only plain layers pass.
    if (appearance.visible && (m_group ? m_group->base.visible : kind == BlendKind::Layer))
        drawLayer(layer, {kind, layer.blendMode(), appearance.opacity});

    // This stands outside the visibility test, so a hidden top layer still lays down its group.
    if (layer.clipMaskType() == LayerInfo::MASK_TOP)
        closeGroup();
}

void LayerWalk::drawLayer(Layer &layer, const Blending &blending)
{
    const bool active = &layer == m_stack.activeLayer(m_key);
    const bool edited = active && !m_member.selectionPainting;
    const bool filtered = m_scene.toolKind == CanvasToolKind::FilterPreview && m_scene.filterLayer;
    // A filter preview belongs to the layer being filtered, which need not be the active one.
    const bool previewed = filtered ? &layer == m_scene.filterLayer : edited;

    if (previewed && m_scene.previewRuns() && m_key == m_scene.localKey) {
        drawPreview(layer, blending);
    } else if (edited && m_member.strokeRuns() && m_brush) {
        const PendingStroke stroke = strokeOn(layer);
        const PixelRect strokeBounds = stroke.stroke.dirtyRect().united(stroke.antiAlias.dirtyRect());
        // The return comes before destinationFor(), which would mark the group as started. A base
        // and stroke within x 0 to 100 leave a group unstarted for a region from x 200 on, and its
        // clipped layers then find no destination.
        if (!layer.dirtyRect().intersects(m_region) && !strokeBounds.intersects(m_region))
            return;
        if (LayerCanvas *destination = destinationFor(blending.kind))
            m_painter.drawWithStroke(*destination, *layer.canvas(), stroke, blending);
    } else if (layer.dirtyRect().intersects(m_region)) {
        const bool dimmed = m_scene.onionSkin && !active && !m_scene.soloLayer && !m_scene.frame;
        draw(*layer.canvas(), {blending.kind, blending.mode, blending.opacity, dimmed ? m_scene.onionSkinOpacity : 1});
    }
}

void LayerWalk::drawPreview(Layer &layer, const Blending &blending)
{
    const bool transforms = m_scene.toolKind == CanvasToolKind::Transform;
    if (m_member.showLayerUnderPreview) {
        // When a selection was cut out for the transform, the selection layer is drawn in place of
        // the layer under the preview.
        const bool showsRemainder = transforms && m_member.transformSource == TransformSource::Selection
                                    && m_member.transformCut && m_member.selectionLayer;
        draw(*(showsRemainder ? *m_member.selectionLayer : layer).canvas(), blending);
    }

    LayerCanvas &preview = *m_member.strokeCanvas;
    if (transforms && m_scene.previewOnTop) {
        // It looks as it will in a new layer, which joins the group unless it comes above the group's top.
        if (layer.clipMaskType() == LayerInfo::MASK_TOP)
            closeGroup();
        draw(preview, {m_group ? BlendKind::Clipped : BlendKind::Layer, LayerInfo::NORMAL, m_scene.strokeOpacity});
    } else if (blending.kind == BlendKind::Replace) {
        // The base's mode and opacity apply to the finished group, and only there.
        draw(preview, {BlendKind::Layer, LayerInfo::NORMAL, 1});
    } else {
        // A filtered copy is seen as its layer would be.
        draw(preview, {blending.kind, blending.mode, transforms ? m_scene.strokeOpacity : blending.opacity});
    }
}

// The selection goes straight to the surface, past destinationFor(), so a group left open cannot
// swallow it. The brush is checked because strokeOn() dereferences it.
void LayerWalk::drawSelection()
{
    const bool shown = m_member.selectionPainting && (m_key == m_scene.localKey || m_scene.replaying);
    if (!shown || !m_brush || !m_member.selectionLayer)
        return;
    const Layer &veil = *m_member.selectionLayer;
    m_painter.drawWithStroke(m_surface, *veil.canvas(), strokeOn(veil),
                             {BlendKind::Layer, LayerInfo::NORMAL, veil.opacity()});
}

void LayerWalk::draw(LayerCanvas &source, const Blending &blending)
{
    if (LayerCanvas *destination = destinationFor(blending.kind))
        m_painter.draw(*destination, source, blending);
}

/// Null when the draw could not show: a clipped layer above a base that has nothing in the region.
LayerCanvas *LayerWalk::destinationFor(BlendKind kind)
{
    if (!m_group)
        return &m_surface;
    if (!m_group->started) {
        if (kind == BlendKind::Clipped)
            return nullptr;
        // A replacing draw overwrites what an earlier group left in the scratch; any other first
        // draw, such as the preview of a base, needs it cleared.
        if (kind != BlendKind::Replace)
            m_painter.fill(m_painter.groupScratch(), Transparent);
        m_group->started = true;
        m_scratchUsed = true;
    }
    return &m_painter.groupScratch();
}

void LayerWalk::closeGroup()
{
    // The group is taken out of m_group before it is drawn, so that destinationFor() returns the
    // surface; otherwise the scratch would be drawn into itself.
    const std::optional<Group> group = std::exchange(m_group, std::nullopt);
    if (group && group->started)
        draw(m_painter.groupScratch(), {BlendKind::Layer, group->blendMode, group->base.opacity});
}

PendingStroke LayerWalk::strokeOn(const Layer &layer) const
{
    return pendingStroke(layer, *m_member.strokeCanvas, *m_member.antiAliasCanvas, *m_brush, m_member.lineType());
}
