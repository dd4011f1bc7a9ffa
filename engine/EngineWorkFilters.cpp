/*
 * Packs the values of each filter into its protobuf message and has the canvas preview it on the
 * local painter's active layer. The preview methods all go through previewFilter(), which does
 * nothing while the work cannot be changed. The preview itself is held by the canvas, not here,
 * until applyFilter() or cancelFilter() ends it. Flips need no preview and go to the canvas
 * directly.
 */
#include "engine/EngineWork.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/protobuf/LayerAction.pb.h"

namespace {

/// Where a new dispersion is centred, in texture coordinates.
constexpr float DispersionCentre = 0.5f;

} // namespace

void EngineWork::previewFilter(int type, const google::protobuf::Message &params)
{
    // The type and the message class must belong together: params arrives as the base class, so
    // the compiler cannot catch a wrong pair. The messages are locals or temporaries of the
    // callers and live only until the preview method returns.
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->beginFilter(canvas->activeLayer(currentKey()), type, params);
}

void EngineWork::previewColorElementsFilter(float hue, float brightness, float saturation, float contrast)
{
    FilterAction::ColorElementsParams params;
    params.set_hue(hue);
    params.set_brightness(brightness);
    params.set_saturation(saturation);
    params.set_contrast(contrast);
    previewFilter(FilterAction::ColorElements, params);
}

void EngineWork::previewGaussianBlurFilter(int blurSize, int blurStep)
{
    FilterAction::GaussianBlurParams params;
    params.set_blursize(blurSize);
    params.set_blurstep(blurStep);
    previewFilter(FilterAction::GAUSSIAN_BLUR, params);
}

void EngineWork::previewGridFilter(bool getLine, float edgeWidth, float gridDistance, bool colorGrid)
{
    FilterAction::GridParams params;
    params.set_getline(getLine);
    params.set_edgew(edgeWidth);
    params.set_griddist(gridDistance);
    params.set_colorgrid(colorGrid);
    previewFilter(FilterAction::Grid, params);
}

void EngineWork::previewGrainFilter(float strength)
{
    FilterAction::GrainParams params;
    params.set_strength(strength);
    previewFilter(FilterAction::Grain, params);
}

void EngineWork::previewBloomFilter(float lighten, float spread)
{
    FilterAction::BloomParams params;
    params.set_lighten(lighten);
    // The cast cuts off the fraction and does not round: 3.9 becomes 3, and anything below 1
    // becomes 0.
    params.set_spreadten(int(spread));
    previewFilter(FilterAction::Bloom, params);
}

void EngineWork::previewMosaicFilter(int size)
{
    FilterAction::MosaicParams params;
    params.set_size(size);
    previewFilter(FilterAction::MOSAIC, params);
}

void EngineWork::previewOppositionFilter()
{
    // This filter has no settings, but previewFilter() needs a message, so an empty one is passed.
    previewFilter(FilterAction::OPPOSITION, FilterAction::NoneParams());
}

void EngineWork::previewSharpenFilter(float sharpness)
{
    FilterAction::SharpenParams params;
    params.set_sharpness(sharpness);
    previewFilter(FilterAction::SHARPEN, params);
}

void EngineWork::previewBrightToTransFilter()
{
    previewFilter(FilterAction::BRIGHT_TO_TRANS, FilterAction::NoneParams());
}

void EngineWork::previewDispersionFilter(float strength)
{
    FilterAction::DispersionParams params;
    params.set_strength(strength);
    // Texture coordinates run from 0 to 1, so 0.5 on both axes is the middle whatever the size of
    // the layer.
    params.set_centerx(DispersionCentre);
    params.set_centery(DispersionCentre);
    previewFilter(FilterAction::DISPERSION, params);
}

void EngineWork::previewOilFilter(float strength)
{
    FilterAction::SimpleParams params;
    params.set_strength(strength);
    previewFilter(FilterAction::OIL, params);
}

void EngineWork::previewEmbossFilter(float strength)
{
    FilterAction::SimpleParams params;
    params.set_strength(strength);
    previewFilter(FilterAction::EMBOSS, params);
}

void EngineWork::applyFilter()
{
    // Tests only that there is a canvas, not canvasToEdit(), just as cancelFilter() does, so the
    // request to end a preview reaches the canvas in either case.
    if (m_canvas)
        m_canvas->endFilter(true, true);
}

void EngineWork::cancelFilter()
{
    if (m_canvas)
        m_canvas->endFilter(false, false);
}

void EngineWork::flip(int mode, bool wholeCanvas)
{
    // The canvas takes wholeCanvas before mode, the reverse of this method. Since bool and int
    // convert into each other, swapped arguments would still compile.
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->flip(currentKey(), wholeCanvas, mode);
}
