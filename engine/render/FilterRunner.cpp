/*
 * Runs each image filter as one or more full-canvas draws between two canvases of the same size. A
 * filter method prepares its shader with bound(), hands it to drawInto() or singlePass(), and the
 * shader is released again after the draw. Single-pass filters draw into the scratch and swap
 * textures, while the blur goes to the scratch and back and so needs no swap. Stored parameters
 * pass through their ranges on the way to the shader. The shader has to be bound before its values
 * are set, and the canvas read must differ from the one drawn into.
 */
#include "engine/render/FilterRunner.h"

#include "engine/protobuf/FilterRules.h"
#include "engine/render/CanvasView.h"
#include "engine/render/FilterProgramSet.h"
#include "engine/render/GlScopes.h"
#include "engine/render/Layer.h"
#include "engine/render/ProgramManager.h"

namespace {

static_assert(kMaxBlurSize == 32, "gaussian.fsh declares 33 weights");

constexpr int BlurStepPixels = 2;
// The upper end is the spacing of the last pass that can be run, so the clamp in gaussianBlur()
// leaves every step of the filter's own loop unchanged.
constexpr FilterRange TapSpacing{0, float(BlurStepPixels *(kMaxFilterPasses - 1)), 1, 0};
constexpr FilterRange DispersionCenter{0, 1, 1, 0.5f};

/// The last pass of a stored count of passes after the first. A count that the passes cannot be run for is taken
/// into the dialog's range; any other is run as stored, so an older record replays as it was painted.
int lastPass(int stored, const FilterRange &range)
{
    // The number is the index of the last pass, so 0 still runs one pass and kMaxFilterPasses - 1
    // is the highest that is kept.
    if (stored >= 0 && stored < kMaxFilterPasses)
        return stored;
    return int(range.clamped(float(stored)));
}

/// Compiled when the first filter runs: most sessions use none.
FilterProgramSet &programs()
{
    return *FilterProgramSet::instance();
}

} // namespace

FilterRunner::FilterRunner(CanvasView *view, QOpenGLVertexArrayObject *vertexArray)
    : m_vertexArray(vertexArray)
    , m_view(view)
{
    // Resolves the GL functions for the current context, so one has to be current when a runner is
    // constructed.
    initializeOpenGLFunctions();
}

// Leaves the shader bound and returns it, so that a caller can chain the filter's own values
// before the draw. drawInto() does the releasing.
template <typename Shader>
Shader &FilterRunner::bound(Shader &shader)
{
    shader.bind(m_vertexArray);
    return shader.setMvpMatrix(m_view->viewMatrix())
        .setInPosition(m_view->quadVertices())
        .setInTexcoord(CanvasView::defaultTexCoords());
}

/// Draws with the bound shader and releases it. False when the destination cannot be drawn into.
template <typename Shader>
bool FilterRunner::drawInto(LayerCanvas *destination, const LayerCanvas *source, Shader &shader)
{
    const TargetScope scope(destination->texture(), destination->width(), destination->height());
    // The completeness check asks about the framebuffer bound at the moment, so it has to follow
    // the opening of the scope.
    const bool usable = shader.isLinked() && source->target() && scope.isComplete();
    if (usable) {
        // The filtered pixels replace what the destination held; with blending left on they would
        // mix with stale scratch content.
        glDisable(GL_BLEND);
        shader.setSrcTex(source->texture());
        glDrawArrays(GL_TRIANGLES, 0, 6);
        destination->addDirty(destination->rect(), true);
    }
    // Also reached when nothing was drawn, because the caller bound the shader before the call.
    shader.release();
    return usable;
}

template <typename Shader>
void FilterRunner::singlePass(LayerCanvas *target, LayerCanvas *scratch, Shader &shader)
{
    // After a failed draw the scratch holds no result, so the swap is skipped and the target keeps
    // its image.
    if (!drawInto(scratch, target, shader))
        return;
    // The result takes the target's place instead of being copied back: the same pixels, without a pass over the
    // whole canvas. What the scratch holds afterwards means nothing.
    target->target()->swapTexture(*scratch->target());
    target->addDirtyOf(*scratch, true);
}

