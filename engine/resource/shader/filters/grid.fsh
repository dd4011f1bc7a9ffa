#include "filters/filter.glsl"

uniform vec2 texSize;
uniform bool getLine;
uniform float edgeW;
uniform float gridDist;
uniform bool colorGrid;

const vec3 GridGrey = vec3(0.6);

vec4 neighbour(float x, float y)
{
    return sampleAt(here() + vec2(x, y) * edgeW);
}

// The Sobel gradient of the channel that changes most; a step of a half gives full ink.
float outline()
{
    vec4 rising = neighbour(1.0, 1.0) - neighbour(-1.0, -1.0);
    vec4 falling = neighbour(1.0, -1.0) - neighbour(-1.0, 1.0);
    vec4 dx = rising + falling + 2.0 * (neighbour(1.0, 0.0) - neighbour(-1.0, 0.0));
    vec4 dy = rising - falling + 2.0 * (neighbour(0.0, 1.0) - neighbour(0.0, -1.0));
    vec4 squared = dx * dx + dy * dy;
    return min(0.5 * sqrt(max(max(squared.r, squared.g), max(squared.b, squared.a))), 1.0);
}

// Black lines on white paper, which has the shape of what was painted.
void main()
{
    vec4 pixel = texelAt(here());
    vec3 paper = vec3(pixel.a);
    vec2 inCell = mod(vec2(here().x, texSize.y - here().y), gridDist);
    if (!getLine && min(inCell.x, inCell.y) < 1.0)
        paper = colorGrid ? pixel.rgb : GridGrey * pixel.a;
    fragColor = over(vec4(0.0, 0.0, 0.0, outline()), vec4(paper, pixel.a));
}
