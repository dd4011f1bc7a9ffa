uniform float pickSize;
uniform float circW;
uniform vec4 oldColor;
uniform vec4 newColor;

in vec2 texcoord;

out vec4 fragColor;

// Sets the ring off from a picture of the same colour.
const vec4 Rim = vec4(0.5, 0.5, 0.5, 1.0);

void main()
{
    float distance = length(texcoord - 0.5) * 2.0 * pickSize;
    float inside = min(pickSize - 0.5 - distance, distance - (pickSize - circW)) + 0.5;
    vec4 ring = mix(Rim, texcoord.y > 0.5 ? newColor : oldColor, clamp(inside - 1.0, 0.0, 1.0));
    fragColor = ring * clamp(inside, 0.0, 1.0);
}
