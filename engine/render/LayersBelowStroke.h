#pragma once

#include "engine/render/LayerCanvas.h"

#include <memory>
#include <tuple>
#include <vector>

class LayerStack;
struct CanvasScene;

/// While a stroke goes on, the paper and the layers below the active layer lie merged in one surface, so that a stroke
/// frame starts from one copy instead of a draw for each of them.
///
/// The merge is the start of the very walk that the compositor does, so the picture is the same to the bit. The layers
/// above the active one are still laid one by one: merged, they would round to bytes once instead of once a layer, and
/// the picture would differ by a level here and there.
///
/// The surface has the canvas's size but gets pixels only where the stroke's frames need them, a little beyond, so that
/// a stroke's start costs no more than its own area. It is made on the first stroke frame and given back by release()
/// once the stroke ends, so that between strokes it takes no memory.
class LayersBelowStroke
{
public:
    LayersBelowStroke(CanvasView *view, QOpenGLVertexArrayObject *vao);
    ~LayersBelowStroke();

    /// Whether frames of the member's stroke may be drawn by draw(): outside a room, with a stroke on an active layer
    /// that starts no clipping group and belongs to none.
    static bool applies(const CanvasScene &scene, const LayerStack &stack, int key);

    /// Draws the member's picture over `region` of `surface`, as the walk of all layers over paper would.
    void draw(const CanvasScene &scene, const LayerStack &stack, int key, LayerCanvas &surface,
              const PixelRect &region);

    /// The merged pixels no longer stand for the layers; the surface is kept.
    void forget() { m_ready = {}; }
    /// Gives the surface back.
    void release();

private:
    /// What the merged pixels depend on besides the layers' own pixels.
    struct Look
    {
        /// Each layer with its visibility, opacity, blend mode and clipping.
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
    void prepare(const CanvasScene &scene, const LayerStack &stack, int key, const PixelRect &region);

    CanvasView *m_view;
    QOpenGLVertexArrayObject *m_vao;
    std::unique_ptr<LayerCanvas> m_below;
    Look m_look;
    size_t m_activeIndex = 0;
    /// Where the surface holds the merged layers.
    PixelRect m_ready;
};

/// What of `rect` lies outside `hole`, as up to four rectangles: the bands above and below it, then what is beside it.
std::vector<PixelRect> partsOutside(const PixelRect &rect, const PixelRect &hole);
