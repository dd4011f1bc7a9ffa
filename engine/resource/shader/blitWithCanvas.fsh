#include "paint.glsl"
#include "strokePreview.glsl"

uniform bool isLockAlpha;

void main()
{
    vec4 layer = isColorMask ? vec4(0.0) : textureLod(mTex, texcoord, 0.0);
    show(paint(layer, textureLod(mask, texcoord, 0.0), isLockAlpha));
}
