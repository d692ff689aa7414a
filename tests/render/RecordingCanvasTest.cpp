// The recording canvas keeps each operation with the state in force, which the renderer
// checks rely on; and the style table.
#include "render/canvas/RecordingCanvas.h"

#include "render/KnobWaveStyle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

using namespace orbo::render;
using K = RecordingCanvas::OpKind;

// Each drawing operation keeps its own copy of the state at the moment it was recorded. So the
// stroke inside save/restore sees the blend, transform and filter set there, and the stroke after
// restore sees them undone, while the opacity set before save carries through to all three.
TEST(RecordingCanvas, KeepsTheStateOfEachDrawing) {
    RecordingCanvas c;
    Path p;
    p.moveTo({1, 2});
    p.lineTo({3, 4});
    c.setOpacity(0.4);
    c.fill(p, Color::white(), FillRule::EvenOdd);
    c.save();
    c.setBlendMode(BlendMode::PlusLighter);
    c.translate(10, 0);
    c.scale(2, 3);
    c.addFilter(GlowFilter{Color::black(), 3});
    c.stroke(p, Color::white(), StrokeStyle{2, LineCap::Round, LineJoin::Round, 10});
    c.restore();
    c.stroke(p, Color::white(), 1.5);

    // drawOps yields pointers to the fill and stroke operations only; save, restore and the state
    // setters do not appear in it.
    const auto draws = c.drawOps();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0]->kind, K::Fill);
    EXPECT_EQ(draws[0]->rule, FillRule::EvenOdd);
    EXPECT_DOUBLE_EQ(draws[0]->state.opacity, 0.4);

    const CanvasState& s = draws[1]->state;
    EXPECT_EQ(s.blend, BlendMode::PlusLighter);
    EXPECT_EQ(s.filters.size(), 1u);
    // translate then scale compose so the scale acts on the point first: (1,1) scales to (2,3),
    // then shifts 10 along x to (12,3).
    EXPECT_EQ(s.transform.map({1, 1}), (Point{12, 3}));
    EXPECT_EQ(draws[1]->style.cap, LineCap::Round);

    // Restored: the copy's changes are gone; a bare width strokes with butt caps, miter joins.
    EXPECT_EQ(draws[2]->state.blend, BlendMode::Normal);
    EXPECT_TRUE(draws[2]->state.filters.empty());
    EXPECT_DOUBLE_EQ(draws[2]->state.opacity, 0.4);
    EXPECT_EQ(draws[2]->style, (StrokeStyle{1.5, LineCap::Butt, LineJoin::Miter, 10}));
}

// Every canvas keeps the same opacity for values out of range: clamped, and fully opaque
// for a value that is no number (a NaN would otherwise poison every colour drawn after it).
TEST(RecordingCanvas, OpacityOutOfRangeIsClampedAndNoNumberIsOpaque) {
    const struct {
        double given, kept;
    } cases[] = {{-0.5, 0}, {1.7, 1}, {0.25, 0.25}, {std::nan(""), 1}, {INFINITY, 1}};
    // A fresh canvas per case keeps an earlier case's opacity from carrying over. The fill is
    // there only so that the state gets recorded on a drawing operation.
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        canvas.setOpacity(c.given);
        canvas.fill(Path::polyline(std::vector<Point>{{0, 0}, {1, 1}}), Color::white(), FillRule::NonZero);
        // at(0) fails loudly if no drawing was recorded, and the streamed input names the failing
        // case.
        EXPECT_DOUBLE_EQ(canvas.drawOps().at(0)->state.opacity, c.kept) << c.given;
    }
}

