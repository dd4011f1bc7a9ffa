#include "filters/filter.glsl"

uniform float stren; // per cent of the full range, from the darkest grain to the lightest

// Whole-number arithmetic gives the same grain on every graphics card.
float noise(uvec2 position)
{
    uint hash = position.x * 0x9E3779B1u + position.y * 0x85EBCA77u;
    hash = (hash ^ (hash >> 16)) * 0x7FEB352Du;
    hash = (hash ^ (hash >> 15)) * 0x846CA68Bu;
    return float(hash >> 16) / 65535.0;
}

void main()
{
    vec4 pixel = texelAt(here());
    float grain = (noise(uvec2(here())) - 0.5) * stren / 100.0;
    fragColor = legal(vec4(pixel.rgb + grain * pixel.a, pixel.a));
}
