uniform mat4 mvpMatrix;

in vec3 aPosition;
in float aNumber;

out float number;

void main()
{
    number = aNumber;
    gl_Position = mvpMatrix * vec4(aPosition, 1.0);
}
