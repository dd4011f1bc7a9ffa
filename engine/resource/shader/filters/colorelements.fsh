#include "filters/filter.glsl"

uniform float hue;
uniform float saturation;
uniform float brightness;
uniform float contrast;

// Turns the colour around the HSV wheel, which keeps its highest and lowest channel.
vec3 rotateHue(vec3 rgb)
{
    float high = max(rgb.r, max(rgb.g, rgb.b));
    float chroma = high - min(rgb.r, min(rgb.g, rgb.b));
    vec3 sixths = (rgb.gbr - rgb.brg) / max(chroma, 1e-6) + vec3(0.0, 2.0, 4.0);
    float turned = (rgb.r == high ? sixths.r : rgb.g == high ? sixths.g : sixths.b) + degrees(hue) / 60.0;
    vec3 k = mod(turned + vec3(5.0, 3.0, 1.0), 6.0);
    return high - chroma * clamp(min(k, 4.0 - k), 0.0, 1.0);
}

void main()
{
    vec4 pixel = texelAt(here());
    vec3 rgb = rotateHue(straight(pixel));
    rgb = clamp(mix(vec3(luma(rgb)), rgb, saturation), 0.0, 1.0);
    rgb = clamp(mix(vec3(0.5), rgb, contrast), 0.0, 1.0);
    rgb = mix(rgb, vec3(step(0.0, brightness)), abs(brightness));
    fragColor = vec4(rgb, 1.0) * pixel.a;
}
