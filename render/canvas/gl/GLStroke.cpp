/*
 * Builds the triangle mesh for one stroked polyline. `Stroker::add` cleans the points, splits
 * segments at gradient stops and works out each segment's direction, normal and length. It then
 * plans how the segments meet at every vertex and emits one quad per segment, with corners taken
 * from that plan, followed by the extra triangles of turned joins and the round caps. Every vertex
 * is built in stroke space and mapped by `put` through the `StrokeSpace`, whose inverse map turns
 * stroke-space distances into device-pixel edge distances. The Stroker's members hold one call's
 * state: `add` sets them first and every helper reads them.
 */
#include "render/canvas/gl/GLStroke.h"

#include "render/canvas/gl/GLGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace orbo::render::gl {

namespace {

Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
Point operator*(Point a, double k) {
    return {a.x * k, a.y * k};
}
double dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}
// Positive when b turns from a towards a's +90° normal (−a.y, a.x), which is the +n side that
// normal_ uses below. For unit vectors it is the sine of the turn.
double cross(Point a, Point b) {
    return a.x * b.y - a.y * b.x;
}
// The point X with na·X = ha and nb·X = hb (the lines are not parallel).
Point intersect(Point na, double ha, Point nb, double hb) {
    // Cramer's rule on the two line equations. det is the cross product of the normals, so it is
    // zero for parallel lines.
    const double det = cross(na, nb);
    return {(ha * nb.y - hb * na.y) / det, (na.x * hb - nb.x * ha) / det};
}

} // namespace

// Both directions of the map are kept: `device` uses toDevice_, while `pixelAcross` and `edge`
// need toStroke_. A singular map leaves the previous state as it was.
bool StrokeSpace::set(const Affine& toDevice) {
    const auto inverse = inverted(toDevice);
    if (!inverse) return false;
    toDevice_ = toDevice;
    toStroke_ = *inverse;
    identity_ = toDevice == Affine{};
    // roundScale_ is 0 unless `similarity` accepts the map. That 0 sends round ends and joins to
    // the fan path, whose straight tangent edges still hold when a circle maps to an ellipse.
    if (!similarity(toDevice, roundScale_)) roundScale_ = 0;
    return true;
}

// The transposed linear part of toStroke_ carries a stroke-space normal n to the device normal w.
// A stroke distance d across the line covers d / |w| device pixels, so one pixel is |w| stroke
// units. Example: a map that scales by 2 gives |w| = 0.5.
double StrokeSpace::pixelAcross(Point n) const {
    if (identity_) return norm(n.x, n.y);
    const Affine& i = toStroke_;
    return norm(i.a * n.x + i.b * n.y, i.c * n.x + i.d * n.y);
}

// Substituting the inverse map into k − n·q gives k − n·T − w·p, where T is the inverse's
// translation. Dividing by |w| makes the line's value a device-pixel distance, positive where n·q
// < k.
Edges::Line StrokeSpace::edge(Point n, double k) const {
    if (identity_) {
        const double g = norm(n.x, n.y);
        return {-n.x / g, -n.y / g, k / g, false};
    }
    const Affine& i = toStroke_;
    const double wx = i.a * n.x + i.b * n.y, wy = i.c * n.x + i.d * n.y;
    const double g = norm(wx, wy);
    return {-wx / g, -wy / g, (k - n.x * i.tx - n.y * i.ty) / g, false};
}

