// The flat ribbon on the recording canvas: colours, smoothing, motion and the order and
// state of its drawing.
#include "render/Ribbon.h"

#include "render/canvas/RecordingCanvas.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace orbo::render;
using K = RecordingCanvas::OpKind;

namespace {

constexpr double pi = 3.14159265358979323846;
// The outline checks derive from this size: x runs from 0.03·1000 = 30 to 0.97·1000 = 970, and the
// centre line sits at 340/2 = 170.
constexpr Size size{1000, 340}; // line scale s = 1

// Everything except petals and solid stays at the RibbonSettings defaults, which give the flat
// ribbon in these tests.
RibbonSettings flat(double petals = 1, double solid = 0.5) {
    RibbonSettings s;
    s.petals = petals;
    s.solid = solid;
    return s;
}

// Tolerance 1e-9 means the palette colours must match exactly, not merely look alike.
void expectColor(const Color& got, const Color& want) {
    EXPECT_NEAR(got.r, want.r, 1e-9);
    EXPECT_NEAR(got.g, want.g, 1e-9);
    EXPECT_NEAR(got.b, want.b, 1e-9);
    EXPECT_NEAR(got.a, want.a, 1e-9);
}

} // namespace

TEST(Ribbon, RgbaAtFollowsTheBasePaletteWithAnOpacityFloor) {
    const Ribbon::Palette base;
    struct Case {
        double x;
        Color want;
    };
    // x = 0.30 yields the average of the cyclic colours at 0 and 0.25: (0.24+0.49)/2 = 0.365,
    // (0.79+0.30)/2 = 0.545, (0.79+1.00)/2 = 0.895.
    const Case cases[] = {{0, {0.24, 0.79, 0.79, 0.25}},    {0.09, {0.24, 0.79, 0.79, 0.45}},
                          {0.18, {0.24, 0.79, 0.79, 0.9}},  {0.30, {0.365, 0.545, 0.895, 0.925}},
                          {0.62, {0.84, 0.36, 0.69, 0.95}}, {1, {1.00, 0.62, 0.35, 0.25}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        expectColor(base.rgbaAt(c.x), c.want);
    }
}

TEST(Ribbon, DriftSlidesTheCyclicPalette) {
    // cyclic interpolates linearly between its entries and wraps with period 1. So 0.125 lies
    // halfway between the 0 and 0.25 colours, and -0.75 and 0.999999−3 land on 0.25 and 0.999999.
    expectColor(Ribbon::cyclic(0), {0.24, 0.79, 0.79, 1});
    expectColor(Ribbon::cyclic(0.25), {0.49, 0.30, 1.00, 1});
    expectColor(Ribbon::cyclic(0.125), {0.365, 0.545, 0.895, 1});
    expectColor(Ribbon::cyclic(-0.75), Ribbon::cyclic(0.25));
    expectColor(Ribbon::cyclic(0.999999), Ribbon::cyclic(0.999999 - 3));
    // With drift on and phase 0.1, each lookup is shifted by the phase: rgbaAt(0.5) takes
    // cyclic(0.6)'s colour at alpha 0.92. The 0.25 alpha floor still holds near the ends.
    const Ribbon::Palette drift{true, 0.1};
    expectColor(drift.rgbaAt(0.5), Ribbon::cyclic(0.6).opacity(0.92));
    EXPECT_NEAR(drift.rgbaAt(0.09).a, 0.46, 1e-9);
    EXPECT_NEAR(drift.rgbaAt(0.01).a, 0.25, 1e-9); // floor
}

TEST(Ribbon, HeightsFollowTheSpectrumAndCollapseWithoutIt) {
    RibbonSmoother sm;
    RecordingCanvas c;
    const std::vector<double> loud(140, -20);
    Ribbon::draw(c, size, 100, loud, flat(), sm);
    // top rose 35 % of the way to the largest tilted value (at 20 kHz: -20 + 1.5·log2(20)).
    const double peak = -20 + 1.5 * std::log2(20.0);
    // top starts at -45 and rises 35 % of the way toward the peak in one frame. The peak is -20 +
    // 1.5·log2 20 ≈ -13.52, so top ≈ -45 + 0.35·31.48 ≈ -33.98.
    EXPECT_NEAR(sm.top, -45 + 0.35 * (peak + 45), 1e-9);
    const double i = 120; // 20 · 1000^0.5 Hz
    // The tilted level at bin 120 is -20 + 1.5·log2(0.632) ≈ -20.99. Measured over the 38 dB
    // window below top that is (-20.99+71.98)/38 ≈ 1.34, which clamps to 1, so the bin's value is
    // 0.9.
    const double norm = std::pow(
        std::clamp((-20 + 1.5 * std::log2(20 * std::sqrt(1000.0) / 1000) - (sm.top - 38)) / 38, 0.0, 1.0),
        1.5);
    EXPECT_NEAR(sm.vals[static_cast<std::size_t>(i)], 0.9 * norm, 1e-9);

    const double top = sm.top, v = sm.vals[120];
    // An empty spectrum and one of 20 values both count as none: top stays, and two such frames
    // leave a quarter of the bin's value.
    for (const std::size_t n : {0u, 20u}) {
        Ribbon::draw(c, size, 100.02, std::vector<double>(n, -20), flat(), sm);
        EXPECT_EQ(sm.top, top); // no spectrum: the reference stays
    }
    EXPECT_NEAR(sm.vals[120], v / 4, 1e-12);
    // A 21-value spectrum counts, and at -120 it lowers top by only 0.2 on this 0.02 s frame
    // rather than jumping down.
    Ribbon::draw(c, size, 100.04, std::vector<double>(21, -120), flat(), sm);
    EXPECT_NEAR(sm.top, top - 0.2, 1e-12); // 21 values count as a spectrum
}

TEST(Ribbon, ReferenceLevelNeverFallsBelowMinus45) {
    RibbonSmoother sm;
    RecordingCanvas c;
    for (int f = 0; f < 5; ++f)
        Ribbon::draw(c, size, 100 + f, std::vector<double>(140, -120), flat(), sm);
    EXPECT_EQ(sm.top, -45);
}

// A hand-edited petal count of thousands (or 1e9) must not stall or exhaust a frame: the
// flat ribbon draws no more petals than the slider offers.
TEST(Ribbon, PetalCountsAreBounded) {
    const struct {
        double stored;
        long long count;
    } cases[] = {{24, 24}, {48, 48}, {48.4, 48}, {49, 48}, {2000, 48}, {1e9, 48}, {1e300, 24}, {NAN, 24}};
    for (const auto& k : cases) {
        EXPECT_EQ(flat(k.stored).petalCount(), k.count) << k.stored;
        RibbonSmoother sm;
        RecordingCanvas c;
        Ribbon::draw(c, size, 100, {}, flat(k.stored), sm);
        // Draws are count−1 petal fills, one body, one petal-edge stroke and two glowing edges: 24
        // petals give 23+1+1+2 = 27.
        EXPECT_EQ(c.drawOps().size(), std::size_t(k.count - 1) + 1 + 1 + 2) << k.stored;
    }
}

TEST(Ribbon, FlatBodyPetalsAndGlowingEdgesInOrder) {
    RibbonSmoother sm;
    RecordingCanvas c;
    Ribbon::draw(c, size, 100, {}, flat(4, 0.3), sm);
    const auto draws = c.drawOps();
    ASSERT_EQ(draws.size(), 1u + 3 + 1 + 2); // body, 3 petals, petal edges, 2 glowing edges

    const auto& body = *draws[0];
    EXPECT_EQ(body.kind, K::Fill);
    EXPECT_NEAR(body.state.opacity, 0.39, 1e-12);
    EXPECT_EQ(body.state.blend, BlendMode::Normal);
    const auto outline = body.path.flattenedPoints();
    // The outline is 241 samples along the upper edge, then 241 back along the lower edge.
    ASSERT_EQ(outline.size(), 2u * 241);
    EXPECT_NEAR(outline[0].x, 30, 1e-9);    // x0 = 0.03 W
    EXPECT_NEAR(outline[240].x, 970, 1e-9); // x0 + span
    EXPECT_NEAR(outline[241].x, 970, 1e-9); // lower edge backwards
    EXPECT_NEAR(outline[0].y, 170, 1e-9);   // pinched ends at cy
    // Silence leaves a hairline of half-thickness 1.5 at the middle, wobbling by 6 %.
    EXPECT_NEAR(outline[120].y, 168.52856703952, 1e-9);

    const double petalOpacity = 0.6; // four petals at drift 0.3 reach the 0.6 ceiling
    for (int k = 1; k <= 3; ++k) {
        const auto& petal = *draws[static_cast<std::size_t>(k)];
        EXPECT_EQ(petal.kind, K::Fill);
        EXPECT_NEAR(petal.state.opacity, petalOpacity, 1e-12);
        EXPECT_EQ(petal.state.blend, BlendMode::Normal);
        // Petal k sits at fraction k/4 of the way from the centre line to the outline, so petal 2
        // halves the offset at sample 120.
        const double f = k / 4.0;
        EXPECT_NEAR(petal.path.flattenedPoints()[120].y, 170 + (outline[120].y - 170) * f, 1e-9);
    }
    const auto& edges = *draws[4];
    EXPECT_EQ(edges.kind, K::Stroke);
    EXPECT_EQ(edges.state.blend, BlendMode::PlusLighter);
    EXPECT_DOUBLE_EQ(edges.state.opacity, 0.22);
    EXPECT_EQ(edges.style, (StrokeStyle{0.8, LineCap::Round, LineJoin::Round, 10}));
    // One stroke carries six 241-point polylines, two for each of the three petals.
    EXPECT_EQ(edges.path.flattenedPoints().size(), 6u * 241);

    // The last two draws are single 241-point edges, each with a purple glow of radius 8, width 3
    // and additive blending.
    for (std::size_t e = 5; e < 7; ++e) {
        const auto& edge = *draws[e];
        EXPECT_EQ(edge.state.blend, BlendMode::PlusLighter);
        EXPECT_DOUBLE_EQ(edge.state.opacity, 1);
        ASSERT_EQ(edge.state.filters.size(), 1u);
        const auto& glow = std::get<GlowFilter>(edge.state.filters[0]);
        EXPECT_EQ(glow.color, (Color{0.61, 0.43, 1.00, 0.9}));
        EXPECT_DOUBLE_EQ(glow.radius, 8);
        EXPECT_DOUBLE_EQ(edge.style.width, 3);
        EXPECT_EQ(edge.path.flattenedPoints().size(), 241u);
    }
}

TEST(Ribbon, PetalCountsRoundHalvesAwayFromZero) {
    struct Case {
        double petals;
        std::size_t petalFills;
    };
    // Half values round up: 1.5 gives two petals, which means one petal fill. -3 gives no petal
    // fills, and NaN and infinity fall back to 24 petals, which means 23 fills.
    const Case cases[] = {{1, 0}, {1.49, 0}, {1.5, 1}, {24, 23}, {-3, 0}, {NAN, 23}, {INFINITY, 23}};
    for (const Case& k : cases) {
        RibbonSmoother sm;
        RecordingCanvas c;
        Ribbon::draw(c, size, 100, {}, flat(k.petals), sm);
        std::size_t fills = 0;
        for (const auto* op : c.drawOps())
            fills += op->kind == K::Fill;
        // Subtracting the body fill leaves the petal fills.
        EXPECT_EQ(fills - 1, k.petalFills) << k.petals;
        // The petal-edge stroke appears only when at least one petal is filled.
        EXPECT_EQ(c.drawOps().size(), 1 + k.petalFills + (k.petalFills ? 1 : 0) + 2) << k.petals;
    }
}

TEST(Ribbon, SolidFillStrengthensTheFadingEnds) {
    // Solid 0.5 keeps the six base stops, the first fully transparent. Solid 1 replaces them with
    // 25 opaque stops. Both gradients end at x = 1000.
    for (const double solid : {0.5, 1.0}) {
        RibbonSmoother sm;
        RecordingCanvas c;
        Ribbon::draw(c, size, 100, {}, flat(1, solid), sm);
        const auto& g = std::get<LinearGradient>(*c.drawOps()[0]->shading);
        EXPECT_EQ(g.end, (Point{1000, 0}));
        if (solid == 0.5) {
            ASSERT_EQ(g.stops.size(), 6u); // the base palette
            EXPECT_EQ(g.stops[0].color.a, 0);
        } else {
            ASSERT_EQ(g.stops.size(), 25u);
            for (const auto& stop : g.stops)
                EXPECT_DOUBLE_EQ(stop.color.a, 1);
        }
    }
}

TEST(Ribbon, ThreeDEasesInAndBackToFlatByTheShortestWay) {
    RibbonSmoother sm;
    RecordingCanvas c;
    RibbonSettings st = flat();
    st.tube3D = true;
    Ribbon::draw(c, size, 100, {}, st, sm); // first frame: dt 0, nothing moves
    EXPECT_EQ(sm.angle, 0);
    Ribbon::draw(c, size, 100.05, {}, st, sm);
    // 0.05 s after the first frame, angle and pitch have covered 20 % of the way to 30° and 15°.
    EXPECT_NEAR(sm.angle, 0.2 * 30 * pi / 180, 1e-12);
    EXPECT_NEAR(sm.pitch, 0.2 * 15 * pi / 180, 1e-12);

    // Several turns of spin, then spin and tube off: back to 0 the short way, then flat.
    sm.angle = 4 * pi + 0.3;
    st.tube3D = false;
    double t = 100.05;
    int frames = 0;
    // The 200-frame cap turns an ease that never settles into a failure instead of a hang.
    while ((sm.angle != 0 || sm.pitch != 0) && frames < 200) {
        c.clear();
        Ribbon::draw(c, size, t += 1.0 / 60, {}, st, sm);
        if (sm.angle != 0 || sm.pitch != 0) {
            EXPECT_GT(c.drawOps().size(), 30u); // still the tube
        }
        // Returning the short way means the angle never grows beyond where it started.
        EXPECT_LE(sm.angle, 4 * pi + 0.3);
        ++frames;
    }
    EXPECT_LT(frames, 200);
    EXPECT_EQ(sm.angle, 0);
    EXPECT_EQ(c.drawOps().size(), 3u); // the frame that settles is already flat: body and two edges
}

TEST(Ribbon, SpinTurnsAtItsSpeedAndDriftCyclesEveryTwentySeconds) {
    RibbonSmoother sm;
    // Presetting lastT gives the first frame a 0.1 s step. The angle grows by 0.9·0.25·0.1 =
    // 0.0225, and the drift phase by 0.1/20 = 0.005.
    sm.lastT = 100;
    RecordingCanvas c;
    RibbonSettings st = flat();
    st.spinOn = true;
    st.spinSpeed = 0.5;
    st.drift = true;
    Ribbon::draw(c, size, 100.1, {}, st, sm);
    EXPECT_NEAR(sm.angle, 0.9 * 0.25 * 0.1, 1e-12);
    EXPECT_NEAR(sm.phase, 0.005, 1e-12);
    Ribbon::draw(c, size, 100.05, {}, st, sm); // a clock stepping back moves nothing
    EXPECT_NEAR(sm.angle, 0.9 * 0.25 * 0.1, 1e-12);
}
