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

// Positions and footprints are in texels of the source.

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

vec4 average(vec2 position, vec2 footprint, float lod)
{
    vec2 taps = clamp(ceil(footprint - 0.01), 1.0, MaxTaps);
    vec2 spacing = (footprint - 1.0) / max(taps - 1.0, 1.0) / srcImgSize;
    vec2 first = position / srcImgSize - 0.5 * (taps - 1.0) * spacing;
    vec4 sum = vec4(0.0);
    vec2 tap = vec2(0.0);
    // In this form a software renderer does not run the body once more to find that it is done.
    do {
        sum += textureLod(srcImage, first + tap * spacing, lod);
        tap = tap.x + 1.0 < taps.x ? tap + vec2(1.0, 0.0) : vec2(0.0, tap.y + 1.0);
    } while (tap.y < taps.y);
    return sum / (taps.x * taps.y);
}

bool isUpright()
{
    vec2 change = abs(vec2(dFdx(texcoord.x), dFdy(texcoord.x)));
    return min(change.x, change.y) < 0.002 * max(change.x, change.y);
}

// How much `value` changes from one target pixel to the next.
vec2 perPixel(vec2 value)
{
    vec2 dx = dFdx(value);
    vec2 dy = dFdy(value);
    return max(sqrt(dx * dx + dy * dy), 1e-9);
}

vec4 smoothSample(vec2 position)
{
    // Unlike `scal` this holds for every part of a warped mesh, and on screens of every density.
    vec2 footprint = perPixel(position);
    bool upright = isUpright();

    // On the screen the picture comes from the tile cache below half size, and the tiles have mipmaps.
    bool mipmapped = highQuality && scal < 0.5;
    if (all(lessThan(abs(footprint - 1.0), vec2(0.01)))) {
        // At actual size the view may lie between two pixels, often exactly; that must not blur the picture.
        position = highQuality && upright ? floor(position + 0.13) + 0.5 : snapToTexel(position);
    } else if (highQuality && footprint.x < 1.0) {
        position = sharpen(position, footprint);
    }
    return average(position, mipmapped ? vec2(1.0) : footprint, mipmapped ? log2(footprint.x) : 0.0);
}

// Smooths the edges of a turned quad; those of an upright one follow the pixel grid.
float borderCoverage()
{
    vec2 pixels = min(quadPosition, 1.0 - quadPosition) / perPixel(quadPosition);
    return isUpright() ? 1.0 : min(min(pixels.x, pixels.y), 1.0);
}

void main()
{
    vec2 position = texcoord * srcImgSize;
    vec4 pixel = needAA ? smoothSample(position) : textureLod(srcImage, snapToTexel(position) / srcImgSize, 0.0);

    if (blitType == Premultiply)
        pixel.rgb *= pixel.a;
    pixel *= opacity;
    if (useBotColor)
        pixel = over(pixel, botColor);
    if (needAA && needBorderAA)
        pixel = mix(borderAAColor, pixel, borderCoverage());
    if (blitType == Unpremultiply)
        pixel.rgb = straight(pixel);
    fragColor = pixel;
}
