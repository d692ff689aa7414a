#version 330 core
// A quad of a patch, filled by the non-zero rule of its patch and outlined. Coverage comes
// from the quad's edges (chain A and B form one pair, the two rungs the other: a pair covers
// min(a,1) + min(b,1) - 1 of a pixel). Where the quad overlaps others of its patch, the
// pixel is painted by the first of the quads that cover it, and only where the winding of
// the patch is not zero; partly covered pixels weigh each way the overlaps can fall by their
// coverage. The outline adds a line of half width u_outline along the soft edges.
in vec4 v_color;
in vec4 v_edge;
#ifndef PLAIN
in vec4 v_over0;
in vec4 v_over1;
in vec4 v_over2;
flat in vec4 v_overlapInfo;
#endif

uniform float u_outline;

out vec4 o_color;

float pairCoverage(float a, float b) {
    return clamp(min(a, 1.0) + min(b, 1.0) - 1.0, 0.0, 1.0);
}

float inside(vec4 e) {
    return pairCoverage(e.x, e.y) * pairCoverage(e.z, e.w);
}

// The share of the pixel this quad paints: where it comes first and the winding is not zero.
float paintedShare() {
#ifdef PLAIN
    return 1.0;
#else
    int count = int(v_overlapInfo.w + 0.5);
    if (count == 0)
        return 1.0;
    vec3 m = vec3(inside(v_over0), inside(v_over1), inside(v_over2));
    float share = 0.0;
    for (int fall = 0; fall < 8; ++fall) {
        if (fall >= (1 << count))
            break;
        float weight = 1.0;
        float winding = 1.0;
        bool first = true;
        for (int k = 0; k < 3; ++k) {
            if (k >= count)
                break;
            bool covers = (fall & (1 << k)) != 0;
            weight *= covers ? m[k] : 1.0 - m[k];
            if (covers) {
                float info = v_overlapInfo[k];
                winding += sign(info);
                first = first && abs(info) < 1.5;
            }
        }
        if (first && abs(winding) > 0.5)
            share += weight;
    }
    return share;
#endif
}

void main() {
    float c = inside(v_edge) * paintedShare();
    vec4 paint = v_color;
    // The line over the fill, in one blend: where the line covers `line`, the fill shows
    // through what the line leaves.
    vec4 d = abs(v_edge - 0.5);
    vec4 across = clamp(min(u_outline + 0.5 - d, 1.0) + min(u_outline + 0.5 + d, 1.0) - 1.0, 0.0, 1.0);
    float line = max(max(across.x, across.y), max(across.z, across.w));
    c = c * (1.0 - paint.a * line) + line;
    o_color = paint * c;
}
