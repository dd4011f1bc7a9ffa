#include "cursor.glsl"

uniform float roundness;
uniform float brushWidth;

void main()
{
    float radius = 0.5 * brushWidth;
    float distance = length((texcoord - 0.5) / vec2(max(roundness, 0.01), 0.5)) * radius;
    // The line lies a pixel inside the quad, which would cut off its outer fringe.
    drawCursor(1.0 - abs(distance - (radius - 1.0)));
}
