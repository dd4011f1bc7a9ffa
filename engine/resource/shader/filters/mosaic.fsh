#include "filters/filter.glsl"

uniform float recSize;
uniform float texWidth;
uniform float texHeight;

const float MaxTaps = 4.0;

void main()
{
    // Cells count from the top left; the last ones are cut short by the picture's edge.
    vec2 size = vec2(texWidth, texHeight);
    float cellSize = max(floor(recSize), 1.0);
    vec2 corner = floor(vec2(here().x, size.y - here().y) / cellSize) * cellSize;
    vec2 extent = min(vec2(cellSize), size - corner);

    vec2 taps = min(extent, MaxTaps);
    vec4 sum = vec4(0.0);
    for (float y = 0.5; y < taps.y; ++y) {
        for (float x = 0.5; x < taps.x; ++x) {
            vec2 position = corner + vec2(x, y) * (extent / taps);
            sum += sampleAt(vec2(position.x, size.y - position.y));
        }
    }
    fragColor = sum / (taps.x * taps.y);
}