// Returns size + 1 weights, centre first, and spreads what the sum lacks evenly over all 2 * size
// + 1 taps. For size 1 the densities 0.1995 and 0.1760 sum to 0.5515 with both sides; a third of
// the missing 0.4485 is added to each, giving 0.3490 and 0.3255. A size of 0 or less gives the
// single weight 1.
std::vector<float> FilterRunner::gaussianWeights(int size)
{
    // The normal density for a standard deviation of 2.
    constexpr double Peak = 0.19947114020071635;
    size = std::clamp(size, 0, kMaxBlurSize);

    std::vector<float> weights;
    float sum = 0;
    for (int i = 0; i <= size; ++i) {
        weights.push_back(float(std::exp(-i * i / 8.0) * Peak));
        // Once for the centre and once for each side, each a float addition of its own: with the rounding of that
        // order the kernel of size 12 already reaches 1 and is left as it is.
        sum += weights.back();
        if (i > 0)
            sum += weights.back();
    }
    if (sum < 1) {
        for (float &weight : weights)
            weight += (1 - sum) / (2 * size + 1);
    }
    return weights;
}

void FilterRunner::gaussianBlur(LayerCanvas *target, LayerCanvas *scratch, int step, int size, bool premultiplyLast)
{
    const std::vector<float> weights = gaussianWeights(size);
    // Both directions share one program, so the vertical pass may be set up only after the
    // horizontal one is drawn. The blur size is taken from the weights, not the argument, to agree
    // with the clamp: a size of 40 gives 33 weights and a blur size of 32.
    const auto pass = [&](bool horizontal) -> GaussianShader & {
        return bound(programs().gaussian)
            .setIsHori(horizontal)
            .setBlurStep(TapSpacing.clamped(step))
            .setBlurSize(int(weights.size()) - 1)
            .setCalw(weights.data(), int(weights.size()))
            .setPremul(premultiplyLast && !horizontal);
    };
    // The second draw brings the result back into the target. If the first fails, the target stays
    // as it was.
    if (drawInto(scratch, target, pass(true)))
        drawInto(target, scratch, pass(false));
}

void FilterRunner::gaussianBlur(LayerCanvas *target, LayerCanvas *scratch,
                                const FilterAction_GaussianBlurParams &params)
{
    // A negative count runs no pass at all.
    const int last = params.blurstep() < 0 ? params.blurstep() : lastPass(params.blurstep(), FilterRanges::blurStep);
    // A stored count of 3 runs four rounds with taps 0, 2, 4 and 6 pixels apart, and only the last
    // one asks for premultiplying.
    for (int i = 0; i <= last; ++i)
        gaussianBlur(target, scratch, BlurStepPixels * i, params.blursize(), i == last);
}

void FilterRunner::opposition(LayerCanvas *target, LayerCanvas *scratch)
{
    singlePass(target, scratch, bound(programs().opposition));
}

void FilterRunner::mosaic(LayerCanvas *target, LayerCanvas *scratch, float cellSize)
{
    singlePass(target, scratch,
               bound(programs().mosaic)
                   .setRecSize(FilterRanges::mosaicSize.replayed(cellSize))
                   .setTexWidth(target->width())
                   .setTexHeight(target->height()));
}

void FilterRunner::sharpen(LayerCanvas *target, LayerCanvas *scratch, float strength)
{
    singlePass(target, scratch, bound(programs().sharpen).setSharpStren(FilterRanges::sharpness.replayed(strength)));
}

void FilterRunner::grid(LayerCanvas *target, LayerCanvas *scratch, const FilterAction_GridParams &params)
{
    // A grid distance of 0 is a finite value that would be kept as stored, yet the pass divides by
    // it, so it is clamped into the range instead.
    singlePass(target, scratch,
               bound(programs().grid)
                   .setTexSize(target->width(), target->height())
                   .setGetLine(params.getline())
                   .setEdgeW(FilterRanges::gridEdgeWidth.replayed(params.edgew()))
                   .setGridDist(params.griddist() == 0 ? FilterRanges::gridDistance.clamped(0)
                                                       : FilterRanges::gridDistance.replayed(params.griddist()))
                   .setColorGrid(params.colorgrid()));
}

