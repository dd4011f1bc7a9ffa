#include "cursor.glsl"

uniform float crossSize;

void main()
{
    vec2 distance = abs(texcoord - 0.5) * crossSize;
    drawCursor(1.0 - min(distance.x, distance.y));
}
