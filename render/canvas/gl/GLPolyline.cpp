/*
 * Turns paths into polylines of device points, kept in a PolylineSet, and thins them. flattenInto
 * walks a path's elements once and opens a polyline on each move, on a line with no open one, and
 * for each ellipse. It recurses into each transformed sub-path. add recycles the set's slots and
 * their point buffers. simplify works on its own, in place on one point list.
 */
#include "render/canvas/gl/GLPolyline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orbo::render::gl {

namespace {

void addEllipse(const Rect& r, const Affine& m, double devicePerUnit, PolylineSet& out) {
    const double rx = r.width / 2, ry = r.height / 2;
    const double cx = r.x + rx, cy = r.y + ry;
    // The larger half-axis in device pixels. A zero, NaN or infinite radius adds no polyline.
    const double radius = std::max(std::abs(rx), std::abs(ry)) * devicePerUnit;
    if (!(radius > 0) || !std::isfinite(radius)) return;
    // Chords within 0.1 px of the arc.
    const double step = radius > 0.1 ? std::acos(std::max(-1.0, 1 - 0.1 / radius)) * 2 : std::numbers::pi;
    // A chord spanning `step` lies r·(1 − cos(step/2)) from the arc, which gives the step above.
    // For r = 10 px, step ≈ 0.283 rad and ceil(2π/step) = 23 segments. Radii up to 0.1 px take
    // step π and rise to the floor of 8.
    const int segments = std::clamp(static_cast<int>(std::ceil(2 * std::numbers::pi / step)), 8, 512);
    Polyline& line = out.add();
    line.closed = true;
    line.points.reserve(static_cast<std::size_t>(segments));
    // Clockwise on screen from three o'clock, as QPainterPath draws it.
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * std::numbers::pi * i / segments;
        // Points are placed in the path's space and only then mapped, so `m` shapes the polygon
        // too.
        line.points.push_back(m.map({cx + rx * std::cos(a), cy + ry * std::sin(a)}));
    }
}

void flattenInto(const Path& path, const Affine& m, double devicePerUnit, PolylineSet& out) {
    Polyline* current = nullptr;
    Point subPathStart{0, 0};
    bool closedLast = false;
    // subPathStart is the last move point, unmapped. After a close, or after an ellipse or
    // sub-path clears `current`, the next Line opens a fresh polyline there.
    for (const Path::Element& e : path.elements()) {
        switch (e.kind) {
        case Path::Kind::Move:
            current = &out.add();
            current->points.push_back(m.map(e.point));
            subPathStart = e.point;
            closedLast = false;
            break;
        case Path::Kind::Line:
            if (!current || closedLast) {
                current = &out.add();
                current->points.push_back(m.map(subPathStart));
                closedLast = false;
            }
            current->points.push_back(m.map(e.point));
            break;
        case Path::Kind::Close:
            if (current && !closedLast) {
                current->closed = true;
                closedLast = true;
            }
            break;
        case Path::Kind::Ellipse:
            addEllipse(path.ellipses()[e.index], m, devicePerUnit, out);
            current = nullptr;
            break;
        case Path::Kind::SubPath: {
            const Path::Transformed& sub = path.subPaths()[e.index];
            const Affine composed = m.after(sub.transform);
            // k is √|det| of the sub-transform, its area scale, so the nested ellipses get finer
            // chords when the sub-path is enlarged. The floor keeps devicePerUnit positive for a
            // degenerate transform.
            const double k =
                std::sqrt(std::abs(sub.transform.a * sub.transform.d - sub.transform.b * sub.transform.c));
            flattenInto(sub.path, composed, devicePerUnit * std::max(k, 1e-9), out);
            current = nullptr;
            break;
        }
        }
    }
}

double distanceToSegmentSq(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSq = dx * dx + dy * dy;
    double u = lengthSq > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq : 0.0;
    u = std::clamp(u, 0.0, 1.0);
    const double ex = p.x - (a.x + u * dx), ey = p.y - (a.y + u * dy);
    return ex * ex + ey * ey;
}

} // namespace

Polyline& PolylineSet::add() {
    // The vector grows only when every slot is taken. A reused slot's points keep their capacity.
    if (count_ == lines_.size()) lines_.emplace_back();
    Polyline& line = lines_[count_++];
    line.points.clear();
    line.closed = false;
    return line;
}

void flatten(const Path& path, const Affine& m, double devicePerUnit, PolylineSet& out) {
    flattenInto(path, m, devicePerUnit, out);
}

void simplify(std::vector<Point>& points, double tolerance) {
    if (points.size() < 3) {
        if (points.size() == 2 && points[0] == points[1]) points.pop_back();
        return;
    }
    const double tolSq = tolerance * tolerance;
    constexpr std::size_t longestRun = 64; // bounds the work on long straight stretches
    std::size_t kept = 0;                  // points[0 … kept] are the output so far
    std::size_t anchor = 0;
    std::size_t i = 1;
    // Greedy: from each anchor the chord reaches as far as it can. For example (0,0), (1,0.01),
    // (2,0) with tolerance 0.1 keeps (0,0) and (2,0). points[0] is never overwritten.
    while (i < points.size()) {
        if (points[i] == points[anchor]) {
            ++i;
            continue;
        }
        // Extend from the anchor as far as every skipped point stays near the chord.
        std::size_t end = i;
        for (std::size_t j = i + 1; j < points.size() && j - anchor <= longestRun; ++j) {
            bool near = true;
            for (std::size_t k = anchor + 1; k < j && near; ++k)
                near = distanceToSegmentSq(points[k], points[anchor], points[j]) <= tolSq;
            if (!near) break;
            end = j;
        }
        points[++kept] = points[end];
        anchor = end;
        i = end + 1;
    }
    points.resize(kept + 1);
}

} // namespace orbo::render::gl
