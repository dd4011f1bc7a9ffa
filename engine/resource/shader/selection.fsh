uniform sampler2D tex;
uniform sampler2D texMask;
uniform bool isSel;

in vec2 texcoord;

out vec4 fragColor;

void main()
{
    float covered = textureLod(texMask, texcoord, 0.0).a;
    fragColor = textureLod(tex, texcoord, 0.0) * (isSel ? covered : 1.0 - covered);
}