bool Stroker::add(std::span<const Point> points, bool closed, const StrokeStyle& style,
                  const StrokeSpace& space, const DevicePaint& paint, GLMesh& mesh) {
    // `!(r_ > 0)` also rejects a NaN width; in that case nothing is emitted.
    r_ = style.width / 2;
    if (!(r_ > 0) || !std::isfinite(r_)) return false;
    style_ = style;
    space_ = &space;
    paint_ = &paint;
    // A plain colour's attributes do not depend on position, so they are computed once and `put`
    // reuses them for every vertex.
    solid_ = !paint.isGradient() && !paint.usesTable();
    if (solid_) solidAttributes_ = paint.at({0, 0}, 0);
    mesh_ = &mesh;
    overlaps_ = false;

    pts_.clear();
    // One non-finite point drops the whole polyline. Consecutive repeats are skipped because a
    // zero-length segment has no direction to divide by.
    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        if (pts_.empty() || !(p == pts_.back())) pts_.push_back(p);
    }
    if (pts_.size() > 1 && closed && pts_.front() == pts_.back()) pts_.pop_back();
    if (pts_.empty()) return false;
    // A lone point has no direction, so only a round cap draws it: a disc, or a full-circle fan
    // when the map is not a similarity. Either way it reports no overlap.
    if (pts_.size() == 1) {
        if (style.cap != LineCap::Round) return false;
        if (space.roundScale() > 0)
            roundDot(pts_[0], pieceAt(pts_[0]));
        else
            roundFan(pts_[0], {1, 0}, 2 * std::numbers::pi, pieceAt(pts_[0]));
        return false;
    }
    // Two points enclose nothing, so a closed path of two is stroked as an open one with caps.
    closed_ = closed && pts_.size() >= 3;
    // Vertex colours are interpolated straight across each primitive. A vertex placed where a
    // segment crosses each stop keeps that interpolation from blending past the stop.
    if (paint.isGradient() && !paint.usesTable())
        splitAtStops({pts_.data(), pts_.size()}, closed_, space, paint);

    const std::size_t n = pts_.size();
    const std::size_t segments = closed_ ? n : n - 1;
    dir_.resize(segments);
    normal_.resize(segments);
    length_.resize(segments);
    for (std::size_t i = 0; i < segments; ++i) {
        const Point d = pts_[(i + 1) % n] - pts_[i];
        const double length = norm(d.x, d.y);
        length_[i] = length;
        dir_[i] = d * (1 / length);
        normal_[i] = {-dir_[i].y, dir_[i].x};
    }

    // How the segments meet at each vertex: on shared corners where the join turns gently;
    // else on a shared inner corner with a wedge filling the outer side; the quads overlap
    // only where a segment is too short for the inner corner.
    joins_.assign(n, {});
    for (std::size_t v = 0; v < n; ++v)
        if (closed_ || (v > 0 && v < n - 1)) planJoin(v);
    // The join plan must exist before any quad, because a segment's end corners come from it. Only
    // the first and last segments of an open path get caps.
    for (std::size_t i = 0; i < segments; ++i) {
        const std::size_t v0 = i, v1 = (i + 1) % n;
        segmentQuad(i, cornerAt(v0, i), cornerAt(v1, i), !closed_ && i == 0, !closed_ && i == segments - 1);
    }
    // Shared joins need nothing more, since the two quads already meet on common corners. Outer
    // and Overlap joins leave an outer gap that `emitJoin` fills.
    for (std::size_t v = 0; v < n; ++v)
        if (joins_[v].kind == Join::Kind::Outer || joins_[v].kind == Join::Kind::Overlap) emitJoin(v);
    // The start fan sweeps +π from normal_[0] and ends on −dir, behind the start. The end fan
    // sweeps −π and ends on +dir.
    if (!closed_ && style.cap == LineCap::Round) {
        if (space.roundScale() > 0) {
            roundCap(pts_[0], dir_[0] * -1, pieceAt(pts_[0]));
            roundCap(pts_[n - 1], dir_[segments - 1], pieceAt(pts_[n - 1]));
        } else {
            roundFan(pts_[0], normal_[0], std::numbers::pi, pieceAt(pts_[0]));
            roundFan(pts_[n - 1], normal_[segments - 1], -std::numbers::pi, pieceAt(pts_[n - 1]));
        }
    }
    return overlaps_;
}

// Example: ta = 0.2, tb = 0.6 and a stop at 0.5 give f = 0.75, a point three quarters of the way
// from a to b. Stops within 1e-9 of an end add no point. Segments whose ends share a t, or have a
// non-finite one, are copied unchanged.
void Stroker::splitAtStops(std::span<const Point> points, bool closed, const StrokeSpace& space,
                           const DevicePaint& paint) {
    std::vector<Point> out;
    out.reserve(points.size() + 16);
    const std::size_t n = points.size();
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Point a = points[i], b = points[(i + 1) % n];
        out.push_back(a);
        const double ta = paint.t(space.device(a)), tb = paint.t(space.device(b));
        if (!(ta != tb) || !std::isfinite(ta) || !std::isfinite(tb)) continue;
        const auto& stops = paint.stops();
        const auto add = [&](const DevicePaint::Stop& s) {
            const double f = (s.at - ta) / (tb - ta);
            if (f > 1e-9 && f < 1 - 1e-9) out.push_back(a + (b - a) * f);
        };
        // When t falls along the segment the stops are visited backwards. With ascending stops,
        // the inserted points then still run from a towards b.
        if (tb > ta)
            std::for_each(stops.begin(), stops.end(), add);
        else
            std::for_each(stops.rbegin(), stops.rend(), add);
    }
    // A closed path's last segment ends on points[0], which is already in out.
    if (!closed) out.push_back(points[n - 1]);
    pts_ = std::move(out);
}

