// The 3D tube on the recording canvas: strand counts, depth-sorted patches, blend modes,
// line weights and hoops.
#include "render/Ribbon.h"
#include "render/canvas/RecordingCanvas.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace orbo::render;
using K = RecordingCanvas::OpKind;

namespace {

constexpr double W = 1000, cy = 300, s = 1;

// Amplitudes of a round tube bulging in the middle (sine envelope, 40 points high).
std::vector<double> bulge(double height = 40) {
    std::vector<double> A(241);
    for (std::size_t j = 0; j < A.size(); ++j)
        A[j] = height * std::sin(3.14159265358979 * double(j) / 240);
    return A;
}

struct Drawn {
    std::vector<const RecordingCanvas::Op*> fills, patchStrokes, lines;
};

// Splits the operations: patch fills (each followed by its outline stroke of width 0.8),
// then the strand and hoop strokes.
Drawn split(const RecordingCanvas& c) {
    Drawn d;
    const auto draws = c.drawOps();
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (draws[i]->kind == K::Fill) {
            d.fills.push_back(draws[i]);
            d.patchStrokes.push_back(draws[++i]);
        } else {
            d.lines.push_back(draws[i]);
        }
    }
    return d;
}

Drawn drawTube(RecordingCanvas& c, double petals, double solid, double angle, double pitch,
               double height = 40) {
    RibbonSettings st;
    st.petals = petals;
    st.solid = solid;
    RibbonSmoother sm;
    sm.angle = angle;
    sm.pitch = pitch;
    Ribbon::draw3D(c, bulge(height), W, 0.03 * W, 0.94 * W, cy, s, solid, 100, st, sm);
    return split(c);
}

} // namespace

TEST(RibbonTube, StrandCountClampsAndDenseLooksStartAt19) {
    struct Case {
        double petals;
        std::size_t strands;
        double widthFactor;
    };
    const Case cases[] = {{1, 6, 1.8},   {6, 6, 1.8},   {18, 18, 1.8},
                          {19, 19, 1.0}, {48, 48, 1.0}, {60, 48, 1.0}};
    for (const Case& k : cases) {
        RecordingCanvas c;
        const Drawn d = drawTube(c, k.petals, 0.5, 0.3, 0.2);
        SCOPED_TRACE(k.petals);
        EXPECT_EQ(d.fills.size(), k.strands * 20);
        // Strand segments: 20 per strand, then the hoops.
        ASSERT_GE(d.lines.size(), k.strands * 20);
        const auto* first = d.lines[0];
        EXPECT_EQ(first->style.cap, LineCap::Round);
        // width p · wf, with p close to 1 near the ends of the tube
        EXPECT_NEAR(first->style.width, k.widthFactor, 0.1);
    }
}

TEST(RibbonTube, PatchesAreDrawnFarToNearWithNormalBlending) {
    RecordingCanvas c;
    const Drawn d = drawTube(c, 12, 0.6, 0, 0);
    ASSERT_EQ(d.fills.size(), 12u * 20);
    // Light grows with depth, so a far-to-near order never gets darker within one
    // palette position; compare patches of the same segment (same rgbaAt colour).
    for (std::size_t seg = 0; seg < 20; ++seg) {
        double lastLight = 0;
        int seen = 0;
        for (const auto* f : d.fills) {
            const auto pts = f->path.flattenedPoints();
            if (std::lround((pts.front().x - 30) / 47.0) != static_cast<long>(seg)) continue;
            const Color col = std::get<Color>(*f->shading);
            EXPECT_GE(col.r + col.g + col.b, lastLight - 1e-12);
            lastLight = col.r + col.g + col.b;
            ++seen;
        }
        EXPECT_EQ(seen, 12);
    }
    for (const auto* f : d.fills) {
        EXPECT_EQ(f->state.blend, BlendMode::Normal);
        EXPECT_NEAR(std::get<Color>(*f->shading).a, std::min(1.5 * 0.6 + 0.25, 1.0), 1e-12);
        EXPECT_EQ(f->path.flattenedPoints().size(), 26u); // 13 along each strand
    }
    for (const auto* p : d.patchStrokes)
        EXPECT_EQ(p->style.width, 0.8);
    // Solid above 0.4: strands and hoops in normal blending, lightened, at least half opaque.
    for (const auto* l : d.lines)
        EXPECT_EQ(l->state.blend, BlendMode::Normal);
}

