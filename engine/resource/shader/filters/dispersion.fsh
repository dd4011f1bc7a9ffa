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

    // One alpha has to serve three channels. A channel that met less paint shows the ground that such paint is likely
    // to lie on, light under dark paint and dark under light, so that black lines get coloured fringes too.
    vec3 alphas = vec3(red.a, green.a, blue.a);
    float alpha = max(alphas.r, max(alphas.g, alphas.b));
    float ground = 1.0 - luma(straight(red + green + blue));
    fragColor = legal(vec4(vec3(red.r, green.g, blue.b) + (alpha - alphas) * ground, alpha));
}
