#version 330 core
// A band of copies of one outline scaled towards the axis by evenly spaced factors. A pixel
// at relative distance rho from the axis (its distance over the outline's extent) lies in
// the copies whose factor is at least rho. The fill blends that many layers of one paint
// in closed form (the count averaged over the pixel's footprint in rho, for soft edges),
// over the outline itself when it has an opacity of its own; the lines take the coverage
// of the copy's line nearest to the pixel. DUAL: the lines add light over the fill, so the
// destination keeps a factor of its own (dual-source blending).
in vec4 v_color;
in vec4 v_edge;
in vec4 v_lineColor;
flat in vec2 v_slope;

uniform vec4 u_fill;  // first factor, step, count, opacity of the outline over the copies' (0: none)
uniform vec4 u_lines; // first factor, step, count, half width in pixels
uniform int u_mode;   // 1: fill, 2: lines, 4: the fill adds, 8: the lines add

#ifdef DUAL
layout(location = 0, index = 0) out vec4 o_color;
layout(location = 0, index = 1) out vec4 o_keep;
#else
out vec4 o_color;
#endif

// Integral over [0, u] of the number of copies within u steps of the largest one.
float layers(float u, float n) {
    float v = max(u, 0.0);
    float k = min(floor(v), n - 1.0);
    return k * (k + 1.0) * 0.5 + (k + 1.0) * (v - k);
}

// Distance to the nearest line on one side of the axis.
float lineDistance(float offset, float extent, float slope) {
    float first = u_lines.x, step = u_lines.y, n = u_lines.z;
    float e = max(extent, 1e-4);
    float k0 = clamp(floor((offset / e - first) / step), 0.0, n - 1.0);
    float k1 = min(k0 + 1.0, n - 1.0);
    float f0 = first + k0 * step, f1 = first + k1 * step;
    float d = min(abs(offset - f0 * e), abs(offset - f1 * e));
    // Past the ends the lines' round caps; inside, across the line's slope.
    return v_edge.w > 0.0 ? length(vec2(v_edge.w, d)) : d * inversesqrt(1.0 + f0 * f0 * slope * slope);
}

void main() {
    float d = v_edge.z;
    vec4 color = vec4(0.0);
    float keep = 1.0;
    if ((u_mode & 1) != 0) {
        float extent = d < 0.0 ? v_edge.x : v_edge.y;
        float rho = abs(d) / max(extent, 1e-4);
        float width = max(fwidth(rho), 1e-6);
        float ends = clamp(0.5 - v_edge.w, 0.0, 1.0);
        float step = u_fill.y, n = u_fill.z;
        float largest = u_fill.x + (n - 1.0) * step;
        float hi = (largest - rho + 0.5 * width) / step, lo = (largest - rho - 0.5 * width) / step;
        float count = (layers(hi, n) - layers(lo, n)) / (hi - lo) * ends;
        float outline = u_fill.w > 0.0 ? clamp((1.0 - rho) / width + 0.5, 0.0, 1.0) * ends : 0.0;
        vec4 s = v_color;
        if ((u_mode & 4) != 0) {
            color = s * (count + u_fill.w * outline);
        } else {
            float a = s.a;
            float kept = exp2(count * log2(max(1.0 - a, 1e-6)));
            float layered = a > 1e-4 ? (1.0 - kept) / a : count;
            // The outline first, the copies over it.
            color = s * (u_fill.w * outline * kept + layered);
            keep = (1.0 - min(a * u_fill.w, 1.0) * outline) * kept;
        }
    }
    if ((u_mode & 2) != 0) {
        float dist = min(lineDistance(-d, v_edge.x, v_slope.x), lineDistance(d, v_edge.y, v_slope.y));
        float r = u_lines.w;
        float c = clamp(min(r + 0.5 - dist, 1.0) + min(r + 0.5 + dist, 1.0) - 1.0, 0.0, 1.0);
        vec4 line = ((u_mode & 1) != 0 ? v_lineColor : v_color) * c;
        if ((u_mode & 8) != 0) {
            color += line;
        } else {
            color = color * (1.0 - line.a) + line;
            keep *= 1.0 - line.a;
        }
    }
    o_color = color;
#ifdef DUAL
    o_keep = vec4(keep);
#endif
}
