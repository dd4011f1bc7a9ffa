#include "filters/filter.glsl"

uniform float stren; // pixels that red and blue move, half the picture away from the centre
uniform vec2 centerPos;
uniform vec2 _size;

void main()
{
    vec2 shift = (here() - centerPos * _size) / (0.5 * max(_size.x, _size.y)) * stren;
    vec4 red = sampleAt(here() - shift);
    vec4 green = texelAt(here());
    vec4 blue = sampleAt(here() + shift);
    fragColor = vec4(red.r, green.g, blue.b, max(green.a, max(red.a, blue.a)));
}
