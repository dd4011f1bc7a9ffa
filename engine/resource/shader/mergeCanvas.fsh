#include "paint.glsl"

uniform int mergeType;
uniform sampler2D canvasTex;
uniform bool eraser;
uniform sampler2D srcLayerTex;
uniform float srcLayerOpacity;
uniform bool srcLockAlpha;
uniform sampler2D dstLayerTex;
uniform float dstLayerOpacity;
uniform bool dstLockAlpha;
uniform int blendMode;
uniform int version;

out vec4 fragColor;

const int StrokeIntoLayer = 0;
const int LayerIntoLayer = 1;

const int Multiply = 1;
const int Screen = 2;
const int LinearDodge = 3;

// Over an opaque destination every mode gives what its fixed blend function gives.
vec4 blend(vec4 src, vec4 dst)
{
    vec3 rgb = src.rgb * dst.a + dst.rgb * (1.0 - src.a);
    if (blendMode == Multiply)
        rgb = src.rgb * dst.rgb + dst.rgb * (1.0 - src.a);
    else if (blendMode == Screen)
        rgb = src.rgb * dst.a + dst.rgb * (1.0 - src.rgb);
    else if (blendMode == LinearDodge)
        rgb = src.rgb * dst.a + dst.rgb;

    // Where nothing lies below, the source shows as it is.
    vec4 result = vec4(rgb, dst.a) + (dstLockAlpha ? vec4(0.0) : src * (1.0 - dst.a));
    return min(result, result.a);
}

void main()
{
    vec4 pixel = textureLod(srcLayerTex, texcoord, 0.0);
    if (mergeType != LayerIntoLayer) {
        vec4 dabs = textureLod(canvasTex, texcoord, 0.0);
        pixel = eraser ? erase(pixel, dabs) : paint(pixel, dabs, srcLockAlpha);
    }
    if (mergeType != StrokeIntoLayer) {
        // A layer that keeps its opacity setting after the merge must not get it into its pixels as well.
        float dstOpacity = version > 0 && !dstLockAlpha ? dstLayerOpacity : 1.0;
        pixel = blend(pixel * srcLayerOpacity, textureLod(dstLayerTex, texcoord, 0.0) * dstOpacity);
    }
    fragColor = pixel;
}
