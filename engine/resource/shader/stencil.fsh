uniform sampler2D tex;
uniform int mType;

in vec2 texcoord;

out vec4 fragColor;

const int CountWindings = 1;
const float Unit = 1.0 / 255.0;

// Red counts the fan's triangles that turn one way and green the others; they cancel outside the polygon.
void main()
{
    if (mType == CountWindings) {
        fragColor = gl_FrontFacing ? vec4(Unit, 0.0, 0.0, 0.0) : vec4(0.0, Unit, 0.0, 0.0);
    } else {
        vec2 counts = textureLod(tex, texcoord, 0.0).rg;
        fragColor = vec4(0.0, 0.0, 0.0, step(0.5 * Unit, abs(counts.r - counts.g)));
    }
}
