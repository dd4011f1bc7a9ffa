#include "filters/filter.glsl"

uniform float sharpStren;

void main()
{
    vec2 centre = here();
    vec4 pixel = texelAt(centre);
    vec4 around = texelAt(centre + vec2(1.0, 0.0)) + texelAt(centre - vec2(1.0, 0.0))
        + texelAt(centre + vec2(0.0, 1.0)) + texelAt(centre - vec2(0.0, 1.0));
    fragColor = legal(pixel + sharpStren * (pixel - 0.25 * around));
}