int Stroker::pieceAt(Point q) const {
    return solid_ ? 0 : paint_->pieceAt(paint_->t(space_->device(q)));
}

// grow is a stroke-space offset per device pixel of margin. It is mapped as a vector, without the
// translation.
std::uint32_t Stroker::put(Point q, Point grow, const Edges& edges, int piece) {
    const Point p = space_->device(q);
    return mesh_->vertex(p, solid_ ? solidAttributes_ : paint_->at(p, piece), edges,
                         space_->deviceVector(grow));
}

// Both sides are offset by the half width plus fringe device pixels (fringe·g stroke units). The
// grow vectors are one device pixel along ±n.
Stroker::Corner Stroker::perpendicular(Point at, Point n, const StrokeSpace& space) const {
    const double g = space.pixelAcross(n);
    return {at + n * (r_ + fringe * g), at - n * (r_ + fringe * g), n * g, n * -g};
}

// in is the segment arriving at v. For an open path outSeg is v; for a closed one the modulo
// changes nothing, because dir_ has n entries. A reversal or a turn beyond 166° fails innerFits
// and becomes Overlap.
void Stroker::planJoin(std::size_t v) {
    const std::size_t n = pts_.size();
    const std::size_t in = (v + n - 1) % n, outSeg = v % dir_.size();
    const Point u0 = dir_[in], u1 = dir_[outSeg];
    const Point n0 = normal_[in], n1 = normal_[outSeg];
    const double sine = cross(u0, u1), cosine = dot(u0, u1);
    const Point p = pts_[v];
    const double g0 = space_->pixelAcross(n0), g1 = space_->pixelAcross(n1);
    Join& j = joins_[v];
    if (std::abs(sine) < 1e-7 && cosine > 0) {
        const Point nm = (n0 + n1) * 0.5;
        j.kind = Join::Kind::Shared;
        j.shared = perpendicular(p, nm * (1 / norm(nm.x, nm.y)), *space_);
        return;
    }
    // tan and cos of half the turn; a turn beyond 166° folds back on itself.
    const double half = std::abs(sine) / (1 + cosine);
    const double cosHalf = std::sqrt(std::max(0.0, (1 + cosine) / 2));
    // The inner corner must stay within both segments, or the quads fold over.
    const bool innerFits =
        cosine > -0.97 && (r_ + std::max(g0, g1)) * half <= std::min(length_[in], length_[outSeg]);
    if (!innerFits) {
        j.kind = Join::Kind::Overlap;
        // r_ / g is the half width in device pixels. Lines narrower than 1.5 px do not report
        // their overlap.
        if (r_ / std::min(g0, g1) >= 0.75) overlaps_ = true; // the quads overlap on the inner side
        return;
    }
    // `at` gives a side's corner relative to p, where the two segments' offset lines cross.
    // `intersect` is linear in its offsets, so `growAt` is how far that corner moves per extra
    // device pixel.
    const auto at = [&](double side) {
        return p + intersect(n0, side * (r_ + fringe * g0), n1, side * (r_ + fringe * g1));
    };
    const auto growAt = [&](double side) { return intersect(n0, side * g0, n1, side * g1); };
    bool gentle;
    // For round joins, R(1/cos(θ/2) − 1) is how far a shared corner would stick out past an arc of
    // device radius R, and up to a quarter pixel is allowed. Example: R = 10 and θ = 30° give
    // 0.35, so the join is Outer; R = 2 gives 0.07, so it is Shared. For miters, tan(θ/2) is the
    // tip's run along each segment in half widths.
    if (style_.join == LineJoin::Round)
        gentle = r_ / std::max(g0, g1) * (1 / cosHalf - 1) <= 0.25;
    else
        gentle = half <= style_.miterLimit;
    if (gentle) {
        j.kind = Join::Kind::Shared;
        j.shared = {at(1), at(-1), growAt(1), growAt(-1)};
        return;
    }
    // Turning towards +n puts the outer side on −n.
    j.kind = Join::Kind::Outer;
    // sine > 0 turns towards +n, which puts the outer side on −n. The shared corner is taken on
    // the inner side, opposite it.
    j.outerSide = sine > 0 ? -1 : 1;
    j.inner = at(-j.outerSide);
    j.innerGrow = growAt(-j.outerSide);
}

