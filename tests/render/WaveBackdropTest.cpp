// The four backdrop styles on the recording canvas: smoothing, auto-ranging, idle shapes,
// the trigger search and the design-space geometry.
#include "render/WaveBackdrop.h"

#include "render/canvas/RecordingCanvas.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace orbo::render;
using namespace orbo::render::WaveBackdrop;

namespace {

// Side of the square design space the draw functions take; 340 by 340 puts its centre at 170, the
// mid line that the bar and scope tests measure from.
constexpr Size design{340, 340};

// A spectrum of n equal decibel values, used both as silence (-120) and as a steady loud input.
std::vector<double> flatSpectrum(std::size_t n, double db) {
    return std::vector<double>(n, db);
}

// The flattened points of a recorded draw's path; the op must come from a canvas that is still
// alive.
std::vector<Point> points(const RecordingCanvas::Op* op) {
    return op->path.flattenedPoints();
}

} // namespace

TEST(WaveSmoother, PhaseStandsOnTheFirstFrameAndStepsAreCapped) {
    WaveSmoother sm;
    // Starting from level 0, a rising step closes half the gap to the input: 0 → 0.5.
    auto st = sm.step(1, 1000);
    EXPECT_DOUBLE_EQ(st.level, 0.5); // rising rate 0.5
    EXPECT_DOUBLE_EQ(st.phase, 0);   // no previous frame
    EXPECT_TRUE(st.live);
    st = sm.step(1, 1005); // a 5 s gap counts as 0.1 s
    // Half of the remaining gap again: 0.5 + (1 − 0.5) · 0.5 = 0.75.
    EXPECT_DOUBLE_EQ(st.level, 0.75);
    // 0.1 s at the speed of level 0.75.
    EXPECT_NEAR(st.phase, 1.38112452181242, 1e-12);
    st = sm.step(0, 1005.05); // falling rate 0.18
    // One falling step keeps 82 % of the level: 0.75 · 0.82 = 0.615.
    EXPECT_NEAR(st.level, 0.75 * 0.82, 1e-12);
}

TEST(WaveSmoother, PhaseFreezesInSilence) {
    WaveSmoother sm;
    // The smoother is seeded by hand with a small level; one falling step to about 0.016 · 0.82 ≈
    // 0.013 is expected to read as not live, keeping the phase while lastTime still moves to
    // 10.05.
    sm.level = 0.016;
    sm.phase = 2;
    sm.lastTime = 10;
    const auto st = sm.step(0, 10.05);
    EXPECT_FALSE(st.live);
    EXPECT_DOUBLE_EQ(st.phase, 2);
    EXPECT_DOUBLE_EQ(sm.lastTime, 10.05);
}

TEST(WaveBackdrop, LinePathPlacesPointsAtTheSpacing) {
    // An empty input gives an empty path; otherwise point i sits at x = i · spacing with its y
    // taken as given.
    EXPECT_TRUE(linePath({}, 2).isEmpty());
    const std::vector<double> ys{5, 6, 7};
    const auto pts = linePath(ys, 2).flattenedPoints();
    EXPECT_EQ(pts, (std::vector<Point>{{0, 5}, {2, 6}, {4, 7}}));
}

TEST(WaveBackdrop, ContentRectangleFillsTheViewLessFourPercent) {
    RecordingCanvas c;
    // The design content rectangle, 226 by 214 at (57, 68), lands on the view inset by 4 % on each
    // side: 40 = 0.04 · 1000 and 20 = 0.04 · 500, so it ends at 960 and 480, stretched unevenly
    // (920/226 across, 460/214 down). The smoother from make_unique lives until the end of this
    // statement, long enough for one frame.
    drawFrame(c, {1000, 500}, 100, KnobWaveStyle::analyzer, {}, *std::make_unique<WaveSmoother>());
    const Affine t = c.drawOps().front()->state.transform;
    const Point topLeft = t.map({57, 68}), bottomRight = t.map({57 + 226, 68 + 214});
    EXPECT_NEAR(topLeft.x, 40, 1e-9);
    EXPECT_NEAR(topLeft.y, 20, 1e-9);
    EXPECT_NEAR(bottomRight.x, 960, 1e-9);
    EXPECT_NEAR(bottomRight.y, 480, 1e-9);
}

