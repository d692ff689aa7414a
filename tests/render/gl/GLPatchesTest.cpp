// The surface's patch filler: a patch whose cells twist (the chains cross) or bend in (a
// concave cell) is still drawn by its pieces, and those pieces cover exactly the patch's
// non-zero fill: every pixel well inside is painted fully by one piece, every pixel well
// outside by none. Only a cell whose rungs cross goes to the stencil.
#include "render/canvas/gl/GLPatches.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace orbo::render;
using namespace orbo::render::gl;

namespace {

// A patch from its two chains: upper first, then lower backwards.
std::vector<Point> ladder(std::vector<Point> upper, const std::vector<Point>& lower) {
    upper.insert(upper.end(), lower.rbegin(), lower.rend());
    return upper;
}

int winding(const std::vector<Point>& polygon, Point p) {
    int w = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (a.y <= p.y && b.y > p.y && side > 0) ++w;
        if (a.y > p.y && b.y <= p.y && side < 0) --w;
    }
    return w;
}

double distanceToOutline(const std::vector<Point>& polygon, Point p) {
    double best = HUGE_VAL;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        const double u = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(p.x - a.x - u * dx, p.y - a.y - u * dy));
    }
    return best;
}

double pairCoverage(double a, double b) {
    return std::clamp(std::min(a, 1.0) + std::min(b, 1.0) - 1.0, 0.0, 1.0);
}

// How much of the pixel at p the triangle paints (as surface.frag without overlaps), or -1
// when p is not in the triangle.
double painted(const SurfaceVertex& a, const SurfaceVertex& b, const SurfaceVertex& c, Point p) {
    const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::abs(det) < 1e-12) return -1;
    const double u = ((p.x - a.x) * (c.y - a.y) - (c.x - a.x) * (p.y - a.y)) / det;
    const double v = ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y)) / det;
    if (u < 0 || v < 0 || u + v > 1) return -1;
    double e[4];
    for (int k = 0; k < 4; ++k)
        e[k] = (1 - u - v) * a.edge[k] + u * b.edge[k] + v * c.edge[k];
    return pairCoverage(e[0], e[1]) * pairCoverage(e[2], e[3]);
}

struct PatchCase {
    const char* name;
    std::vector<Point> polygon;
    PatchFill::Cull cull = PatchFill::Cull::None;
    PatchFill::Result result = PatchFill::Result::Drawn;
};

} // namespace

TEST(PatchFill, TwistedAndConcaveCellsAreDrawnByTheirPieces) {
    const PatchCase cases[] = {
        {"convex cells", ladder({{10, 10}, {50, 12}, {90, 10}}, {{10, 50}, {50, 48}, {90, 50}})},
        {"chains crossing in a cell", ladder({{10, 10}, {50, 60}, {90, 60}}, {{10, 60}, {50, 10}, {90, 10}})},
        {"chains crossing near a rung", ladder({{10, 10}, {60, 58}}, {{10, 60}, {60, 52}})},
        {"a concave cell, bent in on chain B",
         ladder({{10, 10}, {45, 10}, {70, 10}, {100, 18}}, {{10, 60}, {45, 60}, {54, 20}, {100, 65}})},
        {"a concave cell, bent in on chain A", ladder({{10, 110}, {45, 110}, {54, 150}, {100, 105}},
                                                      {{10, 160}, {45, 160}, {70, 160}, {100, 152}})},
        // Both faces of a twisted patch show: no side of it is hidden.
        {"chains crossing, culled", ladder({{10, 10}, {50, 60}, {90, 60}}, {{10, 60}, {50, 10}, {90, 10}}),
         PatchFill::Cull::Front},
        {"a concave face turned away",
         ladder({{10, 160}, {45, 160}, {70, 160}, {100, 152}}, {{10, 110}, {45, 110}, {54, 150}, {100, 105}}),
         PatchFill::Cull::Front, PatchFill::Result::Hidden},
        {"rungs crossing", ladder({{10, 10}, {50, 10}}, {{50, 60}, {10, 60}}), PatchFill::Cull::None,
         PatchFill::Result::Unsupported},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatchFill fill;
        SurfaceMesh mesh;
        ASSERT_EQ(fill.fill(c.polygon, {1, 1, 1, 1}, 0, c.cull, mesh), c.result);
        if (c.result != PatchFill::Result::Drawn) {
            EXPECT_EQ(mesh.indexCount(), 0u);
            continue;
        }
        ASSERT_FALSE(fill.overlapped());
        const auto& v = mesh.vertices();
        const auto& idx = mesh.indices();
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (const Point& p : c.polygon) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        int wrong = 0;
        for (double y = y0 - 4.25; y < y1 + 4; y += 0.5) {
            for (double x = x0 - 4.25; x < x1 + 4; x += 0.5) {
                const Point p{x, y};
                if (distanceToOutline(c.polygon, p) < 2) continue;
                const bool inside = winding(c.polygon, p) != 0;
                int covering = 0;
                double paint = 0;
                for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
                    const double share = painted(v[idx[t]], v[idx[t + 1]], v[idx[t + 2]], p);
                    if (share < 0) continue;
                    ++covering;
                    paint += share;
                }
                const bool right = inside ? covering == 1 && paint == 1 : paint == 0;
                if (!right && ++wrong <= 3)
                    ADD_FAILURE() << "at " << x << "," << y << (inside ? " (inside)" : " (outside)") << ": "
                                  << covering << " pieces paint " << paint;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}
