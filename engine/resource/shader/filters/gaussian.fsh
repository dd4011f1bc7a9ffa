#include "filters/filter.glsl"

uniform bool isHori;
uniform float blurStep;
uniform int blurSize;
uniform float calw[33];
uniform bool premul;

void main()
{
    vec2 texel = 1.0 / sourceSize();
    vec2 centre = here() * texel;
    vec2 direction = isHori ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);

    // A blur steps 2, 4, 6... pixels, so odd and even pixels would never mix and a thin line would come out as a comb.
    // In the first of those passes each tap is split in two, half a pixel to either side.
    int split = int(blurStep == 2.0 && blurSize > 0);
    vec4 sum = vec4(0.0);
    int i = -blurSize << split;
    do {
        int tap = i >> split;
        float offset = float(tap) * blurStep + float(i & split) - 0.5 * float(split);
        sum += calw[abs(tap)] * textureLod(srcTex, centre + offset * direction, 0.0);
    } while (++i < (blurSize + 1) << split);
    sum /= float(1 + split);

    // Every pass works on premultiplied colour, so the last one only has rounding to undo.
    fragColor = premul ? legal(sum) : sum;
}