TEST(WaveBackdrop, AnalyzerGeometryGlowAndPeakMarks) {
    WaveSmoother sm;
    sm.aPeaks[3] = 0.5; // one mark left from earlier frames
    RecordingCanvas c;
    // Silence and no spectrum: every bar stays at height 0, so the leftover peak is the only mark.
    drawAnalyzer(c, design, sm, 0, 0, false, {});
    const auto draws = c.drawOps();
    ASSERT_EQ(draws.size(), 41u); // 40 bars, one peak mark above 0.04
    // The glow is added as a canvas filter before any draw, and each bar then carries it in its
    // state.
    ASSERT_EQ(c.ops().front().kind, RecordingCanvas::OpKind::AddFilter);
    const auto& glow = std::get<GlowFilter>(*c.ops().front().filter);
    EXPECT_EQ(glow.color, (Color{0.61, 0.43, 1.00, 0.7}));
    EXPECT_EQ(glow.radius, 4);

    // Bar slot width: the content is 225.216 wide from x 57.392, so s ≈ 5.63 and bar 0 is centred
    // half a slot in.
    const double s = 225.216 / 40;
    const auto bar0 = points(draws[0]);
    EXPECT_NEAR(bar0[0].x, 0.5 * s + 57.392, 1e-9);
    EXPECT_EQ(bar0[0].y, 277.916);
    EXPECT_EQ(bar0[1].y, 275.916); // height 0
    // Bars are round-capped strokes 0.66 of a slot wide.
    EXPECT_EQ(draws[0]->style, (StrokeStyle{0.66 * s, LineCap::Round, LineJoin::Miter, 10}));
    EXPECT_EQ(draws[0]->state.filters.size(), 1u);

    const auto mark = draws[4]; // after bars 0 … 3
    // The mark decays by 0.012 in the frame, 0.5 → 0.488, before it is drawn; its height uses the
    // 205.275 scale up from y 274.916, and it spans half a slot.
    EXPECT_NEAR(sm.aPeaks[3], 0.488, 1e-12);
    const auto m = points(mark);
    EXPECT_NEAR(m[0].y, 274.916 - 205.275 * 0.488, 1e-9);
    EXPECT_NEAR(m[1].x - m[0].x, 0.5 * s, 1e-9);
    EXPECT_EQ(std::get<Color>(*mark->shading), (Color{0.86, 0.80, 1.00, 0.9}));
}

TEST(WaveBackdrop, ShortSpectrumIsIdleAndLeavesTheReferenceAlone) {
    // 21 values are a spectrum: a loud one lifts aTop; 20 values are not and leave it.
    struct Case {
        std::size_t size;
        bool used;
    };
    // All three draw functions share one smoother; with 21 values every reference (aTop, bTop,
    // eqTop) rises above its -45 floor and the analyzer's middle bar lifts, with 20 none of them
    // moves.
    for (const Case c : {Case{21, true}, Case{20, false}}) {
        WaveSmoother sm;
        RecordingCanvas canvas;
        const auto spec = flatSpectrum(c.size, -10);
        drawAnalyzer(canvas, design, sm, 0, 0, false, spec);
        drawBars(canvas, design, sm, 0, 0, false, spec);
        drawEQGraph(canvas, design, sm, 0, false, spec);
        EXPECT_EQ(sm.aTop > -45, c.used) << c.size;
        EXPECT_EQ(sm.bTop > -45, c.used) << c.size;
        EXPECT_EQ(sm.eqTop > -45, c.used) << c.size;
        EXPECT_EQ(sm.aBars[20] > 0, c.used) << c.size;
    }
}

