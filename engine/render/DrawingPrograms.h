#pragma once

#include "engine/render/Program.h"

/// Draws dabs into a stroke buffer from DabBuffers' streams. See brush.fsh for what the settings do.
class BrushProgram : public Program
{
public:
    BrushProgram()
        : Program("brush.vsh", "brush.fsh", 2, {"useShape", "useTex", "hollow"})
    {
    }

    PROGRAM_STREAM(setInPosition, inPosition, 4);
    PROGRAM_STREAM(setInTexOffset, inTexOffset, 1);
    PROGRAM_UNIFORM(setMvpMatrix, mvpMatrix, QMatrix4x4);
    PROGRAM_TEXTURE(setBaseImage, baseImage, 0);
    PROGRAM_UNIFORM(setRoundness, roundness, float);
    PROGRAM_UNIFORM(setTexWidth, texWidth, float);
    PROGRAM_UNIFORM(setHardness, hardness, float);
    PROGRAM_UNIFORM(setTexScale, texScale, float);
    PROGRAM_UNIFORM(setUseTex, useTex, bool);
    PROGRAM_UNIFORM(setReverseTex, reverseTex, bool);
    PROGRAM_UNIFORM(setUseShape, useShape, bool);
    PROGRAM_TEXTURE(setShapeTex, shapeTex, 1);
    PROGRAM_UNIFORM(setReverseShape, reverseShape, bool);
    PROGRAM_UNIFORM(setContrast, contrast, float);
    PROGRAM_UNIFORM(setDepth, depth, float);
    PROGRAM_UNIFORM(setVer, ver, int); // every version so far paints alike
    PROGRAM_UNIFORM(setPixelPen, pixelPen, bool);
    PROGRAM_UNIFORM(setShapeColor, shapeColor, bool);
    PROGRAM_UNIFORM(setIsSquare, isSquare, bool);
    PROGRAM_UNIFORM(setRgbToAlpha, rgbToAlpha, bool);
    PROGRAM_UNIFORM(setBrushColor, brushColor, Color);
    PROGRAM_SETTER(setHollowVal(float value), upload(m_hollowVal, value); upload(m_hollow, value > 0))
    PROGRAM_LOCATION(hollowVal);
    PROGRAM_LOCATION(hollow);
};

/// What lies under the picture: `color` when `bgVisible`, else a checkerboard of `unitSize` device pixels.
class BgShader : public Program
{
public:
    BgShader()
        : Program("bg.vsh", "bg.fsh", 0)
    {
    }

    PROGRAM_STREAM(setInPosition, inPosition, 3);
    PROGRAM_UNIFORM(setMvpMatrix, mvpMatrix, QMatrix4x4);
    PROGRAM_UNIFORM(setColor, color, Color);
    PROGRAM_UNIFORM(setUnitSize, unitSize, float);
    PROGRAM_SETTER(setBgVisible(bool visible), upload(m_bgVisible, visible ? 1.0f : 0.0f))
    PROGRAM_LOCATION(bgVisible);
};

/// Copies a texture; one to one the copy is exact. `scal`, `highQuality` and `needBorderAA` count only with `needAA`.
class BlitProgram : public Program
{
public:
    enum BlitType {
        Copy = 0,
        Premultiply = 1, ///< the source holds straight alpha
        Unpremultiply = 2, ///< the result holds straight alpha, for images and files
    };

    BlitProgram()
        : Program("blit.vsh", "blit.fsh", 2, {"needAA"})
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_TEXTURE(setSrcImage, srcImage, 0);
    PROGRAM_UNIFORM(setBotColor, botColor, Color);
    PROGRAM_UNIFORM(setUseBotColor, useBotColor, bool);
    PROGRAM_UNIFORM(setOpacity, opacity, float);
    PROGRAM_UNIFORM(setBlitType, blitType, int);
    PROGRAM_UNIFORM(setNeedAA, needAA, bool);
    PROGRAM_UNIFORM(setScal, scal, float);
    PROGRAM_UNIFORM(setBorderAAColor, borderAAColor, Color);
    PROGRAM_UNIFORM(setNeedBorderAA, needBorderAA, bool);
    PROGRAM_VEC2(setSrcImgSize, srcImgSize);
    PROGRAM_UNIFORM(setHighQuality, highQuality, bool);
};

/// Computes the pixel that results from merging a stroke, a layer or both; drawn with blending off.
/// The lower layer's opacity goes into the pixels only for `version` 1 and later and without `dstLockAlpha`: in the
/// other cases that layer keeps its opacity setting.
class MergeCanvasProgram : public Program
{
public:
    enum MergeType { StrokeIntoLayer = 0, LayerIntoLayer = 1, StrokedLayerIntoLayer = 2 };

