uniform mat4 mvpMatrix;

in vec3 inPosition;

void main()
{
    gl_Position = mvpMatrix * vec4(inPosition, 1.0);
}