TEST(WaveBackdrop, ReferenceLevelRisesByItsShareAndSettlesAtTheFloor) {
    WaveSmoother sm;
    RecordingCanvas c;
    // Band 39 covers the top values; with the tilt its peak is about 20 + 14.8 dB above -35.
    std::vector<double> spec = flatSpectrum(140, -120);
    // All at -120: the reference would sink 0.15 below -45 but stays on the floor.
    drawAnalyzer(c, design, sm, 0, 0, false, spec);
    EXPECT_DOUBLE_EQ(sm.aTop, -45); // silence: -45 - 0.15, floored
    spec[70] = -30;                 // 20 · 1000^(70/139) Hz
    // The band level adds a tilt of 1.5 dB per octave about 1 kHz: bin 70 is about 648 Hz, 0.63
    // octaves below, so the band reads about -30.9 dB.
    const double band = -30 + 1.5 * std::log2(20 * std::pow(1000.0, 70.0 / 139) / 1000);
    drawAnalyzer(c, design, sm, 0, 0, false, spec);
    // The reference closes a quarter of its gap to the loudest band: -45 + 14.06 · 0.25 ≈ -41.48.
    EXPECT_NEAR(sm.aTop, -45 + (band + 45) * 0.25, 1e-9);
    const double before = sm.aTop;
    drawAnalyzer(c, design, sm, 0, 0, false, flatSpectrum(140, -120));
    // Once the loud bin is gone the reference falls by a fixed 0.15 per frame instead of jumping
    // back.
    EXPECT_NEAR(sm.aTop, before - 0.15, 1e-9);
}

TEST(WaveBackdrop, IdleBarsFollowTheLevelAndSinkWithoutIt) {
    WaveSmoother sm;
    RecordingCanvas c;
    // Level 0.5, phase 0.3, live and no spectrum: the bars take an idle shape that is never
    // negative, zero at the outer bars and above 0.1 at bar 20, the middle of 41.
    drawBars(c, design, sm, 0.5, 0.3, true, {});
    for (double v : sm.bars)
        EXPECT_GE(v, 0);
    EXPECT_EQ(sm.bars[0], 0); // sin(0) = 0 at the outer bars
    EXPECT_GT(sm.bars[20], 0.1);
    const double middle = sm.bars[20];
    drawBars(c, design, sm, 0, 0.3, false, {});
    EXPECT_NEAR(sm.bars[20], middle * 0.7, 1e-12); // falls at 0.3 per frame

    // Two frames of 41 bars each, so bar 20 of the second frame is draw 61.
    const auto draws = c.drawOps();
    ASSERT_EQ(draws.size(), 82u);
    const auto bar = points(draws[41 + 20]);
    // Bars are vertical strokes centred on y 170 with half length bars · 113 + 1.5, placed at the
    // centre of slot 20 of 41 slots across 340.
    const double half = sm.bars[20] * 113 + 1.5;
    EXPECT_NEAR(bar[0].x, 20.5 * 340 / 41, 1e-9);
    EXPECT_NEAR(bar[0].y, 170 - half, 1e-9);
    EXPECT_NEAR(bar[1].y, 170 + half, 1e-9);
}

TEST(WaveBackdrop, EqGraphGridFillAndCurve) {
    WaveSmoother sm;
    RecordingCanvas c;
    // A silent frame still draws the grid, the 1 kHz line, the fill and the curve.
    drawEQGraph(c, design, sm, 0, false, {});
    const auto draws = c.drawOps();
    ASSERT_EQ(draws.size(), 4u); // grid, 1 kHz line, fill, curve
    // 8 and 7 grid lines of two points each, 30 points in one path.
    EXPECT_EQ(points(draws[0]).size(), 2u * (8 + 7));
    EXPECT_EQ(std::get<Color>(*draws[0]->shading), Color::white().opacity(0.09));
    EXPECT_EQ(std::get<Color>(*draws[1]->shading), Color::white().opacity(0.16));
    EXPECT_EQ(points(draws[1])[0].x, 184.937);
    const auto fill = points(draws[2]);
    // The fill is the curve's 140 points plus two corners on the baseline 263.84 at the content's
    // edges, 57.392 and 282.608 = 57.392 + 225.216.
    ASSERT_EQ(fill.size(), 142u);
    EXPECT_EQ(fill.front(), (Point{57.392, 263.84}));
    EXPECT_EQ(fill.back(), (Point{282.608, 263.84}));
    EXPECT_NEAR(fill[1].y, 261.84, 1e-9); // silent curve sits on its floor
    // Only the curve carries the glow; the fill is drawn without filters.
    EXPECT_TRUE(draws[2]->state.filters.empty());
    EXPECT_EQ(draws[3]->state.filters.size(), 1u);
    EXPECT_EQ(draws[3]->style, (StrokeStyle{1.8, LineCap::Butt, LineJoin::Round, 10}));
}