// End and Overlap vertices, and the outer side of an Outer vertex, get the corner perpendicular to
// this segment. Only the inner side of an Outer join is shared.
Stroker::Corner Stroker::cornerAt(std::size_t v, std::size_t segment) const {
    const Join& j = joins_[v];
    if (j.kind == Join::Kind::Shared) return j.shared;
    Corner c = perpendicular(pts_[v], normal_[segment], *space_);
    if (j.kind == Join::Kind::Outer) {
        if (j.outerSide > 0) {
            c.right = j.inner;
            c.growRight = j.innerGrow;
        } else {
            c.left = j.inner;
            c.growLeft = j.innerGrow;
        }
    }
    return c;
}

// lines[0] measures r − n·(q − a), the distance inside the +n side; lines[1] measures the distance
// inside the −n side. Slots 2 and 3 stay free for butt ends.
Edges Stroker::segmentEdges(std::size_t i) const {
    const Point a = pts_[i], nn = normal_[i];
    Edges edges;
    edges.lines[0] = space_->edge(nn, r_ + dot(nn, a));
    edges.lines[1] = space_->edge(nn * -1, r_ - dot(nn, a));
    return edges;
}

void Stroker::segmentQuad(std::size_t i, const Corner& start, const Corner& end, bool capStart, bool capEnd) {
    const std::size_t n = pts_.size();
    const Point a = pts_[i], b = pts_[(i + 1) % n];
    const Point u = dir_[i];
    Edges edges = segmentEdges(i);
    Corner s = start, e = end;
    const bool butt = style_.cap == LineCap::Butt;
    const double gu = space_->pixelAcross(u);
    // A butt end adds a cut through the end point, with u·(q − a) ≥ 0 inside. It moves both
    // corners fringe pixels past the cut so the cut's soft edge fits inside the quad.
    if (capStart && butt) {
        edges.lines[2] = space_->edge(u * -1, -dot(u, a));
        s.left = s.left - u * (fringe * gu);
        s.right = s.right - u * (fringe * gu);
        s.growLeft = s.growLeft - u * gu;
        s.growRight = s.growRight - u * gu;
    }
    if (capEnd && butt) {
        edges.lines[3] = space_->edge(u, dot(u, b));
        e.left = e.left + u * (fringe * gu);
        e.right = e.right + u * (fringe * gu);
        e.growLeft = e.growLeft + u * gu;
        e.growRight = e.growRight + u * gu;
    }
    // The whole quad takes the piece at its middle. For gradients without a table, splitAtStops
    // has already kept the segment from crossing a stop.
    const int piece = pieceAt((a + b) * 0.5);
    const std::uint32_t sl = put(s.left, s.growLeft, edges, piece);
    const std::uint32_t el = put(e.left, e.growLeft, edges, piece);
    const std::uint32_t er = put(e.right, e.growRight, edges, piece);
    const std::uint32_t sr = put(s.right, s.growRight, edges, piece);
    mesh_->quad(sl, el, er, sr);
}

// Used only for similarity maps. `Edges::round` lets fragments compare their distance to the
// device centre with the device radius r·roundScale.
void Stroker::roundDot(Point centre, int piece) {
    // A square around the disc (still one around it when the map turns the canvas).
    const double g = space_->pixelAcross({1, 0});
    const double reach = r_ + fringe * g;
    const Edges edges = Edges::round(space_->device(centre), r_ * space_->roundScale());
    const std::uint32_t a = put(centre + Point{-reach, -reach}, {-g, -g}, edges, piece);
    const std::uint32_t b = put(centre + Point{reach, -reach}, {g, -g}, edges, piece);
    const std::uint32_t c = put(centre + Point{reach, reach}, {g, g}, edges, piece);
    const std::uint32_t d = put(centre + Point{-reach, reach}, {-g, g}, edges, piece);
    mesh_->quad(a, b, c, d);
}

void Stroker::roundCap(Point end, Point outward, int piece) {
    // A rectangle beyond the end holding the half disc. Its inner side is the segment quad's
    // end, so the two meet without a gap or an overlap.
    const Corner side = perpendicular(end, {-outward.y, outward.x}, *space_);
    const double g = space_->pixelAcross(outward);
    const Point out = outward * (r_ + fringe * g), outGrow = outward * g;
    const Edges edges = Edges::round(space_->device(end), r_ * space_->roundScale());
    const std::uint32_t a = put(side.left, side.growLeft, edges, piece);
    const std::uint32_t b = put(side.left + out, side.growLeft + outGrow, edges, piece);
    const std::uint32_t c = put(side.right + out, side.growRight + outGrow, edges, piece);
    const std::uint32_t d = put(side.right, side.growRight, edges, piece);
    mesh_->quad(a, b, c, d);
}

