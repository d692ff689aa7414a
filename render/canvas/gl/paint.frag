#version 330 core
// Coverage from two pairs of opposite edges (0.5 + signed distance in pixels, positive
// inside): a pair covers min(a,1) + min(b,1) - 1 of a pixel, so a line thinner than a
// pixel covers its width. STAMP keeps only the largest coverage per pixel within one
// stroke (depth holds it); LUT takes the colour from a gradient row. A round piece (marked
// in the fourth edge value) carries its offset from the circle's centre and the radius
// instead, and is covered like a line's side at its distance from the centre.
in vec4 v_color;
in vec4 v_edge;

uniform float u_aaScale; // pixels of this target per device pixel
uniform float u_coverageOnly; // 1: a one-channel target that keeps only the coverage

#ifdef LUT
uniform sampler2D u_lut;
uniform float u_tableRows;
#endif
#ifdef OUTLINE
uniform float u_outline; // half width of a line along every edge, drawn over the fill
#endif
#ifdef STAMP
uniform float u_depthBase;
uniform float u_stampCover; // 0: record the coverage, 1: paint where it is the largest
#endif

out vec4 o_color;

float pairCoverage(float a, float b) {
    return clamp(min(a, 1.0) + min(b, 1.0) - 1.0, 0.0, 1.0);
}

void main() {
    vec4 e = (v_edge - 0.5) * u_aaScale + 0.5;
    float c;
    if (v_edge.w > 2.0e6) {
        float d = length(e.xy - 0.5);
        c = pairCoverage(e.z - d, e.z + d);
    } else {
        c = pairCoverage(e.x, e.y) * pairCoverage(e.z, e.w);
    }
#ifdef STAMP
    if (c <= 0.0)
        discard;
    float level = floor(c * 63.0 + 0.5);
    gl_FragDepth = (u_depthBase + 8.0 * level + 4.0 * u_stampCover + 2.0) / 16777215.0;
#endif
#ifdef LUT
    vec4 paint = texture(u_lut, vec2(v_color.x, (v_color.y + 0.5) / u_tableRows)) * v_color.z;
#else
    vec4 paint = v_color;
#endif
#ifdef OUTLINE
    // The line over the fill, in one blend: where the line covers `line`, the fill shows
    // through what the line leaves.
    vec4 d = abs(e - 0.5);
    vec4 across = clamp(min(u_outline + 0.5 - d, 1.0) + min(u_outline + 0.5 + d, 1.0) - 1.0, 0.0, 1.0);
    float line = max(max(across.x, across.y), max(across.z, across.w));
    c = c * (1.0 - paint.a * line) + line;
#endif
    o_color = mix(paint * c, vec4(paint.a * c), u_coverageOnly);
}
