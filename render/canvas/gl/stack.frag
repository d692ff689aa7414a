#version 330 core
// A stack of copies scaled towards the axis by f = first, first + step, …, 1. A pixel at
// relative distance rho from the axis (its distance over the largest copy's extent) lies
// inside the copies with f >= rho. A fill blends that many layers of one paint in closed
// form, with the count averaged over the pixel's footprint in rho for soft edges; a stroke
// takes the largest coverage of the copies' lines nearest to the pixel.
in vec4 v_color;
in vec4 v_edge;
flat in vec2 v_slope;

uniform vec4 u_stack; // first factor, step, count, half line width in pixels (0: a fill)
uniform float u_plus; // 1: plus-lighter, the layers add

out vec4 o_color;

// Integral over [0, u] of the number of copies with (1 - f) / step <= u.
float layers(float u, float n) {
    if (u <= 0.0)
        return 0.0;
    if (u > n - 1.0)
        return (n - 1.0) * n * 0.5 + n * (u - n + 1.0);
    float k = floor(u);
    return k * (k + 1.0) * 0.5 + (k + 1.0) * (u - k);
}

float fillCount() {
    float extent = v_edge.z < 0.0 ? v_edge.x : v_edge.y;
    float rho = abs(v_edge.z) / max(extent, 1e-4);
    float width = max(fwidth(rho), 1e-6);
    float step = u_stack.y, n = u_stack.z;
    float hi = (1.0 - rho + 0.5 * width) / step, lo = (1.0 - rho - 0.5 * width) / step;
    float count = (layers(hi, n) - layers(lo, n)) / (hi - lo);
    return count * clamp(0.5 - v_edge.w, 0.0, 1.0);
}

float lineCoverage(float offset, float extent, float slope) {
    // offset: distance from the axis towards this side's lines
    float r = u_stack.w;
    float first = u_stack.x, step = u_stack.y, n = u_stack.z;
    float nearest = clamp(floor((offset / max(extent, 1e-4) - first) / step + 0.5), 0.0, n - 1.0);
    float best = 0.0;
    for (float k = max(nearest - 1.0, 0.0); k <= min(nearest + 1.0, n - 1.0); k += 1.0) {
        float f = first + k * step;
        float across = abs(offset - f * extent);
        float d = v_edge.w > 0.0 ? length(vec2(v_edge.w, across)) : across / sqrt(1.0 + f * f * slope * slope);
        best = max(best, clamp(min(r + 0.5 - d, 1.0) + min(r + 0.5 + d, 1.0) - 1.0, 0.0, 1.0));
    }
    return best;
}

void main() {
    if (u_stack.w <= 0.0) {
        float count = fillCount();
        if (u_plus > 0.5) {
            o_color = v_color * count;
        } else {
            float a = v_color.a;
            float kept = exp2(count * log2(max(1.0 - a, 1e-6)));
            o_color = v_color * (a > 1e-4 ? (1.0 - kept) / a : count);
        }
        return;
    }
    float c = max(lineCoverage(-v_edge.z, v_edge.x, v_slope.x), lineCoverage(v_edge.z, v_edge.y, v_slope.y));
    o_color = v_color * c;
}
