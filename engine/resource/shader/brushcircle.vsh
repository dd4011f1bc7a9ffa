uniform mat4 mvpMatrix;

in vec3 inPosition;
in vec2 inTexcoord;
in vec2 brushTexCoord;

out vec2 texcoord;
out vec2 pictureTexcoord;

void main()
{
    texcoord = inTexcoord;
    pictureTexcoord = brushTexCoord;
    gl_Position = mvpMatrix * vec4(inPosition, 1.0);
}
