#include "filters/filter.glsl"

void main()
{
    vec4 pixel = texelAt(here());
    fragColor = vec4(pixel.a - pixel.rgb, pixel.a);
}
