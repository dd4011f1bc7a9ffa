uniform vec4 vColor;
uniform vec4 vColor2;
uniform float vDist;

in float number;

out vec4 fragColor;

void main()
{
    fragColor = mod(number, 2.0 * vDist) < vDist ? vColor : vColor2;
}
