#pragma once

#include "engine/render/LayerCanvas.h"
#include "engine/render/LayersBelowStroke.h"
#include "engine/render/ScreenPass.h"

#include <map>
#include <vector>

class LayerStack;
struct MemberStroke;

/// Turns a layer stack and a scene into pixels.
///
/// The scene's composite layer keeps the picture between calls, and only the members' dirty regions of it are drawn
/// again. A painter alone draws straight into it; in a room every member has a composite of their own, and those are
/// stacked into it.
///
/// A frame draws only what the view shows of those regions. The rest waits, by member, until the view reaches it or
/// until completePicture() is asked for by whatever reads the picture as a whole.
class Compositor
{
public:
    Compositor(const LayerStack &stack, CanvasView *view, QRgb backdrop, QOpenGLVertexArrayObject *vao);

    void composite(CanvasScene &scene);
    void invalidateScreen() { m_screen.invalidate(); }

    /// Draws what waits outside the view into the composites, and nothing on the screen.
    void completePicture(CanvasScene &scene);
    /// Whether some change has not reached the composites yet.
    bool isPictureIncomplete() const;

    /// Tells that layers changed other than by the stroke in progress.
    void forgetMergedLayers() { m_belowStroke.forget(); }
    /// Off, every stroke frame walks all layers; for comparing the two.
    void setMergesBelowStroke(bool merges) { m_mergesBelowStroke = merges; }

private:
    PixelRect visibleRegion() const;
    void updatePicture(CanvasScene &scene, const std::vector<PixelRect> &regions);
    void renderTransformPreview(CanvasScene &scene);
    std::vector<PixelRect> updateMembers(CanvasScene &scene, const PixelRect &reach);
    void redrawMember(const CanvasScene &scene, int key, MemberStroke &member, const PixelRect &region);
    void stackMembers(const CanvasScene &scene, const PixelRect &region);
    void renderSolo(const CanvasScene &scene);

    const LayerStack &m_stack;
    CanvasView *m_view;
    QOpenGLVertexArrayObject *m_vao;
    ScreenPass m_screen;
    /// What changed for a member while they were hidden, by member key.
    std::map<int, PixelRect> m_postponed;
    /// What changed for a member outside the view, by member key; the rectangles may overlap.
    std::map<int, std::vector<PixelRect>> m_waiting;
    LayersBelowStroke m_belowStroke;
    bool m_mergesBelowStroke = true;

    // Working surfaces of a solo layer's size; they get their pixels when first needed.
    LayerCanvas m_soloScratch;
    LayerCanvas m_soloReadback;
    LayerCanvas m_soloStaging;
    LayerCanvas m_soloMember;
};

/// The regions as they are, or their bounds alone when those are no more to draw.
std::vector<PixelRect> mergedRegions(std::vector<PixelRect> regions);

/// Takes out of `waiting` what lies in `reach` and returns its bounds; the parts outside stay, cut to rectangles.
PixelRect takeWithin(std::vector<PixelRect> &waiting, const PixelRect &reach);
