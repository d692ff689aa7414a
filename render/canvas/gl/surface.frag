#version 330 core
// A piece of a patch, filled by the non-zero rule of its patch and outlined. Coverage comes
// from the piece's edges (chain A and B form one pair, the two rungs the other: a pair covers
// min(a,1) + min(b,1) - 1 of a pixel). Where the piece overlaps others of its patch, the
// pixel is painted by the first of the pieces that cover it, and only where the winding of
// the patch is not zero; partly covered pixels weigh each way the overlaps can fall by their
// coverage. The outline adds a line of half width u_outline along the soft edges.
in vec4 v_color;
in vec4 v_edge;
#ifndef PLAIN
in vec4 v_over0;
in vec4 v_over1;
in vec4 v_over2;
in vec4 v_over3;
in vec4 v_over4;
in vec4 v_over5;
flat in vec4 v_overlapInfo0;
flat in vec4 v_overlapInfo1;
#endif

uniform float u_outline;

out vec4 o_color;

float pairCoverage(float a, float b) {
    return clamp(min(a, 1.0) + min(b, 1.0) - 1.0, 0.0, 1.0);
}

float inside(vec4 e) {
    return pairCoverage(e.x, e.y) * pairCoverage(e.z, e.w);
}

// The share of the pixel this piece paints: where no earlier piece covers it and the winding
// is not zero. The winding starts at this piece's +1 and each later piece covering the pixel
// adds its turn: w[i] is the chance that it comes to i - 6 (-5 … 7 for six pieces).
float paintedShare() {
#ifdef PLAIN
    return 1.0;
#else
    int count = int(v_overlapInfo1.w + 0.5);
    if (count == 0)
        return 1.0;
    vec4 over[6] = vec4[6](v_over0, v_over1, v_over2, v_over3, v_over4, v_over5);
    float info[6] = float[6](v_overlapInfo0.x, v_overlapInfo0.y, v_overlapInfo0.z, v_overlapInfo0.w,
                             v_overlapInfo1.x, v_overlapInfo1.y);
    float w[14] = float[14](0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    float first = 1.0;
    for (int k = 0; k < 6; ++k) {
        if (k >= count)
            break;
        float m = inside(over[k]);
        if (abs(info[k]) > 1.5) {
            first *= 1.0 - m;
        } else if (info[k] > 0.0) {
            for (int i = 13; i > 0; --i)
                w[i] = w[i] * (1.0 - m) + w[i - 1] * m;
            w[0] *= 1.0 - m;
        } else {
            for (int i = 0; i < 13; ++i)
                w[i] = w[i] * (1.0 - m) + w[i + 1] * m;
            w[13] *= 1.0 - m;
        }
    }
    return first * (1.0 - w[6]);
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
