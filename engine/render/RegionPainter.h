#pragma once

#include "engine/render/Backgrounds.h"
#include "engine/render/GlScopes.h"
#include "engine/render/LayerCanvas.h"

#include <optional>

struct CanvasScene;

/// How a canvas is laid over another.
struct Blending
{
    BlendKind kind = BlendKind::Layer;
    int mode = 0; ///< a LayerInfo::BlendMode
    float opacity = 1; ///< not applied by BlendKind::Replace
    float factor = 1; ///< the onion skin's dimming, which always applies
};

/// Draws canvases into one region of surfaces that all have the same size. A source of another size is scaled to them.
///
/// The surface drawn into last stays bound for the painter's life, so that a run of layers costs one switch of target.
class RegionPainter
{
public:
    struct Surfaces
    {
        LayerCanvas *groupScratch = nullptr;
        /// Null blends every mode with the fixed functions.
        LayerCanvas *readback = nullptr;
        /// Needed only when sources are scaled.
        LayerCanvas *staging = nullptr;
    };
    /// The scene's own group scratch and read-back surfaces.
    static Surfaces surfacesOf(const CanvasScene &scene);

    /// `region` is in pixels of the surfaces.
    RegionPainter(const CanvasScene &scene, QOpenGLVertexArrayObject *vao, const Surfaces &surfaces, QSize size,
                  const PixelRect &region);

    LayerCanvas &groupScratch() const { return *m_surfaces.groupScratch; }

    void fill(LayerCanvas &destination, QRgb color);
    void draw(LayerCanvas &destination, LayerCanvas &source, const Blending &blending);
    void drawWithStroke(LayerCanvas &destination, const LayerCanvas &layer, const PendingStroke &stroke,
                        const Blending &blending);

private:
    void bind(LayerCanvas &destination);
    void blit(LayerCanvas &destination, LayerCanvas &source, const Blending &blending);
    bool blendsInShader(const Blending &blending) const;

    const CanvasScene &m_scene;
    QOpenGLVertexArrayObject *m_vao;
    Surfaces m_surfaces;
    DrawParams m_params;
    TexCoords m_texCoords;
    std::optional<TargetScope> m_target;
    const LayerCanvas *m_bound = nullptr;
};
