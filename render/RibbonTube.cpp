// The ribbon as a tube in 3D: strands around the axis, depth-sorted surface patches,
// glowing strand lines and faint hoops, projected with perspective.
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

struct Patch {
    double depth;
    Path outline;
    Color color;
};

// Sample ranges of 12 steps along the tube: (0, 12), (12, 24), … up to the last sample.
std::vector<std::pair<std::size_t, std::size_t>> segments(std::size_t n) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (n < 2) return out;
    std::size_t j0 = 0;
    for (;;) {
        const std::size_t j1 = std::min(j0 + 12, n - 1);
        out.emplace_back(j0, j1);
        if (j0 + 12 < n - 1)
            j0 = j1;
        else
            break;
    }
    return out;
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

    std::vector<std::vector<Vertex>> strands(K, std::vector<Vertex>(n));
    for (std::size_t k = 0; k < K; ++k) {
        const double phi = 2 * pi * static_cast<double>(k) / static_cast<double>(K);
        for (std::size_t j = 0; j < n; ++j) {
            const double u = static_cast<double>(j) / last;
            const double R =
                (1 + 0.5 * r * std::sin(2 * pi * (1.7 * u + 0.31 * static_cast<double>(k)) + 1.2 * t)) * A[j];
            const double theta = phi + 1.4 * r * std::sin(1.8 * pi * u + 0.8 * t);
            strands[k][j] = project(x0 + span * u - 0.5 * W, -R * std::cos(theta), R * std::sin(theta));
        }
    }
    const auto segs = segments(n);

    if (solid > 0.02) {
        const double q = std::min(1.5 * solid + 0.25, 1.0);
        std::vector<Patch> patches;
        patches.reserve(K * segs.size());
        for (std::size_t k = 0; k < K; ++k) {
            const auto& a = strands[k];
            const auto& b = strands[(k + 1) % K];
            for (auto [j0, j1] : segs) {
                Path outline;
                outline.reserve(2 * (j1 - j0 + 1) + 1);
                outline.moveTo({a[j0].x, a[j0].y});
                for (std::size_t j = j0 + 1; j <= j1; ++j)
                    outline.lineTo({a[j].x, a[j].y});
                for (std::size_t j = j1 + 1; j-- > j0;)
                    outline.lineTo({b[j].x, b[j].y});
                outline.close();
                const std::size_t mid = (j0 + j1) / 2;
                const double d = (a[mid].shade + b[mid].shade) / 2;
                const double light = 0.82 + 0.09 * (d + 1);
                const Color c = palette.rgbaAt(static_cast<double>(mid) / last);
                patches.push_back({d, std::move(outline), {light * c.r, light * c.g, light * c.b, q}});
            }
        }
        std::stable_sort(patches.begin(), patches.end(),
                         [](const Patch& l, const Patch& r) { return l.depth < r.depth; });
        ctx.setBlendMode(BlendMode::Normal);
        for (const Patch& patch : patches) {
            ctx.fill(patch.outline, patch.color, FillRule::NonZero);
            ctx.stroke(patch.outline, patch.color, 0.8);
        }
        ctx.setBlendMode(BlendMode::PlusLighter);
    }

    ctx.setBlendMode(solid > 0.4 ? BlendMode::Normal : BlendMode::PlusLighter);

    const bool dense = P >= 19;
    const double opacityFactor = dense ? 0.55 : 1.0;
    const double widthFactor = (dense ? 1.0 : 1.8) * s;
    for (std::size_t k = 0; k < K; ++k) {
        const auto& strand = strands[k];
        for (auto [j0, j1] : segs) {
            Path path;
            path.reserve(j1 - j0 + 1);
            path.moveTo({strand[j0].x, strand[j0].y});
            for (std::size_t j = j0 + 1; j <= j1; ++j)
                path.lineTo({strand[j].x, strand[j].y});
            const std::size_t mid = (j0 + j1) / 2;
            const Vertex& v = strand[mid];
            const double lum = 0.35 + 0.325 * (v.shade + 1);
            double weight = 0;
            const Color c = lineColor(palette, static_cast<double>(mid) / last, solid, weight);
            ctx.stroke(path, Color{c.r, c.g, c.b, lum * opacityFactor * weight},
                       StrokeStyle{v.p * widthFactor, LineCap::Round, LineJoin::Round, 10});
        }
    }

    if (n < 10) return;
    for (std::size_t j = 8; j < n - 1; j += 16) {
        if (!(A[j] > 3)) continue;
        const double u = static_cast<double>(j) / last;
        const double X = x0 + span * u - 0.5 * W;
        const double a = A[j];
        Path circle;
        circle.reserve(33);
        for (int i = 0; i <= 32; ++i) {
            const double theta = 2 * pi * i / 32;
            const Vertex v = project(X, -a * std::cos(theta), a * std::sin(theta));
            if (i == 0)
                circle.moveTo({v.x, v.y});
            else
                circle.lineTo({v.x, v.y});
        }
        const double d = -X * project.sa * project.cp / project.h;
        const double lum = d <= -1 ? 0.18 : 0.18 + 0.11 * (std::min(d, 1.0) + 1);
        double weight = 0;
        const Color c = lineColor(palette, u, solid, weight);
        ctx.stroke(circle, Color{c.r, c.g, c.b, lum * weight}, 1.2 * s);
    }
}

} // namespace orbo::render::Ribbon
