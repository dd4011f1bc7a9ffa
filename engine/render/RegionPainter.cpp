/*
 * Lays canvases over one another inside one region, using a matrix, quad and texture coordinates
 * that the constructor works out once. Drawing takes one of two routes: the blend shader, which is
 * also handed the readback surface, or fixed-function blending into the bound destination.
 * blendsInShader makes that choice for both plain layers and layers with a pending stroke. The
 * fixed route and fill go through bind, which keeps the last destination's scope open between
 * calls.
 */
#include "engine/render/RegionPainter.h"

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/CanvasScene.h"
#include "engine/render/CanvasView.h"
#include "engine/render/ProgramManager.h"
#include "engine/render/StrokeMerging.h"
#include "engine/util/ColorUtils.h"

namespace {

constexpr int ShaderBlendVersion = 3;

LayerBlend shaderBlend(const Blending &blending)
{
    LayerBlend blend;
    // The shader gets one opacity, so both factors are folded into it: 0.5 dimmed by 0.4 gives
    // 0.2.
    blend.srcOpacity = blending.opacity * blending.factor;
    blend.dstLockAlpha = blending.kind == BlendKind::Clipped;
    blend.version = ShaderBlendVersion;
    blend.blendMode = blending.mode;
    return blend;
}

} // namespace

RegionPainter::RegionPainter(const CanvasScene &scene, QOpenGLVertexArrayObject *vao, const Surfaces &surfaces,
                             QSize size, const PixelRect &region)
    : m_scene(scene)
    , m_vao(vao)
    , m_surfaces(surfaces)
    , m_texCoords(CanvasView::texCoordsFor(region, float(size.width()), float(size.height())))
{
    const QMatrix4x4 matrix = CanvasView::projectionForSize(size.width(), size.height());
    const Quad quad = CanvasView::quadFor(region);
    // The surfaces share one size, so the same matrix, quad and size serve both halves of the
    // parameters.
    m_params = {matrix, quad, matrix, quad, size, size};
}

void RegionPainter::fill(LayerCanvas &destination, QRgb color)
{
    bind(destination);
    ColorProgram &program = ProgramManager::instance()->color;
    program.bind(m_vao);
    program.setMvpMatrix(m_params.targetMatrix)
        .setInPosition(m_params.targetQuad)
        .setVColor(premultipliedColorF(color));
    drawQuadAndRelease(program);
}

void RegionPainter::draw(LayerCanvas &destination, LayerCanvas &source, const Blending &blending)
{
    if (!blendsInShader(blending)) {
        blit(destination, source, blending);
        return;
    }

    // The blend shader takes one sample a pixel, which would drop thin lines from a scaled picture.
    const bool scaled = source.size() != destination.size();
    // The copy is made with the default opacity and factor of 1, so the blend below applies the
    // real ones just once.
    if (scaled)
        blit(*m_surfaces.staging, source, {BlendKind::Replace});
    destination.blendLayer(scaled ? *m_surfaces.staging : source, *m_surfaces.readback, m_params, m_texCoords,
                           shaderBlend(blending), m_scene.blitType, false, 1);
}

void RegionPainter::drawWithStroke(LayerCanvas &destination, const LayerCanvas &layer, const PendingStroke &stroke,
                                   const Blending &blending)
{
    if (blendsInShader(blending)) {
        destination.blendLayerWithStroke(layer, stroke, *m_surfaces.readback, m_params, m_texCoords,
                                         shaderBlend(blending));
    } else {
        bind(destination);
        drawLayerWithStroke(m_vao, layer, stroke, blending.opacity, blending.kind, m_params.targetMatrix,
                            m_params.targetQuad, m_texCoords);
    }
}

void RegionPainter::bind(LayerCanvas &destination)
{
    // emplace destroys the previous scope before it builds the new one, so two targets are never
    // held at the same time.
    if (m_bound != &destination)
        m_target.emplace(*destination.target());
    m_bound = &destination;
}

void RegionPainter::blit(LayerCanvas &destination, LayerCanvas &source, const Blending &blending)
{
    const bool scaled = source.size() != destination.size();
    BlitOptions options;
    options.blendKind = blending.kind;
    options.opacity = blending.opacity;
    options.factor = blending.factor;
    options.blitType = m_scene.blitType;
    options.nearest = m_scene.sameSizeTarget;
    options.needAA = scaled && m_scene.antialias;
    // Destination pixels per source pixel, taken from the widths: a 2000 wide source on a 500 wide
    // surface gives 0.25.
    options.scal = float(destination.width()) / float(source.width());

    // Previews and groups are drawn in the mode of the layer they stand for.
    const int ownMode = source.blendMode();
    source.setBlendMode(blending.mode);
    bind(destination);
    source.blit(m_params.targetMatrix, m_params.targetQuad, m_texCoords, options);
    // The mode was only borrowed for this blit; left in place, it would change how the source is
    // drawn later.
    source.setBlendMode(ownMode);
}

bool RegionPainter::blendsInShader(const Blending &blending) const
{
    // Replace overwrites what lies beneath, so its mode has nothing to mix with and the cheaper
    // route will do.
    return m_surfaces.readback && blending.mode != LayerInfo::NORMAL && blending.kind != BlendKind::Replace;
}

RegionPainter::Surfaces RegionPainter::surfacesOf(const CanvasScene &scene)
{
    // staging stays null, so a painter built from these must not be given a source of another size
    // that blends in the shader.
    return {scene.groupScratch.get(), scene.blendReadback.get()};
}
