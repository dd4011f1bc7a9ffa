#include "filters/filter.glsl"

uniform float thresh;

void main()
{
    vec4 pixel = texelAt(here());
    fragColor = min(luma(straight(pixel)), 1.0) > thresh ? pixel : vec4(0.0);
}
