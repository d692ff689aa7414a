// The ribbon as a tube in 3D: strands around the axis, depth-sorted surface patches,
// glowing strand lines and faint hoops, projected with perspective. The patches, the strand
// lines and the hoops each go to the canvas as one batch.
#include "render/RenderMath.h"
#include "render/Ribbon.h"

#include <algorithm>
#include <cmath>

namespace orbo::render::Ribbon {

namespace {

struct Vertex {
    double x, y, shade, p;
};

struct Projection {
    double ca, sa, cp, sp, F, cx, cy, h;

    Vertex operator()(double X, double Y, double Z) const {
        const double x2 = X * ca + Z * sa;
        const double z1 = Z * ca - X * sa;
        const double y2 = Y * cp - z1 * sp;
        const double z2 = z1 * cp + Y * sp;
        // Vertices at or behind the eye (only on canvases far taller than wide) are held
        // at a fifth of the width in front of it, as the contour projection does.
        const double p = F / std::max(F - z2, 0.08 * F);
        return {x2 * p + cx, y2 * p + cy, std::clamp(z2 / h, -1.0, 1.0), p};
    }
};

// Sample ranges of 12 steps along the tube: (0, 12), (12, 24), … up to the last sample.
template <typename Visit> void forEachSegment(std::size_t n, Visit&& visit) {
    if (n < 2) return;
    for (std::size_t j0 = 0;;) {
        const std::size_t j1 = std::min(j0 + 12, n - 1);
        visit(j0, j1);
        if (j0 + 12 >= n - 1) break;
        j0 = j1;
    }
}

// What the strand positions take from the sample along the tube: where it lies (X), the
// phase of the radius wave, and how far the strands twist there.
struct Along {
    double X;
    Turn wave, twist;
};
// What they take from the strand: its angle around the axis, and its offset of the wave.
struct Around {
    Turn phi, lobe;
};

// What a frame builds, kept between frames so that drawing allocates nothing once the first
// frames have sized it.
struct Scratch {
    std::vector<Along> along;     // n samples
    std::vector<Around> around;   // K strands
    std::vector<Vertex> vertices; // K strands of n vertices
    std::vector<Point> points;    // their screen points
    struct Keyed {
        double depth;
        std::uint32_t order; // creation order: equal depths keep it
        PatchMesh::Patch patch;
    };
    std::vector<Keyed> keyed;
    std::vector<PatchMesh::Patch> patches;
    std::vector<LineBatch::Line> lines;
    std::vector<Point> hoopPoints;
    std::vector<LineBatch::Line> hoops;
};

Scratch& scratch() {
    static thread_local Scratch s;
    return s;
}

// The terms of the strand positions, computed once per frame: a strand vertex (k, j) lies at
// radius (1 + r/2 · sin(wave_j + lobe_k)) · A_j and angle phi_k + twist_j, and sin and cos of
// those sums come from the parts' own. t is seconds since 2001: its large multiples make each
// sine slow to reduce, so this takes n + K of them instead of 3 per vertex.
void strandTerms(Scratch& sc, std::size_t K, std::size_t n, double r, double t, double left, double span) {
    const double last = n > 1 ? static_cast<double>(n - 1) : 1.0;
    sc.along.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        const double u = static_cast<double>(j) / last;
        sc.along[j] = {left + span * u, Turn::of(2 * pi * 1.7 * u + 1.2 * t),
                       Turn::of(1.4 * r * std::sin(1.8 * pi * u + 0.8 * t))};
    }
    sc.around.resize(K);
    for (std::size_t k = 0; k < K; ++k) {
        const double kk = static_cast<double>(k);
        sc.around[k] = {Turn::of(2 * pi * kk / static_cast<double>(K)), Turn::of(2 * pi * 0.31 * kk)};
    }
}

// Strand and hoop colour: lightened towards white over a solid surface.
Color lineColor(const Palette& palette, double x, double solid, double& weight) {
    Color c = palette.rgbaAt(x);
    if (solid > 0.4) {
        c.r += 0.35 * (1 - c.r);
        c.g += 0.35 * (1 - c.g);
        c.b += 0.35 * (1 - c.b);
        weight = std::max(c.a, 0.5);
    } else {
        weight = c.a;
    }
    return c;
}

} // namespace

