// Colours are premultiplied unless a name says "straight".

float luma(vec3 rgb)
{
    return dot(rgb, vec3(0.299, 0.587, 0.114));
}

vec3 straight(vec4 pixel)
{
    return min(pixel.rgb * (1.0 / max(pixel.a, 1e-6)), 1.0);
}

vec4 over(vec4 upper, vec4 lower)
{
    return upper + lower * (1.0 - upper.a);
}
