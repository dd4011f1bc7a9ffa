#include "filters/filter.glsl"

uniform float ufilt[9];
uniform vec2 texsize;

void main()
{
    vec2 spacing = texsize * sourceSize();
    vec3 rgb = vec3(0.0);
    for (int i = 0; i < 9; ++i)
        rgb += ufilt[i] * texelAt(here() + vec2(i % 3 - 1, 1 - i / 3) * spacing).rgb;
    fragColor = legal(vec4(rgb, texelAt(here()).a));
}