void FilterRunner::colorElements(LayerCanvas *target, LayerCanvas *scratch,
                                 const FilterAction_ColorElementsParams &params)
{
    singlePass(target, scratch,
               bound(programs().colorElements)
                   .setBrightness(FilterRanges::brightness.replayed(params.brightness()))
                   .setSaturation(FilterRanges::saturation.replayed(params.saturation()))
                   .setHue(FilterRanges::hue.replayed(params.hue()))
                   .setContrast(FilterRanges::contrast.replayed(params.contrast())));
}

void FilterRunner::grain(LayerCanvas *target, LayerCanvas *scratch, const FilterAction_GrainParams &params)
{
    singlePass(target, scratch,
               bound(programs().grain).setStren(FilterRanges::grainStrength.replayed(params.strength())));
}

// Extracts the bright parts into the glow, blurs them and adds them to the unfiltered image. If
// the extraction fails, both the layer and its copy in the source are still intact.
void FilterRunner::bloom(Layer *layer, LayerCanvas *source, LayerCanvas *glow, const FilterAction_BloomParams &params,
                         bool intoLayer)
{
    const float threshold = FilterRanges::bloomLighten.replayed(params.lighten());
    if (!drawInto(glow, source, bound(programs().luminance).setThresh(threshold)))
        return;

    // Unlike in the blur filter, a negative count is taken into the range here. The spacing grows
    // by one pixel a round: a count of 2 blurs at 0, 1 and 2.
    const int last = lastPass(params.spreadten(), FilterRanges::bloomSpread);
    for (int step = 0; step <= last; ++step)
        gaussianBlur(glow, source, step, 1, step == last);

    // The blur used the source as its scratch and destroyed the copy, so the layer's image is
    // fetched again before the glow is added to it.
    LayerCanvas *destination = intoLayer ? layer->canvas() : source;
    if (!intoLayer)
        source->copyFrom(*layer->canvas()->target());

    const TargetScope scope(*destination->target());
    // Opened only now because drawInto() switches blending off. Both factors are one, so the glow
    // adds to the pixels already there.
    const BlendScope adding(GL_ONE, GL_ONE);
    BlitProgram &blit = bound(ProgramManager::instance()->blit);
    blit.setSrcImage(glow->texture())
        .setSrcImgSize(glow->width(), glow->height())
        .setOpacity(1)
        .setBlitType(BlitProgram::Copy)
        .setUseBotColor(false)
        .setNeedAA(false);
    drawQuadAndRelease(blit);
    destination->addDirtyOf(*glow, true);
}

void FilterRunner::brightToTrans(LayerCanvas *target, LayerCanvas *scratch)
{
    singlePass(target, scratch, bound(programs().brightToTrans));
}

void FilterRunner::dispersion(LayerCanvas *target, LayerCanvas *scratch, float strength, float centerX, float centerY,
                              float width, float height)
{
    singlePass(target, scratch,
               bound(programs().dispersion)
                   .setStren(FilterRanges::dispersionStrength.replayed(strength))
                   .setCenterPos(DispersionCenter.replayed(centerX), DispersionCenter.replayed(centerY))
                   .setSize(width, height));
}

void FilterRunner::oil(LayerCanvas *target, LayerCanvas *scratch, const FilterAction_SimpleParams &params,
                       float canvasWidth, float canvasHeight)
{
    // The shader receives the size of one pixel in texture coordinates, 0.005 for a canvas 200
    // wide, so neither dimension may be zero.
    singlePass(target, scratch,
               bound(programs().oil)
                   .setStren(FilterRanges::oilStrength.replayed(params.strength()))
                   .setTexsize(1 / canvasWidth, 1 / canvasHeight));
}

void FilterRunner::emboss(LayerCanvas *target, LayerCanvas *scratch, const FilterAction_SimpleParams &params,
                          float canvasWidth, float canvasHeight)
{
    const float s = FilterRanges::embossStrength.replayed(params.strength());
    // Opposite entries cancel and the centre is 1, so the sum is 1 at any strength and flat areas
    // keep their colour. A strength of 0 leaves only the centre, which changes nothing.
    const std::array<float, 9> kernel{-2 * s, -s, 0, -s, 1, s, 0, s, 2 * s};
    singlePass(
        target, scratch,
        bound(programs().emboss).setUfilt(kernel.data(), kernel.size()).setTexsize(1 / canvasWidth, 1 / canvasHeight));
}