void draw3D(Canvas& ctx, std::span<const double> A, double W, double x0, double span, double cy, double s,
            double solid, double t, const RibbonSettings& settings, const RibbonSmoother& sm) {
    ctx.setBlendMode(BlendMode::PlusLighter);
    const std::size_t n = A.size();
    const long long P = settings.petalCount();
    const std::size_t K = static_cast<std::size_t>(std::clamp<long long>(P, 6, 48));
    const Projection project{
        std::cos(sm.angle), std::sin(sm.angle), std::cos(sm.pitch), std::sin(sm.pitch), 2.5 * W, 0.5 * W, cy,
        0.5 * span};
    const double r = settings.randomness;
    const Palette palette{settings.drift, sm.phase};
    const double last = n > 1 ? static_cast<double>(n - 1) : 1.0;

    Scratch& sc = scratch();
    strandTerms(sc, K, n, r, t, x0 - 0.5 * W, span);
    sc.vertices.resize(K * n);
    sc.points.resize(K * n);
    // A vertex is the sample's terms turned by the strand's: no trigonometry per vertex.
    for (std::size_t k = 0; k < K; ++k) {
        const Turn phi = sc.around[k].phi, lobe = sc.around[k].lobe;
        for (std::size_t j = 0; j < n; ++j) {
            const Along& a = sc.along[j];
            const double R = (1 + 0.5 * r * (a.wave + lobe).s) * A[j];
            const Turn theta = phi + a.twist;
            const Vertex v = project(a.X, -R * theta.c, R * theta.s);
            sc.vertices[k * n + j] = v;
            sc.points[k * n + j] = {v.x, v.y};
        }
    }
    const auto vertex = [&](std::size_t k, std::size_t j) -> const Vertex& { return sc.vertices[k * n + j]; };

    if (solid > 0.02) {
        const double q = std::min(1.5 * solid + 0.25, 1.0);
        sc.keyed.clear();
        for (std::size_t k = 0; k < K; ++k) {
            const std::size_t k2 = (k + 1) % K;
            forEachSegment(n, [&](std::size_t j0, std::size_t j1) {
                const std::size_t mid = (j0 + j1) / 2;
                const double d = (vertex(k, mid).shade + vertex(k2, mid).shade) / 2;
                const double light = 0.82 + 0.09 * (d + 1);
                const Color c = palette.rgbaAt(static_cast<double>(mid) / last);
                const auto order = static_cast<std::uint32_t>(sc.keyed.size());
                sc.keyed.push_back({d,
                                    order,
                                    {static_cast<std::uint32_t>(k),
                                     static_cast<std::uint32_t>(k2),
                                     static_cast<std::uint32_t>(j0),
                                     static_cast<std::uint32_t>(j1),
                                     {light * c.r, light * c.g, light * c.b, q}}});
            });
        }
        // Far first; the creation order breaks ties, as a stable sort would.
        std::sort(sc.keyed.begin(), sc.keyed.end(), [](const Scratch::Keyed& l, const Scratch::Keyed& r) {
            return l.depth < r.depth || (l.depth == r.depth && l.order < r.order);
        });
        sc.patches.clear();
        for (const Scratch::Keyed& k : sc.keyed)
            sc.patches.push_back(k.patch);
        ctx.setBlendMode(BlendMode::Normal);
        ctx.fillPatches(PatchMesh{sc.points, n, sc.patches, 0.8, true});
        ctx.setBlendMode(BlendMode::PlusLighter);
    }

    ctx.setBlendMode(solid > 0.4 ? BlendMode::Normal : BlendMode::PlusLighter);

    const bool dense = P >= 19;
    const double opacityFactor = dense ? 0.55 : 1.0;
    const double widthFactor = (dense ? 1.0 : 1.8) * s;
    sc.lines.clear();
    for (std::size_t k = 0; k < K; ++k) {
        forEachSegment(n, [&](std::size_t j0, std::size_t j1) {
            const std::size_t mid = (j0 + j1) / 2;
            const Vertex& v = vertex(k, mid);
            const double lum = 0.35 + 0.325 * (v.shade + 1);
            double weight = 0;
            const Color c = lineColor(palette, static_cast<double>(mid) / last, solid, weight);
            sc.lines.push_back({static_cast<std::uint32_t>(k * n + j0),
                                static_cast<std::uint32_t>(j1 - j0 + 1),
                                Color{c.r, c.g, c.b, lum * opacityFactor * weight}, v.p * widthFactor});
        });
    }
    ctx.strokeLines(LineBatch{sc.points, sc.lines, LineCap::Round, LineJoin::Round});

    if (n < 10) return;
    sc.hoopPoints.clear();
    sc.hoops.clear();
    for (std::size_t j = 8; j < n - 1; j += 16) {
        if (!(A[j] > 3)) continue;
        const double u = static_cast<double>(j) / last;
        const double X = x0 + span * u - 0.5 * W;
        const double a = A[j];
        const auto first = static_cast<std::uint32_t>(sc.hoopPoints.size());
        for (int i = 0; i <= 32; ++i) {
            const double theta = 2 * pi * i / 32;
            const Vertex v = project(X, -a * std::cos(theta), a * std::sin(theta));
            sc.hoopPoints.push_back({v.x, v.y});
        }
        const double d = -X * project.sa * project.cp / project.h;
        const double lum = d <= -1 ? 0.18 : 0.18 + 0.11 * (std::min(d, 1.0) + 1);
        double weight = 0;
        const Color c = lineColor(palette, u, solid, weight);
        sc.hoops.push_back({first, 33, Color{c.r, c.g, c.b, lum * weight}, 1.2 * s});
    }
    ctx.strokeLines(LineBatch{sc.hoopPoints, sc.hoops, LineCap::Butt, LineJoin::Miter});
}

} // namespace orbo::render::Ribbon