// Opacity 0.55 and a blur are set outside the layer. The fill inside runs at depth 1 with opacity
// 1 and no filters, and the EndLayer operation carries the outer 0.55 and blur again.
TEST(RecordingCanvas, LayersNestAndResetTheInnerState) {
    RecordingCanvas c;
    c.setOpacity(0.55);
    c.addFilter(BlurFilter{5});
    c.beginLayer();
    c.fill(Path::polyline(std::vector<Point>{{0, 0}, {1, 1}}), Color::white(), FillRule::NonZero);
    c.endLayer();
    const auto& ops = c.ops();
    // ops() keeps every recorded operation, state changes included, so the fill lands at index 3
    // after the three calls before it, and EndLayer follows at 4.
    ASSERT_EQ(ops.size(), 5u);
    EXPECT_EQ(ops[3].layerDepth, 1);
    EXPECT_DOUBLE_EQ(ops[3].state.opacity, 1);
    EXPECT_TRUE(ops[3].state.filters.empty());
    EXPECT_EQ(ops[4].kind, K::EndLayer);
    EXPECT_DOUBLE_EQ(ops[4].state.opacity, 0.55);
    EXPECT_EQ(ops[4].state.filters.size(), 1u);
}

// The path is move, line, close, ellipse, so in the JSON path array index 1 is tagged "L" and
// index 3 "ellipse". The output holds two entries: the blend change and the stroke.
TEST(RecordingCanvas, WritesOperationsAsJson) {
    RecordingCanvas c;
    Path p;
    p.moveTo({1, 2});
    p.lineTo({3, 4});
    p.close();
    p.addEllipse({0, 0, 2, 2});
    c.setBlendMode(BlendMode::PlusLighter);
    // The two gradient colours become two stops. The bare width 2 gives butt caps, which the JSON
    // "cap" field shows.
    c.stroke(p, LinearGradient::evenly({Color::white(), Color::clear()}, {0, 0}, {10, 0}), 2);
    const QJsonArray ops = QJsonDocument::fromJson(c.toJson()).array();
    ASSERT_EQ(ops.size(), 2);
    const QJsonObject stroke = ops[1].toObject();
    EXPECT_EQ(stroke["op"].toString(), "stroke");
    EXPECT_EQ(stroke["path"].toArray()[1].toArray()[0].toString(), "L");
    EXPECT_EQ(stroke["path"].toArray()[3].toArray()[0].toString(), "ellipse");
    EXPECT_EQ(stroke["paint"]["linearGradient"]["stops"].toArray().size(), 2);
    EXPECT_EQ(stroke["state"]["blend"].toString(), "plusLighter");
    EXPECT_EQ(stroke["stroke"]["cap"].toString(), "butt");
}

TEST(Paint, ColoursFromHsbAndOpacity) {
    struct Case {
        double h, s, b;
        Color expected;
    };
    // Hues are fractions of a turn and wrap: -0.02 acts as 0.98, 5.88 sixths, the magenta-red
    // sector. That gives r = 1, g = 1·(1−0.85) = 0.15, b = 1−0.85·0.88 = 0.252. Likewise 0.52 is
    // 3.12 sixths: r = 0.15, g = 1−0.85·0.12 = 0.898, b = 1.
    const Case cases[] = {{0, 1, 1, {1, 0, 0, 1}},
                          {1.0 / 3, 1, 1, {0, 1, 0, 1}},
                          {2.0 / 3, 1, 1, {0, 0, 1, 1}},
                          {-0.02, 0.85, 1, {1, 0.15, 0.252, 1}},
                          {0.52, 0.85, 1, {0.15, 0.898, 1, 1}},
                          {0.5, 0, 0.5, {0.5, 0.5, 0.5, 1}}};
    for (const Case& c : cases) {
        const Color got = Color::hsb(c.h, c.s, c.b);
        EXPECT_NEAR(got.r, c.expected.r, 1e-3) << c.h;
        EXPECT_NEAR(got.g, c.expected.g, 1e-3) << c.h;
        EXPECT_NEAR(got.b, c.expected.b, 1e-3) << c.h;
    }
    // opacity multiplies the alpha it is given rather than replacing it: 1 × 0.5 × 0.5 = 0.25.
    EXPECT_DOUBLE_EQ(Color::white().opacity(0.5).opacity(0.5).a, 0.25);
    EXPECT_EQ(Color::clear().a, 0);
}

