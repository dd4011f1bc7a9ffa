uniform mat4 mvpMatrix;

in vec3 inPosition; // x, y and the flow
in vec2 inTexcoord;
in float inTexOffset;
in float halfLineWidth;

out vec2 dabPosition; // pixels from the dab's centre, along its own axes
out vec2 canvasPosition;
flat out float flow;
flat out float radius;
flat out vec2 grainOffset;

void main()
{
    dabPosition = (inTexcoord * 2.0 - 1.0) * halfLineWidth;
    canvasPosition = inPosition.xy;
    flow = inPosition.z;
    radius = halfLineWidth;
    // One random number has to spread over both axes.
    grainOffset = fract(inTexOffset * vec2(1.0, 61.0));
    gl_Position = mvpMatrix * vec4(inPosition.xy, 0.0, 1.0);
}
