uniform mat4 mvpMatrix;

in vec4 inPosition; // x, y, the dab's flow and half its size
in float inTexOffset;

// What is the same at all corners of a dab comes out of the interpolation exactly as it went in, so it shares the
// interpolated slots rather than taking flat ones: a software renderer sets up every slot of every triangle.
out vec4 dabShape; // xy: pixels from the dab's centre, along its own axes; z: the flow; w: the radius
out vec4 grainPlace; // xy: the canvas position; zw: the grain's offset

void main()
{
    // A dab's corners are four vertices in a row: top left, bottom left, top right, bottom right.
    int corner = gl_VertexID & 3;
    vec2 side = vec2(float(corner >> 1), float(corner & 1));
    dabShape = vec4((side * 2.0 - 1.0) * inPosition.w, inPosition.z, inPosition.w);
    // One random number has to spread over both axes.
    grainPlace = vec4(inPosition.xy, fract(inTexOffset * vec2(1.0, 61.0)));
    gl_Position = mvpMatrix * vec4(inPosition.xy, 0.0, 1.0);
}