// Parsing is exact in case and whitespace. Each text that is not a raw value, the empty string
// included, falls back to ribbon.
TEST(KnobWaveStyle, RawValuesTitlesAndStrictParsing) {
    struct Case {
        KnobWaveStyle style;
        const char* raw;
        const char* title;
    };
    const Case cases[] = {{KnobWaveStyle::off, "off", "Off"},
                          {KnobWaveStyle::analyzer, "analyzer", "Spectrum analyzer"},
                          {KnobWaveStyle::eqGraph, "eqGraph", "EQ graph"},
                          {KnobWaveStyle::bars, "bars", "Mirrored bars"},
                          {KnobWaveStyle::classic, "classic", "Waveform"},
                          {KnobWaveStyle::ribbon, "ribbon", "Ribbon"},
                          {KnobWaveStyle::contours, "contours", "Rainbow lobes"}};
    // Tying the table length to allKnobWaveStyles makes a newly added style without a row fail
    // here instead of going unchecked.
    ASSERT_EQ(std::size(cases), allKnobWaveStyles.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(allKnobWaveStyles[i], cases[i].style); // menu order
        EXPECT_EQ(rawValue(cases[i].style), cases[i].raw);
        EXPECT_EQ(title(cases[i].style), cases[i].title);
        EXPECT_EQ(parseKnobWaveStyle(cases[i].raw), cases[i].style);
    }
    for (const char* unknown : {"Ribbon", "OFF", "", " bars", "eqgraph", "spectrum"})
        EXPECT_EQ(parseKnobWaveStyle(unknown), KnobWaveStyle::ribbon) << unknown;
}

// Only the first patch yields output: a NonZero fill that runs row 0 forwards and row 1 backwards
// and then closes, plus a stroke of that same path at the mesh's 0.8 width with default caps and
// joins. The two patches that leave the grid record nothing.
TEST(RecordingCanvas, BatchesReplayAsTheirFillsAndStrokes) {
    // A grid of two rows of three points; the patch runs along row 0, back along row 1.
    const std::vector<Point> points = {{0, 0}, {10, 0}, {20, 0}, {0, 5}, {10, 5}, {20, 5}};
    const PatchMesh::Patch patches[] = {
        {0, 1, 0, 2, Color::white()},
        {0, 1, 1, 3, Color::black()}, // runs off the grid: skipped
        {0, 2, 0, 1, Color::black()}, // a row that is not there: skipped
    };
    RecordingCanvas c;
    c.fillPatches(PatchMesh{points, 3, patches, 0.8, true});
    auto draws = c.drawOps();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->kind, K::Fill);
    EXPECT_EQ(draws[0]->rule, FillRule::NonZero);
    EXPECT_EQ(draws[0]->path.flattenedPoints(),
              (std::vector<Point>{{0, 0}, {10, 0}, {20, 0}, {20, 5}, {10, 5}, {0, 5}}));
    EXPECT_EQ(draws[0]->path.elements().back().kind, Path::Kind::Close);
    EXPECT_EQ(draws[1]->kind, K::Stroke);
    EXPECT_EQ(draws[1]->path, draws[0]->path);
    EXPECT_EQ(draws[1]->style, StrokeStyle{0.8});

    // The first line draws points 1 and 2, from (10,0) to (20,0), at width 3 with the batch's
    // round cap and join. The second reaches beyond the six points and draws nothing.
    const LineBatch::Line lines[] = {{1, 2, Color::white(), 3}, {4, 5, Color::white(), 1}};
    // clear empties the recording, so drawOps shows only the line batch.
    c.clear();
    c.strokeLines(LineBatch{points, lines, LineCap::Round, LineJoin::Round});
    draws = c.drawOps();
    ASSERT_EQ(draws.size(), 1u); // the second line runs past the points
    EXPECT_EQ(draws[0]->path.flattenedPoints(), (std::vector<Point>{{10, 0}, {20, 0}}));
    EXPECT_EQ(draws[0]->style, (StrokeStyle{3, LineCap::Round, LineJoin::Round, 10}));
}