// Each quad runs from the centre through the arc's start, the point where the step's end tangents
// meet (reach / cos(step/2) along its middle), and the arc's end. `turn` lies within ±π, so
// splitting past 90° keeps stretch at most √2. Example: 120° gives two 60° steps and a stretch of
// about 1.155.
void Stroker::roundWedge(Point centre, Point fromDir, double sweep, int piece) {
    // The arc's tangents at both ends (and its middle, for a turn beyond a right angle) bound
    // the wedge: one or two quads fanned from the centre.
    const int count = std::abs(sweep) > std::numbers::pi / 2 ? 2 : 1;
    const double step = sweep / count;
    const double stretch = 1 / std::cos(step / 2);
    const double g = space_->pixelAcross(fromDir);
    const double reach = r_ + fringe * g;
    const double c = std::cos(step), sn = std::sin(step), ch = std::cos(step / 2), sh = std::sin(step / 2);
    const Edges edges = Edges::round(space_->device(centre), r_ * space_->roundScale());
    const std::uint32_t o = put(centre, {0, 0}, edges, piece);
    Point da = fromDir;
    std::uint32_t a = put(centre + da * reach, da * g, edges, piece);
    for (int k = 0; k < count; ++k) {
        const Point db{da.x * c - da.y * sn, da.x * sn + da.y * c};
        const Point dm{da.x * ch - da.y * sh, da.x * sh + da.y * ch};
        const std::uint32_t t = put(centre + dm * (reach * stretch), dm * (g * stretch), edges, piece);
        const std::uint32_t b = put(centre + db * reach, db * g, edges, piece);
        mesh_->quad(o, a, t, b);
        a = b;
        da = db;
    }
}

// Vertices a and b lie reach·stretch out, so the triangle's outer edge touches the circle at the
// middle direction. Each triangle tests its own straight edge, which stays correct when the map
// turns the circle into an ellipse.
void Stroker::roundFan(Point centre, Point fromDir, double sweep, int piece) {
    const double g = space_->pixelAcross(fromDir);
    const double rDevice = r_ / std::max(g, 1e-12);
    // Chords (on lines touching the circle) within 0.15 px of the arc: a few triangles for
    // the thin lines' ends, more for wide ones.
    const double maxStep = 2 * std::acos(rDevice / (rDevice + 0.15));
    // A very wide line stops at 64 triangles, and its corners then stick out by more than 0.15 px.
    const int count = std::clamp(static_cast<int>(std::ceil(std::abs(sweep) / maxStep)), 1, 64);
    const double step = sweep / count;
    const double stretch = 1 / std::cos(std::abs(step) / 2);
    // Directions turned step by step (and half a step for the middle of each triangle).
    const double c = std::cos(step), sn = std::sin(step), ch = std::cos(step / 2), sh = std::sin(step / 2);
    Point da = fromDir;
    for (int k = 0; k < count; ++k) {
        const Point db{da.x * c - da.y * sn, da.x * sn + da.y * c};
        const Point dm{da.x * ch - da.y * sh, da.x * sh + da.y * ch};
        const double gm = space_->pixelAcross(dm);
        Edges edges;
        edges.lines[0] = space_->edge(dm, r_ + dot(dm, centre));
        const double reach = (r_ + fringe * gm) * stretch;
        // The centre vertex is repeated for each triangle because every triangle carries its own
        // edge line.
        const std::uint32_t o = put(centre, {0, 0}, edges, piece);
        const std::uint32_t a = put(centre + da * reach, da * (gm * stretch), edges, piece);
        const std::uint32_t b = put(centre + db * reach, db * (gm * stretch), edges, piece);
        mesh_->triangle(o, a, b);
        da = db;
    }
}

