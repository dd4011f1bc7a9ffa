uniform vec4 color;
uniform float bgVisible;
uniform float unitSize;

out vec4 fragColor;

void main()
{
    // Fixed to the screen, the cells keep their size at every zoom and cannot be taken for paint.
    ivec2 cell = ivec2(gl_FragCoord.xy / max(unitSize, 1.0));
    vec4 checker = vec4(vec3(((cell.x + cell.y) & 1) == 0 ? 1.0 : 0.8), 1.0);
    fragColor = mix(checker, color, bgVisible);
}
