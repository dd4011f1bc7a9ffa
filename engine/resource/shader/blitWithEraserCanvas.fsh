#include "stroke.glsl"
#include "strokePreview.glsl"

uniform vec4 maskColor;

void main()
{
    vec4 dabs = textureLod(mask, texcoord, 0.0);
    show(isColorMask ? maskColor * strokeCoverage(dabs.a) : erase(textureLod(mTex, texcoord, 0.0), dabs));
}
