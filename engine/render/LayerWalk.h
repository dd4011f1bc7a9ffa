#pragma once

#include "engine/render/RegionPainter.h"

class LayerStack;
struct MemberStroke;

/// Lays one member's layers, bottom first, over a region of a surface.
///
/// A clipping group is assembled in the group scratch and laid over the surface as a whole by its top layer. So a
/// group without a top layer is not shown, nor is a clipped layer without a base; stored works rely on that look.
class LayerWalk
{
public:
    /// `region` is in canvas pixels.
    LayerWalk(const CanvasScene &scene, const LayerStack &stack, int key, RegionPainter &painter, LayerCanvas &surface,
              const PixelRect &region);

    void run();
    /// Lays only the layers at indices [first, end) and leaves the selection out. Starting past a group's base shows
    /// nothing of the group, so the caller starts between groups.
    void runLayers(size_t first, size_t end);

private:
    struct Appearance
    {
        bool visible = false;
        float opacity = 1;
    };

    struct Group
    {
        Appearance base;
        int blendMode = 0;
        /// Until then the scratch holds whatever was left in it.
        bool started = false;
    };

    Appearance appearanceOf(const Layer &layer) const;
    void visit(Layer &layer);
    void drawLayer(Layer &layer, const Blending &blending);
    void drawPreview(Layer &layer, const Blending &blending);
    void drawSelection();
    void draw(LayerCanvas &source, const Blending &blending);
    LayerCanvas *destinationFor(BlendKind kind);
    void closeGroup();
    PendingStroke strokeOn(const Layer &layer) const;

    const CanvasScene &m_scene;
    const LayerStack &m_stack;
    const int m_key;
    const MemberStroke &m_member;
    const Brush *m_brush;
    RegionPainter &m_painter;
    LayerCanvas &m_surface;
    const PixelRect m_region;

    std::optional<Group> m_group;
    bool m_scratchUsed = false;
};