TEST(RibbonTube, EqualDepthsKeepTheirCreationOrder) {
    // Face-on with an exactly symmetric tube, patch (strand k, segment g) and (k, 19 − g)
    // have the same depth; a stable sort keeps them in creation order, g before 19 − g.
    std::vector<double> A = bulge();
    for (std::size_t j = 0; j < 120; ++j)
        A[240 - j] = A[j];
    RibbonSettings st;
    st.petals = 8;
    st.solid = 0.6;
    RibbonSmoother sm;
    RecordingCanvas c;
    Ribbon::draw3D(c, A, W, 0.03 * W, 0.94 * W, cy, s, 0.6, 100, st, sm);
    const Drawn d = split(c);
    ASSERT_EQ(d.fills.size(), 8u * 20);

    const double F = 2.5 * W, twoPi = 2 * 3.14159265358979323846;
    std::map<std::pair<int, int>, std::size_t> drawnAt; // (strand, segment) → position
    for (std::size_t i = 0; i < d.fills.size(); ++i) {
        const auto pts = d.fills[i]->path.flattenedPoints();
        const int segment = static_cast<int>(std::lround((pts[0].x - 30) / 47.0));
        const std::size_t j = static_cast<std::size_t>(segment) * 12 + 6;
        const double X = 30 + 940 * double(j) / 240 - 500;
        const double p = (pts[6].x - 500) / X;
        const double Z = F * (1 - 1 / p);
        const double cosTheta = -(pts[6].y - cy) / p / A[j];
        double theta = std::atan2(Z / A[j], cosTheta);
        if (theta < 0) theta += twoPi;
        const int strand = static_cast<int>(std::lround(theta / (twoPi / 8))) % 8;
        drawnAt[{strand, segment}] = i;
    }
    ASSERT_EQ(drawnAt.size(), 8u * 20);
    for (int k = 0; k < 8; ++k)
        for (int g = 0; g < 10; ++g)
            EXPECT_LT((drawnAt[{k, g}]), (drawnAt[{k, 19 - g}])) << "strand " << k << " segment " << g;
}

TEST(RibbonTube, ThinSurfacesAddLightAndNoneBelowTwoPercent) {
    struct Case {
        double solid;
        bool surface;
        BlendMode lines;
    };
    const Case cases[] = {{0.02, false, BlendMode::PlusLighter},
                          {0.3, true, BlendMode::PlusLighter},
                          {0.41, true, BlendMode::Normal}};
    for (const Case& k : cases) {
        RecordingCanvas c;
        const Drawn d = drawTube(c, 6, k.solid, 0.4, 0.1);
        SCOPED_TRACE(k.solid);
        EXPECT_EQ(!d.fills.empty(), k.surface);
        for (const auto* l : d.lines)
            EXPECT_EQ(l->state.blend, k.lines);
    }
}

TEST(RibbonTube, HoopsSitEverySixteenSamplesWhereTheTubeIsWide) {
    RecordingCanvas c;
    // With amplitude 40 · sin, samples 8 and 232 have A ≈ 4.2 > 3; all 15 hoops are drawn.
    Drawn d = drawTube(c, 6, 0.0, 0, 0);
    std::vector<const RecordingCanvas::Op*> hoops(d.lines.begin() + 6 * 20, d.lines.end());
    ASSERT_EQ(hoops.size(), 15u);
    for (const auto* h : hoops) {
        EXPECT_EQ(h->path.flattenedPoints().size(), 33u);
        EXPECT_DOUBLE_EQ(h->style.width, 1.2);
        EXPECT_EQ(h->style.cap, LineCap::Butt);
    }
    // Face-on (angle 0) every hoop centre has depth 0: lum 0.29 times the colour's weight.
    const Ribbon::Palette palette;
    const double u = 120.0 / 240;
    EXPECT_NEAR(std::get<Color>(*hoops[7]->shading).a, 0.29 * palette.rgbaAt(u).a, 1e-12);

    // A thinner tube drops the outer hoops (amplitude 3 or less).
    RecordingCanvas thin;
    d = drawTube(thin, 6, 0.0, 0, 0, 20);
    EXPECT_EQ(d.lines.size() - 6 * 20, 13u);
}

TEST(RibbonTube, ProjectionTurnsTiltsAndAddsPerspective) {
    RecordingCanvas c;
    const Drawn d = drawTube(c, 6, 0.0, 0.5, 0.3, 0); // zero radius: every strand on the axis
    const auto pts = d.lines[0]->path.flattenedPoints();
    // The first vertex: X = -470 at the left end of the tube.
    const double X = 30 - 500;
    const double ca = std::cos(0.5), sa = std::sin(0.5), cp = std::cos(0.3), sp = std::sin(0.3);
    const double x2 = X * ca, z1 = -X * sa, y2 = -z1 * sp, z2 = z1 * cp;
    const double persp = 2.5 * W / (2.5 * W - z2);
    EXPECT_NEAR(pts[0].x, x2 * persp + 500, 1e-9);
    EXPECT_NEAR(pts[0].y, y2 * persp + cy, 1e-9);
}
