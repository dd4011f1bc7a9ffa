uniform mat4 mvpMatrix;

in vec3 inPosition;
in vec2 inTexcoord;

out vec2 texcoord;
out vec2 quadPosition; // 0 to 1 across a single quad, whatever part of a texture it shows

void main()
{
    int corner = gl_VertexID % 6;
    quadPosition = vec2(corner == 2 || corner == 3 || corner == 5, corner == 1 || corner >= 4);
    texcoord = inTexcoord;
    gl_Position = mvpMatrix * vec4(inPosition, 1.0);
}
