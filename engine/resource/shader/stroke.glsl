// How a stroke meets its layer. The preview and the commit share this, so that lifting the pen changes no pixel.

#include "color.glsl"

uniform float brushOpacity;
uniform sampler2D aaTex; // the smooth outline of a filled polygon
uniform bool useAaTex;

in vec2 texcoord;

// The layer as its texture will hold it.
vec4 stored(vec4 pixel)
{
    return floor(pixel * 255.0 + 0.5) / 255.0;
}

float strokeCoverage(float dabCoverage)
{
    float outline = useAaTex ? textureLod(aaTex, texcoord, 0.0).a : 0.0;
    return max(dabCoverage, outline) * brushOpacity;
}

vec4 erase(vec4 layer, vec4 dabs)
{
    return stored(layer * (1.0 - strokeCoverage(dabs.a)));
}
