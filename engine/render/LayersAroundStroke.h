#pragma once

#include "engine/render/LayerCanvas.h"

#include <memory>
#include <vector>

class LayerStack;
struct CanvasScene;

/// While a stroke goes on, the layers below the active layer lie merged in one surface and those above it in another,
/// so that a stroke frame costs three draws instead of one a layer.
///
/// The surfaces have the canvas's size but get pixels only where frames need them, from the view's region on. They are
/// made on the first stroke frame and given back by release() once the stroke ends, so that between strokes they take
/// no memory.
///
/// The layers below are the start of the very walk that the compositor does, so the picture is the same to the bit.
/// The layers above are merged only while they all blend normally outside clipping groups; otherwise they are walked
/// one by one over the frame's region as before.
class LayersAroundStroke
{
public:
    LayersAroundStroke(CanvasView *view, QOpenGLVertexArrayObject *vao);
    ~LayersAroundStroke();

    /// Whether frames of the member's stroke may be drawn by draw(): outside a room, with a stroke on an active layer
    /// that starts no clipping group and belongs to none.
    static bool applies(const CanvasScene &scene, const LayerStack &stack, int key);

    /// Draws the member's picture over `region` of `surface`, as the walk of all layers over paper would. `reach` is
    /// where the merged surfaces are made at once, beyond the region, so that the next frames find them ready.
    void draw(const CanvasScene &scene, const LayerStack &stack, int key, LayerCanvas &surface,
              const PixelRect &region, const PixelRect &reach);

    /// The merged pixels no longer stand for the layers; the surfaces are kept.
    void forget() { m_ready = {}; }
    /// Gives the surfaces back.
    void release();

private:
    /// What the merged pixels depend on besides the layers' own pixels.
    struct Look
    {
        std::vector<std::tuple<const Layer *, bool, float, int, int>> layers;
        const Layer *active = nullptr;
        QRgb paper = 0;
        bool readback = false;
        bool onionSkin = false;
        float onionSkinOpacity = 0;
        int blitType = 0;

        bool operator==(const Look &other) const;
    };

    static Look lookOf(const CanvasScene &scene, const LayerStack &stack, int key);
    void prepare(const CanvasScene &scene, const LayerStack &stack, int key, const PixelRect &rect);
    LayerCanvas &sized(std::unique_ptr<LayerCanvas> &surface, QSize size);

    CanvasView *m_view;
    QOpenGLVertexArrayObject *m_vao;
    std::unique_ptr<LayerCanvas> m_below;
    std::unique_ptr<LayerCanvas> m_above;
    Look m_look;
    size_t m_activeIndex = 0;
    bool m_aboveMerged = false;
    /// Where both surfaces hold the merged layers.
    PixelRect m_ready;
};
