#include "render/canvas/gl/GLPatches.h"

#include "render/canvas/gl/GLGeometry.h"

namespace orbo::render::gl {

namespace {

// Points within this distance of the chord through their neighbours add nothing visible.
constexpr double thinTolerance = 0.1; // device pixels

float edgeValue(const Edges::Line& line, Point p) {
    return line.open ? openEdge : static_cast<float>(0.5 + line.a * p.x + line.b * p.y + line.c);
}

// Whether every corner of `q` lies outside one of `p`'s edges.
bool separatedBy(const Point (&q)[4], const Edges::Line (&lines)[4]) {
    for (const Edges::Line& l : lines) {
        if (l.open) continue;
        bool allOutside = true;
        for (const Point& c : q)
            allOutside = allOutside && l.a * c.x + l.b * c.y + l.c <= 1e-6;
        if (allOutside) return true;
    }
    return false;
}

} // namespace

bool PatchFill::build(std::span<const Point> polygon) {
    quads_.clear();
    if (polygon.size() < 4 || polygon.size() % 2 != 0) return false;
    thinLadder(polygon, thinTolerance, upper_, lower_);
    for (std::size_t i = 0; i + 1 < upper_.size(); ++i) {
        Quad& q = quads_.emplace_back();
        q.corner[0] = upper_[i];
        q.corner[1] = upper_[i + 1];
        q.corner[2] = lower_[i + 1];
        q.corner[3] = lower_[i];
        q.turn = convexTurn(q.corner);
        if (q.turn == 0) return false;
        Point centre{0, 0};
        q.x0 = q.y0 = HUGE_VAL;
        q.x1 = q.y1 = -HUGE_VAL;
        for (const Point& c : q.corner) {
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
            centre = {centre.x + c.x / 4, centre.y + c.y / 4};
            q.x0 = std::min(q.x0, c.x);
            q.y0 = std::min(q.y0, c.y);
            q.x1 = std::max(q.x1, c.x);
            q.y1 = std::max(q.y1, c.y);
        }
        // Slots: chain A (corner 0 → 1), chain B (2 → 3), first rung (3 → 0), last rung (1 → 2).
        const int from[4] = {0, 2, 3, 1}, to[4] = {1, 3, 0, 2};
        for (int k = 0; k < 4; ++k) {
            Point n;
            if (inwardNormal(q.corner[from[k]], q.corner[to[k]], centre, n))
                q.line[k] = Edges::through(q.corner[from[k]], n.x, n.y);
        }
    }
    return true;
}

bool PatchFill::findOverlaps() {
    for (std::size_t i = 0; i < quads_.size(); ++i) {
        Quad& a = quads_[i];
        if (a.turn == 2) continue;
        for (std::size_t j = i + 1; j < quads_.size(); ++j) {
            Quad& b = quads_[j];
            if (b.turn == 2 || a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0) continue;
            if (separatedBy(b.corner, a.line) || separatedBy(a.corner, b.line)) continue;
            if (a.overlapCount == maxOverlaps || b.overlapCount == maxOverlaps) return false;
            a.overlaps[static_cast<std::size_t>(a.overlapCount++)] = static_cast<std::uint8_t>(j);
            b.overlaps[static_cast<std::size_t>(b.overlapCount++)] = static_cast<std::uint8_t>(i);
        }
    }
    return true;
}

void PatchFill::emitQuad(std::size_t i, const Attributes& color, double reach, SurfaceMesh& mesh) const {
    const Quad& q = quads_[i];
    // Soft edges: both chains, and the rungs that end the patch.
    const bool outer[4] = {true, true, i == 0, i + 1 == quads_.size()};
    Edges::Line own[4];
    for (int k = 0; k < 4; ++k)
        own[k] = outer[k] ? q.line[k] : Edges::Line{};
    // How each corner moves to leave room for the soft edges: off the edges it lies between.
    // A corner shared with the next or previous quad moves off both quads' chain edges, the
    // same way for both, so the quads still meet along their rung without a crack.
    const std::size_t last = quads_.size() - 1;
    const auto along = [&](std::size_t quad, int slot) -> const Edges::Line& {
        return quads_[quad].line[slot];
    };
    const Edges::Line* beside[4][2] = {
        {i == 0 ? &q.line[2] : &along(i - 1, 0), &q.line[0]},
        {&q.line[0], i == last ? &q.line[3] : &along(i + 1, 0)},
        {i == last ? &q.line[3] : &q.line[1], i == last ? &q.line[1] : &along(i + 1, 1)},
        {i == 0 ? &q.line[1] : &along(i - 1, 1), i == 0 ? &q.line[2] : &q.line[1]},
    };
    std::uint32_t v[4];
    for (int k = 0; k < 4; ++k) {
        const Edges::Line& e0 = *beside[k][0];
        const Edges::Line& e1 = *beside[k][1];
        Point g{0, 0};
        const Point n0{e0.a, e0.b}, n1{e1.a, e1.b};
        if (!e0.open && !e1.open)
            g = outward(n0, &n1);
        else if (!e0.open)
            g = outward(n0, nullptr);
        else if (!e1.open)
            g = outward(n1, nullptr);
        const Point p{q.corner[k].x + reach * g.x, q.corner[k].y + reach * g.y};
        SurfaceVertex s{};
        s.x = static_cast<float>(p.x);
        s.y = static_cast<float>(p.y);
        for (int c = 0; c < 4; ++c) {
            s.paint[c] = color[static_cast<std::size_t>(c)];
            s.edge[c] = edgeValue(own[c], p);
        }
        for (int o = 0; o < q.overlapCount; ++o) {
            const std::size_t j = q.overlaps[static_cast<std::size_t>(o)];
            const Quad& other = quads_[j];
            for (int c = 0; c < 4; ++c)
                s.over[o][c] = edgeValue(other.line[c], p);
            s.overlapInfo[o] = static_cast<float>((other.turn == q.turn ? 1 : -1) * (j < i ? 2 : 1));
        }
        s.overlapInfo[3] = static_cast<float>(q.overlapCount);
        v[k] = mesh.add(s);
    }
    mesh.quad(v[0], v[1], v[2], v[3]);
}

PatchFill::Result PatchFill::fill(std::span<const Point> polygon, const Attributes& color, double outline,
                                  Cull cull, SurfaceMesh& mesh) {
    overlapped_ = false;
    if (!build(polygon)) return Result::Unsupported;
    bool clockwise = false, anticlockwise = false;
    for (const Quad& q : quads_) {
        clockwise = clockwise || q.turn == 1;
        anticlockwise = anticlockwise || q.turn == -1;
    }
    if (clockwise && anticlockwise) {
        if (!findOverlaps()) return Result::Unsupported;
    } else if ((cull == Cull::Front && anticlockwise) || (cull == Cull::FrontMirrored && clockwise)) {
        return Result::Hidden;
    }
    for (const Quad& q : quads_)
        overlapped_ = overlapped_ || q.overlapCount > 0;
    const double reach = outline + fringe;
    for (std::size_t i = 0; i < quads_.size(); ++i)
        if (quads_[i].turn != 2) emitQuad(i, color, reach, mesh);
    return Result::Drawn;
}

} // namespace orbo::render::gl
