#pragma once

#include "engine/render/LayerCanvas.h"
#include "engine/render/ScreenPass.h"

#include <map>
#include <vector>

class LayerStack;

/// Turns a layer stack and a scene into pixels.
///
/// The scene's composite layer keeps the picture between calls, and only the members' dirty regions of it are drawn
/// again. A painter alone draws straight into it; in a room every member has a composite of their own, and those are
/// stacked into it.
class Compositor
{
public:
    Compositor(const LayerStack &stack, CanvasView *view, QRgb backdrop, QOpenGLVertexArrayObject *vao);

    void composite(CanvasScene &scene);
    void invalidateScreen() { m_screen.invalidate(); }

private:
    void renderTransformPreview(CanvasScene &scene);
    std::vector<PixelRect> updateMembers(CanvasScene &scene);
    void stackMembers(const CanvasScene &scene, const PixelRect &region);
    void renderSolo(const CanvasScene &scene);

    const LayerStack &m_stack;
    QOpenGLVertexArrayObject *m_vao;
    ScreenPass m_screen;
    /// What changed for a member while they were hidden, by member key.
    std::map<int, PixelRect> m_postponed;

    // Working surfaces of a solo layer's size; they get their pixels when first needed.
    LayerCanvas m_soloScratch;
    LayerCanvas m_soloReadback;
    LayerCanvas m_soloStaging;
    LayerCanvas m_soloMember;
};

/// The regions as they are, or their bounds alone when those are no more to draw.
std::vector<PixelRect> mergedRegions(std::vector<PixelRect> regions);
