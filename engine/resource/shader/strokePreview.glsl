// What the two programs that show a stroke in progress have in common.

uniform sampler2D mTex;
uniform sampler2D mask;
uniform float opacity;
uniform bool isColorMask;
uniform bool useClipMask;
uniform sampler2D clipMaskImg;

out vec4 fragColor;

void show(vec4 pixel)
{
    if (useClipMask)
        pixel *= textureLod(clipMaskImg, texcoord, 0.0).a;
    fragColor = pixel * opacity;
}
