#include "color.glsl"

uniform sampler2D srcImage;
uniform vec2 srcImgSize;
uniform float opacity;
uniform int blitType;
uniform bool useBotColor;
uniform vec4 botColor;
uniform bool needAA;
uniform float scal;
uniform bool highQuality;
uniform bool needBorderAA;
uniform vec4 borderAAColor;

in vec2 texcoord;
in vec2 quadPosition;

out vec4 fragColor;

const int Premultiply = 1;
const int Unpremultiply = 2;
const float MaxTaps = 16.0;

// Rounding in the interpolation must not mix neighbours into a one-to-one copy.
vec2 snapToTexel(vec2 position)
{
    vec2 centre = floor(position) + 0.5;
    return mix(position, centre, lessThan(abs(position - centre), vec2(1.0 / 64.0)));
}

// Shows enlarged texels as squares, blended only across the one screen pixel on their border.
vec2 sharpen(vec2 position, vec2 footprint)
{
    vec2 border = floor(position + 0.5);
    return border + clamp((position - border) / footprint, -0.5, 0.5);
}

// Smooths the edges of a turned quad; those of an upright one follow the pixel grid.
float borderCoverage(vec2 dx, vec2 dy)
{
    vec2 pixels = min(quadPosition, 1.0 - quadPosition) / sqrt(dx * dx + dy * dy);
    return min(min(pixels.x, pixels.y), 1.0);
}

void main()
{
    vec2 size = max(srcImgSize, 1.0);
    vec2 position = texcoord * size;

    // The texels under one target pixel. Unlike `scal` this holds for every part of a warped mesh and on every screen.
    vec2 dx = dFdx(position);
    vec2 dy = dFdy(position);
    vec2 footprint = max(sqrt(dx * dx + dy * dy), 1e-3);
    vec2 quadDx = dFdx(quadPosition);
    vec2 quadDy = dFdy(quadPosition);
    bool upright = min(abs(dx.x), abs(dy.x)) < 0.002 * footprint.x;

    bool onScreen = needAA && highQuality;
    bool mipmapped = onScreen && scal < 0.5;
    vec2 taps = needAA && !mipmapped ? clamp(ceil(footprint - 0.01), 1.0, MaxTaps) : vec2(1.0);

    if (onScreen && upright && abs(footprint.x - 1.0) < 0.01) {
        // At actual size the view may lie between two pixels, often exactly; that must not blur the picture.
        position = floor(position + 0.13) + 0.5;
    } else if (onScreen && footprint.x < 1.0) {
        position = sharpen(position, footprint);
    } else if (!needAA || abs(footprint.x - 1.0) < 0.01) {
        position = snapToTexel(position);
    }

    vec2 spacing = (footprint - 1.0) / max(taps - 1.0, 1.0);
    vec2 first = position - 0.5 * (taps - 1.0) * spacing;
    float lod = mipmapped ? log2(footprint.x) : 0.0;
    vec4 pixel = vec4(0.0);
    for (vec2 tap = vec2(0.0); tap.y < taps.y; tap = tap.x + 1.0 < taps.x ? tap + vec2(1.0, 0.0) : vec2(0.0, tap.y + 1.0))
        pixel += textureLod(srcImage, (first + tap * spacing) / size, lod);
    pixel /= taps.x * taps.y;

    if (blitType == Premultiply)
        pixel.rgb *= pixel.a;
    pixel *= opacity;
    if (useBotColor)
        pixel = over(pixel, botColor);
    if (needAA && needBorderAA && !upright)
        pixel = mix(borderAAColor, pixel, borderCoverage(quadDx, quadDy));
    if (blitType == Unpremultiply)
        pixel.rgb = straight(pixel);
    fragColor = pixel;
}