TEST(WaveBackdrop, ClassicLocksToTheFirstRisingZeroCrossing) {
    // 3000 samples of a sine that starts just after a rising crossing at 100.
    std::vector<float> samples(3000);
    // Period 400 samples with the zero between samples 99 and 100, so sample 100 is the first
    // positive one after negatives.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(2 * 3.14159265358979 * (double(i) - 99.5) / 400.0));
    WaveSmoother sm;
    RecordingCanvas c;
    drawClassic(c, design, sm, 0, 1, samples);
    // scopePeak follows the largest magnitude, 0.5 here.
    EXPECT_NEAR(sm.scopePeak, 0.5, 1e-3);
    const auto trace = points(c.drawOps().back());
    // The trace has 171 points ending at x 340 and starts on the centre line because the window
    // starts at the crossing.
    ASSERT_EQ(trace.size(), 171u);
    EXPECT_EQ(trace.front().y, 170);
    EXPECT_NEAR(trace.back().y, 170, 1e-4); // sin(π) is not quite 0 in doubles
    // Right after the crossing the wave rises, so the trace moves up (smaller y).
    EXPECT_LT(trace[10].y, 170);
    EXPECT_EQ(trace[170].x, 340);
}

TEST(WaveBackdrop, ClassicUsesShortWindowsWholeAndFlattensQuietOnes) {
    struct Case {
        std::size_t size;
        float amplitude;
        bool flat;
    };
    // Both inputs start at their peak; the loud 1024-sample window is expected to be drawn as a
    // wave and the quiet 2000-sample one as a line flat on y 170.
    for (const Case k : {Case{1024, 0.5f, false}, Case{2000, 0.002f, true}}) {
        std::vector<float> samples(k.size);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = k.amplitude * static_cast<float>(std::cos(i * 0.05)); // starts at its top
        WaveSmoother sm;
        RecordingCanvas c;
        drawClassic(c, design, sm, 0, 1, samples);
        const auto trace = points(c.drawOps().back());
        bool allFlat = true;
        for (const Point& p : trace)
            allFlat = allFlat && p.y == 170;
        EXPECT_EQ(allFlat, k.flat) << k.size;
    }
}

TEST(WaveBackdrop, ClassicSyntheticWaveStaysSmallInSilenceAndFillsAtLowOpacity) {
    WaveSmoother sm;
    RecordingCanvas c;
    // Level 1.7 with a constant 0.3 signal: nothing swings, so scopePeak stays 0 and a synthetic
    // wave within 1.35 of the centre line is drawn, a fill at 0.22 opacity under a full-opacity
    // line.
    drawClassic(c, design, sm, 1.7, 1, std::vector<float>(1023, 0.3f));
    EXPECT_EQ(sm.scopePeak, 0);
    const auto draws = c.drawOps();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_DOUBLE_EQ(draws[0]->state.opacity, 0.22);
    EXPECT_DOUBLE_EQ(draws[1]->state.opacity, 1);
    for (const Point& p : points(draws[1]))
        EXPECT_LE(std::abs(p.y - 170), 1.35);
}

TEST(WaveBackdrop, FrameFetchesSpectrumOrSamplesNeverBoth) {
    for (const KnobWaveStyle style :
         {KnobWaveStyle::analyzer, KnobWaveStyle::eqGraph, KnobWaveStyle::bars, KnobWaveStyle::classic}) {
        int spectrumCalls = 0, sampleCalls = 0;
        // The sources give level, spectrum and samples; each style must ask for exactly one of the
        // last two, once per frame.
        PictureSources sources{[] { return 0.4; },
                               [&] {
                                   ++spectrumCalls;
                                   return std::optional(flatSpectrum(140, -40));
                               },
                               [&] {
                                   ++sampleCalls;
                                   return std::optional(std::vector<float>(4096, 0.1f));
                               }};
        WaveSmoother sm;
        RecordingCanvas c;
        drawFrame(c, {400, 300}, 10, style, sources, sm);
        const bool classic = style == KnobWaveStyle::classic;
        EXPECT_EQ(spectrumCalls, classic ? 0 : 1);
        EXPECT_EQ(sampleCalls, classic ? 1 : 0);
        // The level 0.4 is smoothed from 0 at the rising rate: 0.4 · 0.5 = 0.2.
        EXPECT_DOUBLE_EQ(sm.level, 0.2);
    }
}
