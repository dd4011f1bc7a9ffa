#pragma once

#include "engine/render/Program.h"

/// Every filter draws one pass of `srcTex` over a target of the same size, with blending off.
#define PROGRAM_FILTER_INPUTS                                                                                          \
    PROGRAM_QUAD_INPUTS;                                                                                               \
    PROGRAM_TEXTURE(setSrcTex, srcTex, 0)

/// One direction of a blur: `blurSize` taps on each side, `blurStep` pixels apart, weighted by `calw`.
class GaussianShader : public Program
{
public:
    GaussianShader()
        : Program("blit.vsh", "filters/gaussian.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
    PROGRAM_UNIFORM(setIsHori, isHori, bool);
    PROGRAM_UNIFORM(setBlurStep, blurStep, float);
    PROGRAM_UNIFORM(setBlurSize, blurSize, int);
    PROGRAM_FLOATS(setCalw, calw);
    PROGRAM_UNIFORM(setPremul, premul, bool);
};

/// Inverts the colours.
class OppositionShader : public Program
{
public:
    OppositionShader()
        : Program("blit.vsh", "filters/opposition.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
};

/// Square cells of `recSize` pixels.
class MosaicShader : public Program
{
public:
    MosaicShader()
        : Program("blit.vsh", "filters/mosaic.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
    PROGRAM_UNIFORM(setRecSize, recSize, float);
    PROGRAM_UNIFORM(setTexWidth, texWidth, float);
    PROGRAM_UNIFORM(setTexHeight, texHeight, float);
};

/// Sharpens.
class SharpenShader : public Program
{
public:
    SharpenShader()
        : Program("blit.vsh", "filters/sharpen.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
    PROGRAM_UNIFORM(setSharpStren, sharpStren, float);
};

/// Line art from the picture's edges, over a grid unless `getLine`.
class GridShader : public Program
{
public:
    GridShader()
        : Program("blit.vsh", "filters/grid.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
    PROGRAM_VEC2(setTexSize, texSize);
    PROGRAM_UNIFORM(setGetLine, getLine, bool);
    PROGRAM_UNIFORM(setEdgeW, edgeW, float);
    PROGRAM_UNIFORM(setGridDist, gridDist, float);
    PROGRAM_UNIFORM(setColorGrid, colorGrid, bool);
};

/// Hue (radians), saturation, brightness and contrast.
class ColorElementsShader : public Program
{
public:
    ColorElementsShader()
        : Program("blit.vsh", "filters/colorelements.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
    PROGRAM_UNIFORM(setBrightness, brightness, float);
    PROGRAM_UNIFORM(setContrast, contrast, float);
    PROGRAM_UNIFORM(setSaturation, saturation, float);
    PROGRAM_UNIFORM(setHue, hue, float);
};

/// Film grain, the same on every run.
class GrainShader : public Program
{
public:
    GrainShader()
        : Program("blit.vsh", "filters/grain.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
    PROGRAM_UNIFORM(setStren, stren, float);
};

/// Keeps the pixels brighter than `thresh`.
class LuminanceShader : public Program
{
public:
    LuminanceShader()
        : Program("blit.vsh", "filters/luminance.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
    PROGRAM_UNIFORM(setThresh, thresh, float);
};

/// Turns brightness into transparency.
class BrightToTransShader : public Program
{
public:
    BrightToTransShader()
        : Program("blit.vsh", "filters/britotrans.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
};

/// Spreads red and blue apart around `centerPos`.
class DispersionShader : public Program
{
public:
    DispersionShader()
        : Program("blit.vsh", "filters/dispersion.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
    PROGRAM_UNIFORM(setStren, stren, float);
    PROGRAM_VEC2(setCenterPos, centerPos);
    PROGRAM_VEC2(setSize, _size);
};

/// Flattens areas and keeps their edges; `texsize` is the size of a texel.
class OilShader : public Program
{
public:
    OilShader()
        : Program("blit.vsh", "filters/oil.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
    PROGRAM_UNIFORM(setStren, stren, float);
    PROGRAM_VEC2(setTexsize, texsize);
};

/// A 3 x 3 convolution, top row first; `texsize` is the size of a texel.
class EmbossShader : public Program
{
public:
    EmbossShader()
        : Program("blit.vsh", "filters/emboss.fsh", 1)
    {
    }

    PROGRAM_FILTER_INPUTS;
    PROGRAM_FLOATS(setUfilt, ufilt);
    PROGRAM_VEC2(setTexsize, texsize);
};
