uniform sampler2D scaTex;
uniform sampler2D vscaTex;
uniform sampler2D hscaTex;
uniform sampler2D rotTex;
uniform sampler2D commonTex;

in vec2 texcoord;
flat in int kind;
flat in float pressed;

out vec4 fragColor;

const vec3 Highlight = vec3(0.2, 0.55, 1.0);

vec4 handleImage()
{
    switch (kind) {
    case 0:
        return textureLod(scaTex, texcoord, 0.0);
    case 1:
        return textureLod(vscaTex, texcoord, 0.0);
    case 2:
        return textureLod(hscaTex, texcoord, 0.0);
    case 3:
        return textureLod(rotTex, texcoord, 0.0);
    }
    return textureLod(commonTex, texcoord, 0.0);
}

void main()
{
    vec4 image = handleImage();
    fragColor = vec4(mix(image.rgb, Highlight * image.a, 0.5 * pressed), image.a);
}
