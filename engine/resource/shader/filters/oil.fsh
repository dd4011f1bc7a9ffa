#include "filters/filter.glsl"

uniform float stren; // the reach in pixels
uniform vec2 texsize;

const float MaxSteps = 3.0;

// A Kuwahara filter: the pixel becomes the mean of the calmest of the four squares that meet in it.
void main()
{
    vec2 centre = here() / sourceSize();
    float steps = min(ceil(stren), MaxSteps);
    vec2 spacing = texsize * stren / max(steps, 1.0);
    float count = (steps + 1.0) * (steps + 1.0);

    vec4 result = vec4(0.0);
    float total = 0.0;
    for (int square = 0; square < 4; ++square) {
        vec2 direction = vec2(square & 1, square >> 1) * 2.0 - 1.0;
        vec4 sum = vec4(0.0);
        float squares = 0.0;
        for (float y = 0.0; y <= steps; ++y) {
            for (float x = 0.0; x <= steps; ++x) {
                vec4 pixel = textureLod(srcTex, centre + vec2(x, y) * direction * spacing, 0.0);
                sum += pixel;
                squares += dot(pixel, pixel);
            }
        }
        vec4 mean = sum / count;
        // Steep weights instead of a choice: between squares that are equally calm, rounding would decide.
        float variance = max(squares / count - dot(mean, mean), 0.0) + 1e-4;
        float weight = 1.0 / (variance * variance * variance);
        result += weight * mean;
        total += weight;
    }
    fragColor = result / total;
}
