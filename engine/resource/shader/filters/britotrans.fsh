#include "filters/filter.glsl"

// Takes the white out: over white paper a scanned drawing looks as it did before.
void main()
{
    vec4 pixel = texelAt(here());
    fragColor = legal(pixel - luma(pixel.rgb));
}
