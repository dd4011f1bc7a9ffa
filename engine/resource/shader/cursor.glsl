#include "color.glsl"

uniform sampler2D brushTex;

in vec2 texcoord;
in vec2 pictureTexcoord;

out vec4 fragColor;

// Black on light and white on dark. The checkerboard and the canvas's surround are light.
void drawCursor(float coverage)
{
    bool onPicture = pictureTexcoord == clamp(pictureTexcoord, 0.0, 1.0);
    vec4 under = over(textureLod(brushTex, pictureTexcoord, 0.0), vec4(1.0));
    fragColor = vec4(vec3(onPicture && luma(under.rgb) < 0.5), 1.0) * clamp(coverage, 0.0, 1.0);
}
