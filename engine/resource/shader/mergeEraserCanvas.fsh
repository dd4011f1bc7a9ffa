#include "stroke.glsl"

uniform sampler2D mTex;
uniform sampler2D mask;

out vec4 fragColor;

void main()
{
    fragColor = erase(textureLod(mTex, texcoord, 0.0), textureLod(mask, texcoord, 0.0));
}
