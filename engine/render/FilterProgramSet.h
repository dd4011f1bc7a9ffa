#pragma once

#include "engine/render/FilterPrograms.h"

/// The filter programs, shared by every context of the process.
class FilterProgramSet
{
public:
    /// Builds all programs on the first call, which needs a current context. They live until the process ends.
    static FilterProgramSet *instance();

    GaussianShader gaussian;
    OppositionShader opposition;
    MosaicShader mosaic;
    SharpenShader sharpen;
    GridShader grid;
    ColorElementsShader colorElements;
    GrainShader grain;
    LuminanceShader luminance;
    BrightToTransShader brightToTrans;
    DispersionShader dispersion;
    OilShader oil;
    EmbossShader emboss;

private:
    FilterProgramSet() = default;
};
