// The contour lobes on the recording canvas: band levels and clamps, line counts and
// widths, the blurred glow layer, perspective motion and the rainbow.
#include "render/ContourLobes.h"

#include "render/canvas/RecordingCanvas.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace orbo::render;
using K = RecordingCanvas::OpKind;

namespace {

// The lobes' middle line lies at y = 170, half this height, so the tests below measure a line's
// height as 170 minus its y.
constexpr Size lobesSize{1000, 340}; // s = 1, R = 142.8 · size

// Gives 140 levels swinging between -42 and -18 dB about -30, so the lobes have a spectrum with
// shape to draw.
std::vector<double> music() {
    std::vector<double> spec(140);
    for (std::size_t j = 0; j < spec.size(); ++j)
        spec[j] = -30 + 12 * std::sin(double(j) * 0.2);
    return spec;
}

// Keeps only draw ops outside any layer and drops the very first draw op, which is the axis
// stroke. Each ring then appears as a pair, the upper line followed by its reflection, so outer
// upper lines sit at size() - 2.
std::vector<const RecordingCanvas::Op*> contourLines(const RecordingCanvas& c) {
    std::vector<const RecordingCanvas::Op*> out;
    for (const auto* op : c.drawOps())
        if (op->layerDepth == 0 && op != c.drawOps().front()) out.push_back(op);
    return out;
}

} // namespace

// The band setting is clamped, and each band in use leaves a nonzero entry in the smoother's vals:
// 2 rises to 3, 16 stays, 40 falls to 32.
TEST(ContourLobes, BandCountClampsToThreeAndThirtyTwo) {
    struct Case {
        long long bands;
        std::size_t used;
    };
    for (const Case k : {Case{2, 3}, Case{16, 16}, Case{40, 32}}) {
        ContourSmoother sm;
        RecordingCanvas c;
        ContourSettings st;
        st.bands = k.bands;
        // Levelled so that every band stands near the mean and none is cut to 0.
        std::vector<double> level(140);
        for (std::size_t j = 0; j < level.size(); ++j)
            level[j] = -20 - 1.5 * std::log2(20 * std::pow(1000.0, double(j) / 139) / 1000);
        ContourLobes::draw(c, lobesSize, 100, level, sm, st);
        std::size_t touched = 0;
        for (double v : sm.vals)
            touched += v != 0;
        EXPECT_EQ(touched, k.used) << k.bands;
    }
}

// Rings clamp between 3 and 64. The stroke width is 1.0 up to 24 lines and 0.75 from 25 on. Each
// line is drawn twice, so the op count is twice the line count.
TEST(ContourLobes, LineCountAndWidthFollowTheRings) {
    struct Case {
        long long rings;
        std::size_t lines;
        double width;
    };
    const Case cases[] = {{2, 3, 1.0}, {24, 24, 1.0}, {25, 25, 0.75}, {64, 64, 0.75}, {100, 64, 0.75}};
    for (const Case& k : cases) {
        ContourSmoother sm;
        RecordingCanvas c;
        ContourSettings st;
        st.rings = k.rings;
        ContourLobes::draw(c, lobesSize, 100, {}, sm, st);
        const auto lines = contourLines(c);
        SCOPED_TRACE(k.rings);
        ASSERT_EQ(lines.size(), 2 * k.lines);
        EXPECT_DOUBLE_EQ(lines[0]->style.width, k.width);
        // Inner lines first; the lower half is a dimmer reflection.
        const double f = 1.0 / static_cast<double>(k.lines);
        EXPECT_NEAR(lines[0]->state.opacity, 0.7 * f + 0.25, 1e-12);
        EXPECT_NEAR(lines[1]->state.opacity, 0.75 * (0.7 * f + 0.25), 1e-12);
        EXPECT_NEAR(lines.back()->state.opacity, 0.75 * 0.95, 1e-12);
    }
}

