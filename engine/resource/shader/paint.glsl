#include "stroke.glsl"

uniform vec4 color;
uniform bool shapeColor;
uniform bool useShape;
uniform bool isHollow;

vec4 paint(vec4 layer, vec4 dabs, bool lockAlpha)
{
    vec4 ink = color;
    if (isHollow) {
        dabs.a *= 1.0 - dabs.r;
    } else if (shapeColor && useShape) {
        // Where alpha combines by maximum the colour outgrows it; scaling all channels alike keeps the hue.
        float peak = max(max(dabs.r, dabs.g), max(dabs.b, dabs.a));
        ink.rgb = dabs.rgb / max(peak, 1e-6) * color.a;
    }
    ink *= strokeCoverage(dabs.a);
    return stored(ink * (lockAlpha ? layer.a : 1.0) + layer * (1.0 - ink.a));
}