// side picks the outer half-plane, and o0 and o1 point into it from each segment. turn, taken from
// atan2, is the signed angle in (−π, π], so sweeping from o0 by turn ends on o1.
void Stroker::emitJoin(std::size_t v) {
    const std::size_t n = pts_.size();
    const std::size_t in = (v + n - 1) % n, outSeg = v % dir_.size();
    const Point u0 = dir_[in], u1 = dir_[outSeg];
    const double sine = cross(u0, u1), cosine = dot(u0, u1);
    const double turn = std::atan2(sine, cosine); // for a round join's sweep
    // The outer side is the one the path turns away from.
    const double side = sine > 0 ? -1 : 1;
    const Point o0 = normal_[in] * side, o1 = normal_[outSeg] * side;
    const Point p = pts_[v];
    const int piece = pieceAt(p);
    const Join& j = joins_[v];
    if (j.kind == Join::Kind::Outer) {
        // The quads end on the line from the shared inner corner to their outer corner;
        // between those lines and the centre lies a sliver of each segment.
        const double g0 = space_->pixelAcross(o0), g1 = space_->pixelAcross(o1);
        const Edges e0 = segmentEdges(in), e1 = segmentEdges(outSeg);
        const std::uint32_t a = put(j.inner, j.innerGrow, e0, piece);
        const std::uint32_t b = put(p + o0 * (r_ + fringe * g0), o0 * g0, e0, piece);
        const std::uint32_t c = put(p, {0, 0}, e0, piece);
        mesh_->triangle(a, b, c);
        const std::uint32_t d = put(j.inner, j.innerGrow, e1, piece);
        const std::uint32_t e = put(p, {0, 0}, e1, piece);
        const std::uint32_t f = put(p + o1 * (r_ + fringe * g1), o1 * g1, e1, piece);
        mesh_->triangle(d, e, f);
    }
    if (style_.join == LineJoin::Round) {
        if (space_->roundScale() > 0)
            roundWedge(p, o0, turn, piece);
        else
            roundFan(p, o0, turn, piece);
        return;
    }
    // lines[0] and lines[2] are the two outer sides, each r − o·(q − p) inside; where they cross
    // is the miter tip.
    const double g0 = space_->pixelAcross(o0), g1 = space_->pixelAcross(o1);
    const double h0 = dot(o0, p) + r_, h1 = dot(o1, p) + r_;
    Edges edges;
    edges.lines[0] = space_->edge(o0, h0);
    edges.lines[2] = space_->edge(o1, h1);
    // This is the same tan(θ/2) test as planJoin's miter case. The tip's position and its grow
    // both come from intersecting the outer lines pushed out by fringe pixels.
    if (std::abs(sine) / (1 + cosine) <= style_.miterLimit) {
        const std::uint32_t c = put(p, {0, 0}, edges, piece);
        const std::uint32_t a0 = put(p + o0 * (r_ + fringe * g0), o0 * g0, edges, piece);
        const std::uint32_t a1 = put(p + o1 * (r_ + fringe * g1), o1 * g1, edges, piece);
        const std::uint32_t t = put(intersect(o0, h0 + fringe * g0, o1, h1 + fringe * g1),
                                    intersect(o0, g0, o1, g1), edges, piece);
        mesh_->triangle(c, a0, t);
        mesh_->triangle(c, t, a1);
        return;
    }
    // Qt's clipped miter: both outer lines run on for the limit, then a straight cut.
    const double limit = style_.miterLimit * r_;
    const Point e0 = p + o0 * r_ + u0 * limit, e1 = p + o1 * r_ - u1 * limit;
    const Point along = e1 - e0;
    const double span = norm(along.x, along.y);
    if (!(span > 0)) return;
    Point nc{-along.y / span, along.x / span};
    if (dot(nc, p - e0) < 0) nc = nc * -1; // towards the corner
    const double gc = space_->pixelAcross(nc);
    // The edge stays on the true cut and is positive on the corner's side. The vertices use the
    // cut pushed fringe pixels outwards (hc), so the cut's soft edge fits.
    edges.lines[1] = space_->edge(nc * -1, -dot(nc, e0));
    const double hc = dot(nc, e0) - fringe * gc; // the cut moved outwards
    const std::uint32_t c = put(p, {0, 0}, edges, piece);
    const std::uint32_t a0 = put(p + o0 * (r_ + fringe * g0), o0 * g0, edges, piece);
    const std::uint32_t a1 = put(p + o1 * (r_ + fringe * g1), o1 * g1, edges, piece);
    const std::uint32_t c0 =
        put(intersect(o0, h0 + fringe * g0, nc, hc), intersect(o0, g0, nc, -gc), edges, piece);
    const std::uint32_t c1 =
        put(intersect(nc, hc, o1, h1 + fringe * g1), intersect(nc, -gc, o1, g1), edges, piece);
    mesh_->triangle(c, a0, c0);
    mesh_->triangle(c, c0, c1);
    mesh_->triangle(c, c1, a1);
}

} // namespace orbo::render::gl
