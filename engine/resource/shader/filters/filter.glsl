// What the filters have in common. Stored works are replayed through them: a change here changes their look.

#include "color.glsl"

uniform sampler2D srcTex;

in vec2 texcoord;

out vec4 fragColor;

vec2 sourceSize()
{
    return vec2(textureSize(srcTex, 0));
}

// The centre of this pixel, in texels from the bottom left.
vec2 here()
{
    return floor(texcoord * sourceSize()) + 0.5;
}

// Exact, for a texel's centre. Beyond the picture the edge repeats.
vec4 texelAt(vec2 position)
{
    return texelFetch(srcTex, ivec2(clamp(position, vec2(0.5), sourceSize() - 0.5)), 0);
}

// Interpolated, for any position.
vec4 sampleAt(vec2 position)
{
    return textureLod(srcTex, position / sourceSize(), 0.0);
}

// No channel of a premultiplied colour exceeds its alpha.
vec4 legal(vec4 pixel)
{
    float alpha = clamp(pixel.a, 0.0, 1.0);
    return vec4(clamp(pixel.rgb, 0.0, alpha), alpha);
}