TEST(ContourLobes, AxisThenBlurredGlowLayerThenLines) {
    ContourSmoother sm;
    RecordingCanvas c;
    ContourLobes::draw(c, lobesSize, 100, music(), sm, ContourSettings{});
    const auto& ops = c.ops();
    ASSERT_GT(ops.size(), 8u);
    // The axis is a round-capped 1.5 stroke running from 30 to 970, inset 30 from each side of the
    // 1000 width. Its gradient has 14 stops, the same count as the rainbow's colours.
    EXPECT_EQ(ops[0].kind, K::Stroke); // the axis
    EXPECT_EQ(ops[0].style, (StrokeStyle{1.5, LineCap::Round, LineJoin::Round, 10}));
    const auto axis = ops[0].path.flattenedPoints();
    EXPECT_NEAR(axis[0].x, 30, 1e-9);
    EXPECT_NEAR(axis[1].x, 970, 1e-9);
    EXPECT_EQ(std::get<LinearGradient>(*ops[0].shading).stops.size(), 14u);

    // save, opacity 0.55, blur 5 · s, then the layer with the two outlines
    const auto& end =
        *std::find_if(ops.begin(), ops.end(), [](const auto& o) { return o.kind == K::EndLayer; });
    EXPECT_DOUBLE_EQ(end.state.opacity, 0.55);
    ASSERT_EQ(end.state.filters.size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<BlurFilter>(end.state.filters[0]).radius, 5);
    std::size_t inLayer = 0;
    // Only the two glow outlines are drawn inside the layer, each 3 wide and flattened to 181
    // points.
    for (const auto* op : c.drawOps()) {
        if (op->layerDepth != 1) continue;
        ++inLayer;
        EXPECT_DOUBLE_EQ(op->style.width, 3);
        EXPECT_EQ(op->path.flattenedPoints().size(), 181u);
    }
    EXPECT_EQ(inLayer, 2u);
    // The glow's state does not leak into the lines; the frame ends at opacity 1.
    for (const auto* line : contourLines(c))
        EXPECT_TRUE(line->state.filters.empty());
    EXPECT_DOUBLE_EQ(c.state().opacity, 1);
}

// No spectrum, a spectrum one bin short, and a silent spectrum all leave every band at 0. Only a
// full-length spectrum moves the smoother's top away from -30; the other two leave it untouched.
TEST(ContourLobes, QuietOrMissingSpectrumLeavesOnlyTheLens) {
    struct Case {
        const char* name;
        std::vector<double> spec;
        bool topMoves;
    };
    const Case cases[] = {{"none", {}, false},
                          {"139 values", std::vector<double>(139, -20), false},
                          {"-60 dB", std::vector<double>(140, -75), true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ContourSmoother sm;
        sm.top = -30;
        RecordingCanvas c;
        ContourLobes::draw(c, lobesSize, 100, k.spec, sm, ContourSettings{});
        for (double v : sm.vals)
            EXPECT_EQ(v, 0);
        EXPECT_EQ(sm.top != -30, k.topMoves);
        // The outermost line at the middle: the lens 0.03 · sin², blurred once, times R.
        const auto lines = contourLines(c);
        const auto outer = lines[lines.size() - 2]->path.flattenedPoints();
        // Worked: 0.03 × 142.8 × 0.4 ≈ 1.71 pixels above the middle line at point 90.
        EXPECT_NEAR(170 - outer[90].y, 0.03 * 142.8 * 0.4, 0.05);
    }
}

// Sizes 0 and 2 clamp to 0.1 and 1.5. The outer lens height scales linearly with the clamped size,
// so the ratio is 0.1 / 1.5 ≈ 0.067.
TEST(ContourLobes, SizeClampsBetweenATenthAndOneAndAHalf) {
    double heights[2] = {};
    const double sizes[2] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        ContourSmoother sm;
        RecordingCanvas c;
        ContourSettings st;
        st.size = sizes[i];
        ContourLobes::draw(c, lobesSize, 100, {}, sm, st);
        const auto lines = contourLines(c);
        heights[i] = 170 - lines[lines.size() - 2]->path.flattenedPoints()[90].y;
    }
    EXPECT_NEAR(heights[0] / heights[1], 0.1 / 1.5, 1e-9);
}

