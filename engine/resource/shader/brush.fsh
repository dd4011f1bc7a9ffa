// One dab. Alpha gathers the stroke's coverage. The colour channels gather its colour, or for a hollow brush the core
// that stroke.glsl cuts out again. Stored works are replayed through this shader: a change here changes their look.

#include "color.glsl"

uniform vec4 brushColor;
uniform float roundness; // half the tip's width as a fraction of its height; 0.5 is a circle
uniform float hardness; // 0 fades from the centre, 1 only across the edge
uniform bool isSquare;
uniform bool pixelPen;
uniform bool hollow;
uniform float hollowVal; // the core's radius as a fraction of the diameter

uniform bool useShape;
uniform sampler2D shapeTex;
uniform bool reverseShape;
uniform bool shapeColor;
uniform bool rgbToAlpha; // the shape's light parts take no paint

uniform bool useTex;
uniform sampler2D baseImage; // light parts take paint
uniform float texWidth; // canvas pixels that the image spans at scale 1
uniform float texScale;
uniform bool reverseTex;
uniform float contrast; // -100 to 100
uniform float depth; // 0 to 100; 20 multiplies by the image as it is

in vec4 dabShape;
in vec4 grainPlace;
#define dabPosition dabShape.xy // pixels from the dab's centre, along its own axes
#define flow dabShape.z
#define radius dabShape.w
#define canvasPosition grainPlace.xy
#define grainOffset grainPlace.zw

out vec4 fragColor;

// Overlapping dabs pile up in the fringe and harden it, so it is a little wider than a pixel.
const float FringePixels = 1.4;
const float MaxShapeTaps = 6.0;

// `distance` is 1 on the outline and grows by `slope` a pixel.
float falloff(float distance, float slope)
{
    float softness = 1.0 - clamp(hardness, 0.0, 1.0);
    float ramp = min(max(softness, FringePixels * slope), 1.0);
    float coverage = smoothstep(0.0, 1.0, (1.0 - distance) / ramp);
    // A long toe keeps a soft stroke soft where many dabs overlap. Thin tips have no room for it.
    return coverage * mix(1.0, coverage, softness * clamp(1.25 - 2.5 * slope, 0.0, 0.75));
}

float footprint(vec2 halfSize)
{
    vec2 unit = dabPosition / halfSize;
    if (pixelPen)
        return step(max(abs(unit.x), abs(unit.y)), 1.001);
    if (isSquare)
        return falloff(abs(unit.x), 1.0 / halfSize.x) * falloff(abs(unit.y), 1.0 / halfSize.y);
    float distance = length(unit);
    return falloff(distance, (length(unit / halfSize) + 1e-6 / halfSize.y) / (distance + 1e-6));
}

// The image has no mipmaps, so a small dab averages several samples.
vec4 sampleShape(vec2 halfSize)
{
    vec2 pixel = 0.5 / halfSize;
    vec2 taps = clamp(ceil(vec2(textureSize(shapeTex, 0)) * pixel * 0.5), 1.0, MaxShapeTaps);
    vec2 corner = (dabPosition - 0.5) * pixel + 0.5;
    vec2 spacing = pixel / taps;
    vec4 sum = vec4(0.0);
    vec2 tap = vec2(0.5);
    do {
        sum += textureLod(shapeTex, corner + tap * spacing, 0.0);
        tap = tap.x + 1.0 < taps.x ? tap + vec2(1.0, 0.0) : vec2(0.5, tap.y + 1.0);
    } while (tap.y < taps.y);
    return sum / (taps.x * taps.y);
}

float shapeCoverage(vec4 shape)
{
    float coverage = rgbToAlpha ? max(shape.a - luma(shape.rgb), 0.0) : shape.a;
    if (reverseShape)
        coverage = 1.0 - coverage;
    return pixelPen ? step(0.5, coverage) : coverage;
}

// The grain belongs to the canvas, like that of paper, so that overlapping dabs do not smear it.
float grainCoverage()
{
    vec2 imageSize = vec2(textureSize(baseImage, 0));
    vec2 tile = texWidth * max(texScale, 0.01) * imageSize / imageSize.x;
    vec4 texel = textureLod(baseImage, fract(canvasPosition / tile + grainOffset), 0.0);
    float height = luma(texel.rgb) + 1.0 - texel.a;
    if (reverseTex)
        height = 1.0 - height;
    float gain = 1.0 + clamp(contrast, -100.0, 100.0) * (contrast > 0.0 ? 0.03 : 0.01);
    height = clamp((height - 0.5) * gain + 0.5, 0.002, 1.0);
    // A power rather than a mix: the valleys stay open however many dabs pass over them.
    return pow(height, max(depth, 0.0) / 20.0);
}

// Less than half a step of 8 bits, and different for every dab: faint dabs add up without rings.
float dither()
{
    return (fract(52.982919 * fract(dot(dabPosition, vec2(0.06711056, 0.00583715)))) - 0.5) * (0.95 / 255.0);
}

void main()
{
    vec2 halfSize = vec2(max(radius * clamp(2.0 * roundness, 0.0, 1.0), min(radius, 1.0)), radius);
    // The corners of a round dab's square get no coverage, and there the dither stays below half a step of 8 bits:
    // they would leave the canvas as it is, so they are left out early.
    if (!useShape && !pixelPen && !isSquare && length(dabPosition / halfSize) >= 1.0)
        discard;
    float coverage = footprint(halfSize);

    // The colour's own alpha is applied once, when the stroke meets its layer.
    vec3 rgb = straight(brushColor);
    if (useShape) {
        vec4 shape = sampleShape(halfSize);
        coverage *= shapeCoverage(shape);
        if (shapeColor)
            rgb = straight(shape);
    }
    if (useTex)
        coverage *= grainCoverage();
    float alpha = clamp(coverage * flow + dither(), 0.0, 1.0);
    rgb *= alpha;

    if (hollow) {
        // At least a pixel of wall remains.
        vec2 core = min(halfSize * 2.0 * hollowVal, halfSize - 1.0);
        rgb = vec3(core.x > 0.0 ? footprint(core) : 0.0);
        if (useShape)
            rgb *= shapeCoverage(sampleShape(max(core, 0.5)));
    }
    fragColor = vec4(rgb, alpha);
}