    MergeCanvasProgram()
        : Program("blit.vsh", "mergeCanvas.fsh", 4)
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_TEXTURE(setCanvasTex, canvasTex, 1);
    PROGRAM_UNIFORM(setColor, color, Color);
    PROGRAM_UNIFORM(setBrushOpacity, brushOpacity, float);
    PROGRAM_TEXTURE(setSrcLayerTex, srcLayerTex, 2);
    PROGRAM_TEXTURE(setDstLayerTex, dstLayerTex, 3);
    PROGRAM_UNIFORM(setMergeType, mergeType, int);
    PROGRAM_UNIFORM(setShapeColor, shapeColor, bool);
    PROGRAM_UNIFORM(setSrcLockAlpha, srcLockAlpha, bool);
    PROGRAM_UNIFORM(setDstLockAlpha, dstLockAlpha, bool);
    PROGRAM_UNIFORM(setSrcLayerOpacity, srcLayerOpacity, float);
    PROGRAM_UNIFORM(setDstLayerOpacity, dstLayerOpacity, float);
    PROGRAM_UNIFORM(setVersion, version, int);
    PROGRAM_TEXTURE(setAaTex, aaTex, 0);
    PROGRAM_UNIFORM(setUseAaTex, useAaTex, bool);
    PROGRAM_UNIFORM(setBlendMode, blendMode, int);
    PROGRAM_UNIFORM(setPremult, premult, bool); // no effect: every layer is premultiplied
    PROGRAM_UNIFORM(setUseShape, useShape, bool);
    PROGRAM_UNIFORM(setIsHollow, isHollow, bool);
    PROGRAM_UNIFORM(setEraser, eraser, bool);
};

/// The handles of a transform, one quad each; `aTexType` picks the image by its texture unit.
class ControllerProgram : public Program
{
public:
    ControllerProgram()
        : Program("controller.vsh", "controller.fsh", 5)
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_STREAM(setATexType, aTexType, 1);
    PROGRAM_STREAM(setAPtIndex, aPtIndex, 1);
    PROGRAM_UNIFORM(setPressIndex, pressIndex, int);
    PROGRAM_TEXTURE(setScaTex, scaTex, 0);
    PROGRAM_TEXTURE(setVscaTex, vscaTex, 1);
    PROGRAM_TEXTURE(setHscaTex, hscaTex, 2);
    PROGRAM_TEXTURE(setRotTex, rotTex, 3);
    PROGRAM_TEXTURE(setCommonTex, commonTex, 4);
};

/// Lines whose two colours alternate every `vDist` units of `aNumber`.
class DotLineProgram : public Program
{
public:
    DotLineProgram()
        : Program("dotline.vsh", "dotline.fsh", 0)
    {
    }

    PROGRAM_STREAM(setAPosition, aPosition, 3);
    PROGRAM_STREAM(setANumber, aNumber, 1);
    PROGRAM_UNIFORM(setMvpMatrix, mvpMatrix, QMatrix4x4);
    PROGRAM_UNIFORM(setVColor, vColor, Color);
    PROGRAM_UNIFORM(setVColor2, vColor2, Color);
    PROGRAM_UNIFORM(setVDist, vDist, float);
};

/// A layer as it will be once the stroke in progress is merged; with `isColorMask` the stroke alone.
class BlitWithCanvasProgram : public Program
{
public:
    BlitWithCanvasProgram()
        : Program("blit.vsh", "blitWithCanvas.fsh", 4)
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_TEXTURE(setMTex, mTex, 0);
    PROGRAM_TEXTURE(setMask, mask, 1);
    PROGRAM_UNIFORM(setOpacity, opacity, float);
    PROGRAM_UNIFORM(setBrushOpacity, brushOpacity, float);
    PROGRAM_UNIFORM(setColor, color, Color);
    PROGRAM_UNIFORM(setIsColorMask, isColorMask, bool);
    PROGRAM_UNIFORM(setMaskColor, maskColor, Color);
    PROGRAM_UNIFORM(setIsLockAlpha, isLockAlpha, bool);
    PROGRAM_TEXTURE(setAaTex, aaTex, 2);
    PROGRAM_UNIFORM(setUseAaTex, useAaTex, bool);
    PROGRAM_UNIFORM(setUseClipMask, useClipMask, bool);
    PROGRAM_TEXTURE(setClipMaskImg, clipMaskImg, 3);
    PROGRAM_UNIFORM(setShapeColor, shapeColor, bool);
    PROGRAM_UNIFORM(setUseShape, useShape, bool);
    PROGRAM_UNIFORM(setIsHollow, isHollow, bool);
};

