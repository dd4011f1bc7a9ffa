#include "filters/filter.glsl"

uniform bool isHori;
uniform float blurStep;
uniform int blurSize;
uniform float calw[33];
uniform bool premul;

vec4 tap(vec2 position, vec2 direction)
{
    // A blur steps 2, 4, 6... pixels, so odd and even pixels would never mix and a thin line would come out as a comb.
    // In the first of those passes each tap takes in its two neighbours.
    if (blurStep == 2.0 && blurSize > 0)
        return 0.5 * (sampleAt(position - 0.5 * direction) + sampleAt(position + 0.5 * direction));
    return texelAt(position);
}

void main()
{
    vec2 direction = isHori ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec2 centre = here();
    vec4 sum = vec4(0.0);
    for (int i = -blurSize; i <= blurSize; ++i)
        sum += calw[abs(i)] * tap(centre + float(i) * blurStep * direction, direction);

    // Every pass works on premultiplied colour, so the last one only has rounding to undo.
    fragColor = premul ? legal(sum) : sum;
}
