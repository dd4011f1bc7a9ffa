uniform mat4 mvpMatrix;
uniform int pressIndex;

in vec3 inPosition;
in vec2 inTexcoord;
in float aTexType;
in float aPtIndex;

out vec2 texcoord;
flat out int kind;
flat out float pressed;

void main()
{
    texcoord = inTexcoord;
    kind = int(round(aTexType));
    pressed = float(int(round(aPtIndex)) == pressIndex);
    gl_Position = mvpMatrix * vec4(inPosition, 1.0);
}