/// The same for an eraser stroke; with `isColorMask` the stroke alone in `maskColor`.
class BlitWithEraserCanvasProgram : public Program
{
public:
    BlitWithEraserCanvasProgram()
        : Program("blit.vsh", "blitWithEraserCanvas.fsh", 4)
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_TEXTURE(setMTex, mTex, 0);
    PROGRAM_TEXTURE(setMask, mask, 1);
    PROGRAM_UNIFORM(setOpacity, opacity, float);
    PROGRAM_UNIFORM(setBrushOpacity, brushOpacity, float);
    PROGRAM_UNIFORM(setIsColorMask, isColorMask, bool);
    PROGRAM_UNIFORM(setMaskColor, maskColor, Color);
    PROGRAM_TEXTURE(setAaTex, aaTex, 2);
    PROGRAM_UNIFORM(setUseAaTex, useAaTex, bool);
    PROGRAM_UNIFORM(setUseClipMask, useClipMask, bool);
    PROGRAM_TEXTURE(setClipMaskImg, clipMaskImg, 3);
};

/// Any geometry in one colour.
class ColorProgram : public Program
{
public:
    ColorProgram()
        : Program("color.vsh", "color.fsh", 0)
    {
    }

    PROGRAM_STREAM(setInPosition, inPosition, 3);
    PROGRAM_UNIFORM(setMvpMatrix, mvpMatrix, QMatrix4x4);
    PROGRAM_UNIFORM(setVColor, vColor, Color);
};

/// A layer less a finished eraser stroke; drawn with blending off.
class MergeEraserCanvasProgram : public Program
{
public:
    MergeEraserCanvasProgram()
        : Program("blit.vsh", "mergeEraserCanvas.fsh", 3)
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_TEXTURE(setMTex, mTex, 0);
    PROGRAM_TEXTURE(setMask, mask, 1);
    PROGRAM_UNIFORM(setBrushOpacity, brushOpacity, float);
    PROGRAM_TEXTURE(setAaTex, aaTex, 2);
    PROGRAM_UNIFORM(setUseAaTex, useAaTex, bool);
};

/// Fills a polygon by the non-zero winding rule in two passes.
class StencilProgram : public Program
{
public:
    enum Pass {
        CountWindings = 1, ///< the triangle fan, added into a scratch canvas
        Resolve = 2, ///< reads that canvas; opaque black inside, transparent outside
    };

    StencilProgram()
        : Program("blit.vsh", "stencil.fsh", 1)
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_TEXTURE(setTex, tex, 0);
    PROGRAM_UNIFORM(setMType, mType, int);
};

/// A layer's pixels where the mask is opaque (`isSel`) or where it is not.
class SelectionProgram : public Program
{
public:
    SelectionProgram()
        : Program("blit.vsh", "selection.fsh", 2)
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_TEXTURE(setTex, tex, 0);
    PROGRAM_UNIFORM(setIsSel, isSel, bool);
    PROGRAM_TEXTURE(setTexMask, texMask, 1);
};

/// The brush cursor's outline, in contrast to the picture `brushTex` under it.
class BrushCircleProgram : public Program
{
public:
    BrushCircleProgram()
        : Program("brushcircle.vsh", "brushcircle.fsh", 1)
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_STREAM(setBrushTexCoord, brushTexCoord, 2);
    PROGRAM_UNIFORM(setRoundness, roundness, float);
    PROGRAM_UNIFORM(setBrushWidth, brushWidth, float);
    PROGRAM_TEXTURE(setBrushTex, brushTex, 0);
};

/// The colour picker's ring: the new colour above, the old one below.
class PickColorProgram : public Program
{
public:
    PickColorProgram()
        : Program("blit.vsh", "pickcolor.fsh", 0)
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_UNIFORM(setPickSize, pickSize, float);
    PROGRAM_UNIFORM(setCircW, circW, float);
    PROGRAM_UNIFORM(setOldColor, oldColor, Color);
    PROGRAM_UNIFORM(setNewColor, newColor, Color);
};

/// The cross at the brush cursor's centre.
class BrushCrossProgram : public Program
{
public:
    BrushCrossProgram()
        : Program("brushcircle.vsh", "brushcross.fsh", 1)
    {
    }

    PROGRAM_QUAD_INPUTS;
    PROGRAM_STREAM(setBrushTexCoord, brushTexCoord, 2);
    PROGRAM_UNIFORM(setCrossSize, crossSize, float);
    PROGRAM_TEXTURE(setBrushTex, brushTex, 0);
};