TEST(ContourLobes, SpinSpreadsTheLinesInDepthAndStopsFaceOn) {
    ContourSmoother sm;
    RecordingCanvas c;
    ContourSettings st;
    st.spin = true;
    st.spinSpeed = 0;
    double t = 100;
    // After 120 frames the gap to depth 1 is 0.95^120 ≈ 0.0021, inside the 3e-3 tolerance. With
    // spinSpeed 0 the angle stays exactly 0.
    for (int f = 0; f < 120; ++f)
        ContourLobes::draw(c, lobesSize, t += 1.0 / 60, {}, sm, st);
    EXPECT_EQ(sm.angle, 0);
    EXPECT_NEAR(sm.depth, 1, 3e-3); // 0.95 per frame of the remaining gap

    // Seen face-on the front line is about 9 % larger and the back one about 7 % smaller.
    c.clear();
    ContourLobes::draw(c, lobesSize, t += 1.0 / 60, {}, sm, st);
    const auto lines = contourLines(c);
    const double front = 170 - lines[lines.size() - 2]->path.flattenedPoints()[90].y;
    c.clear();
    st.spin = false;
    ContourSmoother flat;
    ContourLobes::draw(c, lobesSize, t, {}, flat, st);
    const auto flatLines = contourLines(c);
    const double plain = 170 - flatLines[flatLines.size() - 2]->path.flattenedPoints()[90].y;
    // Worked: 2.2 / 2.025 ≈ 1.086 for the front line against the same line drawn without spin.
    EXPECT_NEAR(front / plain, 2.2 / (2.2 - 0.175), 2e-3);

    // Spinning at full speed, then stopping: back to a whole turn the short way, flat again.
    st.spin = true;
    st.spinSpeed = 1;
    for (int f = 0; f < 200; ++f)
        ContourLobes::draw(c, lobesSize, t += 1.0 / 60, {}, sm, st);
    const double turned = sm.angle;
    // At speed 1 the angle grows 0.9 per second, so 200 frames at 60 per second give 0.9 × 3.33 =
    // 3.0.
    EXPECT_NEAR(turned, 0.9 * 200 / 60.0, 1e-9);
    st.spin = false;
    for (int f = 0; f < 200; ++f)
        ContourLobes::draw(c, lobesSize, t += 1.0 / 60, {}, sm, st);
    // With 3.0 / 2π ≈ 0.48 the nearest whole turn is 0, so the angle returns to exactly 0 while
    // depth falls back to exactly 0.
    EXPECT_NEAR(sm.angle, 2 * 3.14159265358979323846 * std::round(turned / (2 * 3.14159265358979323846)),
                1e-12);
    EXPECT_EQ(sm.depth, 0);
}

TEST(ContourLobes, RainbowRunsFromCyanToRedAndDrifts) {
    // At time 0 the 14 colours run in hue from 0.52 to 0.98 at saturation 0.85 and full
    // brightness. Only channels that separate the two ends are compared.
    const auto colors = ContourLobes::rainbow(0);
    const Color cyan = Color::hsb(0.52, 0.85, 1), red = Color::hsb(0.98, 0.85, 1);
    EXPECT_NEAR(colors[0].g, cyan.g, 1e-12);
    EXPECT_NEAR(colors[0].b, cyan.b, 1e-12);
    EXPECT_NEAR(colors[13].r, red.r, 1e-12);
    EXPECT_NEAR(colors[13].b, red.b, 1e-12);

    ContourSmoother sm;
    RecordingCanvas c;
    ContourSettings st;
    st.drift = true;
    ContourLobes::draw(c, lobesSize, 10, {}, sm, st); // hue shift 0.3
    // The first draw op is the axis, whose gradient carries the drifted rainbow, so its first stop
    // moves from hue 0.52 to 0.52 + 0.3 = 0.82.
    const Color shifted = std::get<LinearGradient>(*c.drawOps()[0]->shading).stops[0].color;
    const Color want = Color::hsb(0.82, 0.85, 1);
    EXPECT_NEAR(shifted.r, want.r, 1e-12);
    EXPECT_NEAR(shifted.b, want.b, 1e-12);
}
