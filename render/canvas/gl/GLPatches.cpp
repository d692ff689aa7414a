/*
 * Fills a patch given as two paired chains by splitting it into cells between neighbouring pairs.
 * Each cell becomes one quad with no reflex corner, two triangles meeting where the chains cross,
 * or two triangles on the diagonal of a concave cell. build thins the polygon and creates pieces_
 * and cells_. fill then checks which ways the pieces turn, to cull the patch or to find overlaps,
 * and moveCorners pushes every corner outward by the outline plus the fringe. Last, emitPiece
 * writes each piece's vertices with its own outer edges and the edge lines of the pieces it
 * overlaps.
 */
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

// The edge a → b with its inside towards `inside`; open when a = b.
Edges::Line edgeLine(Point a, Point b, Point inside) {
    Point n;
    return inwardNormal(a, b, inside, n) ? Edges::through(a, n.x, n.y) : Edges::Line{};
}

// The edge a → b of a polygon that turns `way` (as convexTurn), its inside on the polygon's.
Edges::Line sideLine(Point a, Point b, int way) {
    const double dx = b.x - a.x, dy = b.y - a.y, length = norm(dx, dy);
    if (!(length > 1e-9)) return {};
    // The sign picks the normal on the inner side. For way 1 (clockwise on screen, y downwards)
    // the inside of a → b lies along (−dy, dx)/length.
    const double s = way > 0 ? 1 / length : -1 / length;
    return Edges::through(a, -dy * s, dx * s);
}

int triangleTurn(Point a, Point b, Point c) {
    const double turn = crossOf(a, b, c);
    // A nearly flat triangle gets 2, the value convexTurn gives a quad without area, so fill never
    // emits it.
    return std::abs(turn) < 1e-9 ? 2 : turn > 0 ? 1 : -1;
}

} // namespace

bool PatchFill::build(std::span<const Point> polygon) {
    pieces_.clear();
    cells_.clear();
    crossings_.clear();
    // Two chains need at least two pairs, so at least four points and an even count; anything else
    // is Unsupported.
    if (polygon.size() < 4 || polygon.size() % 2 != 0) return false;
    thinLadder(polygon, thinTolerance, upper_, lower_);
    for (std::size_t i = 0; i + 1 < upper_.size(); ++i) {
        const Point c[4] = {upper_[i], upper_[i + 1], lower_[i + 1], lower_[i]};
        for (const Point& p : c)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        // Only the first cell gets an outer first rung and only the last cell an outer last rung.
        // The rungs between cells are shared and get no soft edge.
        if (!addCell(i, c, i == 0, i + 2 == upper_.size())) return false;
    }
    return true;
}

PatchFill::Piece& PatchFill::addPiece(std::initializer_list<Point> corners,
                                      std::initializer_list<std::uint32_t> moved, int turn, bool firstCell,
                                      bool lastCell) {
    Piece& p = pieces_.emplace_back();
    p.corners = static_cast<int>(corners.size());
    std::copy(corners.begin(), corners.end(), p.corner);
    std::copy(moved.begin(), moved.end(), p.moved);
    // A triangle repeats its last corner, so the bounds loop here and separatedBy can always read
    // four corners.
    if (p.corners == 3) p.corner[3] = p.corner[2];
    p.turn = turn;
    // Chain edges lie on the patch's outline and start out as outer. Rungs are outer only at the
    // patch's ends.
    p.outer[chainA] = p.outer[chainB] = true;
    p.outer[firstRung] = firstCell;
    p.outer[lastRung] = lastCell;
    p.x0 = p.y0 = HUGE_VAL;
    p.x1 = p.y1 = -HUGE_VAL;
    for (const Point& c : p.corner) {
        p.x0 = std::min(p.x0, c.x);
        p.y0 = std::min(p.y0, c.y);
        p.x1 = std::max(p.x1, c.x);
        p.y1 = std::max(p.y1, c.y);
    }
    return p;
}

bool PatchFill::addCell(std::size_t i, const Point (&c)[4], bool firstCell, bool lastCell) {
    // These index moved_: pair i's upper corner is 2i and its lower corner 2i + 1, as moveCorners
    // fills them.
    const auto a0 = static_cast<std::uint32_t>(2 * i), b0 = a0 + 1, a1 = a0 + 2, b1 = a0 + 3;
    const int turn = convexTurn(c);
    if (turn != 0) {
        // Convex (or without area): the cell is one piece.
        Piece& q = addPiece({c[0], c[1], c[2], c[3]}, {a0, a1, b1, b0}, turn, firstCell, lastCell);
        const Point centre{(c[0].x + c[1].x + c[2].x + c[3].x) / 4, (c[0].y + c[1].y + c[2].y + c[3].y) / 4};
        q.line[chainA] = edgeLine(c[0], c[1], centre);
        q.line[chainB] = edgeLine(c[2], c[3], centre);
        q.line[firstRung] = edgeLine(c[3], c[0], centre);
        q.line[lastRung] = edgeLine(c[1], c[2], centre);
        // Each chain line is stored once for each end of the cell. moveCorners moves pair j off
        // cell j−1's out line and cell j's in line, which here are the same line.
        cells_.push_back({q.line[chainA], q.line[chainA], q.line[chainB], q.line[chainB], q.line[firstRung],
                          q.line[lastRung]});
        return true;
    }
    const double d1 = crossOf(c[0], c[1], c[2]), d2 = crossOf(c[0], c[1], c[3]);
    const double d3 = crossOf(c[2], c[3], c[0]), d4 = crossOf(c[2], c[3], c[1]);
    // Each chain's two corners lie on opposite sides of the other chain's line, so the two chain
    // segments properly cross.
    if (d1 * d2 < 0 && d3 * d4 < 0) {
        // The chains cross at x: a triangle on each side, turning opposite ways, each with its
        // own side of both chains' lines.
        const double f = d1 / (d1 - d2);
        const Point x{c[2].x + f * (c[3].x - c[2].x), c[2].y + f * (c[3].y - c[2].y)};
        // Crossing vertices come after the 2n pair corners. Each crossing takes two slots, x0 for
        // t0 and x0 + 1 for t1, because crossings_ gets one entry per triangle, each with that
        // triangle's own lines.
        const auto x0 = static_cast<std::uint32_t>(2 * upper_.size() + crossings_.size());
        Piece& t0 = addPiece({c[0], x, c[3]}, {a0, x0, b0}, triangleTurn(c[0], x, c[3]), firstCell, false);
        const Point m0{(c[0].x + x.x + c[3].x) / 3, (c[0].y + x.y + c[3].y) / 3};
        t0.line[chainA] = edgeLine(c[0], x, m0);
        t0.line[chainB] = edgeLine(x, c[3], m0);
        t0.line[firstRung] = edgeLine(c[3], c[0], m0);
        crossings_.push_back({x, t0.line[chainA], t0.line[chainB]});
        const CellLines in{t0.line[chainA], {}, t0.line[chainB], {}, t0.line[firstRung], {}};
        Piece& t1 = addPiece({x, c[1], c[2]}, {x0 + 1, a1, b1}, triangleTurn(x, c[1], c[2]), false, lastCell);
        const Point m1{(x.x + c[1].x + c[2].x) / 3, (x.y + c[1].y + c[2].y) / 3};
        t1.line[chainA] = edgeLine(x, c[1], m1);
        t1.line[chainB] = edgeLine(c[2], x, m1);
        t1.line[lastRung] = edgeLine(c[1], c[2], m1);
        crossings_.push_back({x, t1.line[chainA], t1.line[chainB]});
        // The cell's in lines come from t0 and its out lines from t1, so the corners on each side
        // move off the triangle they belong to.
        cells_.push_back({in.aIn, t1.line[chainA], in.bIn, t1.line[chainB], in.first, t1.line[lastRung]});
        return true;
    }
    // Concave: two triangles on the diagonal from the reflex corner, both turning as the cell.
    const double area = crossOf(c[0], c[1], c[2]) + crossOf(c[0], c[2], c[3]);
    const int way = area > 0 ? 1 : -1;
    int reflex = -1;
    for (int k = 0; k < 4; ++k) {
        const double bend = crossOf(c[(k + 3) % 4], c[k], c[(k + 1) % 4]);
        // A second reflex corner sets reflex to 4, and the check below rejects that just as it
        // rejects none. Straight corners are skipped.
        if (std::abs(bend) >= 1e-9 && (bend > 0 ? 1 : -1) != way) reflex = reflex < 0 ? k : 4;
    }
    if (reflex < 0 || reflex > 3 || !(std::abs(area) > 1e-9)) return false; // the rungs cross
    // Edge k runs from corner k to k + 1; slots by edge, and the other chain's slot, free in the
    // triangle that holds edge k, for the diagonal.
    const int slot[4] = {chainA, lastRung, chainB, firstRung};
    const std::uint32_t moved[4] = {a0, a1, b1, b0};
    Edges::Line edge[4];
    for (int k = 0; k < 4; ++k)
        edge[k] = sideLine(c[k], c[(k + 1) % 4], way);
    // In a concave cell, each chain line serves as both its in line and its out line.
    cells_.push_back({edge[0], edge[0], edge[2], edge[2], edge[3], edge[1]});
    for (int half = 0; half < 2; ++half) {
        // Example: reflex = 1 gives the triangles (1, 2, 3) and (3, 0, 1), split along the
        // diagonal 1–3 from the reflex corner.
        const int k = (reflex + 2 * half) % 4, k1 = (k + 1) % 4, k2 = (k + 2) % 4;
        Piece& t = addPiece({c[k], c[k1], c[k2]}, {moved[k], moved[k1], moved[k2]}, way, firstCell, lastCell);
        for (int s = 0; s < 4; ++s)
            t.outer[s] = t.outer[s] && (s == slot[k] || s == slot[k1]);
        t.line[slot[k]] = edge[k];
        t.line[slot[k1]] = edge[k1];
        const int diagonal = slot[k] == chainA || slot[k1] == chainA ? chainB : chainA;
        // The diagonal goes into the chain slot that neither held edge uses, with its inside
        // towards the triangle's middle corner k1.
        t.line[diagonal] = edgeLine(c[k2], c[k], c[k1]);
    }
    return true;
}

void PatchFill::moveCorners(double reach) {
    // Each corner moves off the edges it lies between, to leave room for the soft edges. A
    // corner shared by two cells moves off both cells' chain edges, the same way for both, so
    // they still meet along their rung without a crack; the patch's first and last corners
    // move off the end rung.
    const std::size_t n = upper_.size();
    // There is one moved point per pair corner plus one per crossings_ entry, indexed as addCell
    // assigned them.
    moved_.assign(2 * n + crossings_.size(), Point{});
    const auto place = [&](Point at, const Edges::Line& e0, const Edges::Line& e1) {
        Point g{0, 0};
        const Point n0{e0.a, e0.b}, n1{e1.a, e1.b};
        if (!e0.open && !e1.open)
            g = outward(n0, &n1);
        else if (!e0.open)
            g = outward(n0, nullptr);
        else if (!e1.open)
            g = outward(n1, nullptr);
        // g is the move per pixel of reach and is at most 4 long, so a corner moves at most
        // 4·reach. A corner with both lines open stays where it is.
        return Point{at.x + reach * g.x, at.y + reach * g.y};
    };
    for (std::size_t j = 0; j < n; ++j) {
        // At the ends a rung stands in for the missing neighbour cell. The first pair moves off
        // cell 0's first rung and its in lines, and the last pair off the last cell's out lines
        // and its last rung.
        const CellLines& before = cells_[j == 0 ? 0 : j - 1];
        const CellLines& after = cells_[j + 1 == n ? n - 2 : j];
        const bool first = j == 0, last = j + 1 == n;
        moved_[2 * j] = place(upper_[j], first ? before.first : before.aOut, last ? after.last : after.aIn);
        moved_[2 * j + 1] =
            place(lower_[j], first ? before.first : before.bOut, last ? after.last : after.bIn);
    }
    for (std::size_t k = 0; k < crossings_.size(); ++k)
        moved_[2 * n + k] = place(crossings_[k].at, crossings_[k].a, crossings_[k].b);
}

bool PatchFill::findOverlaps() {
    // Overlaps are stored as uint8 indices, so at most 256 pieces can be named.
    if (pieces_.size() > 256) return false; // overlaps are kept as bytes
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        Piece& a = pieces_[i];
        if (a.turn == 2) continue;
        for (std::size_t j = i + 1; j < pieces_.size(); ++j) {
            Piece& b = pieces_[j];
            // Pieces without area are skipped, and so are pairs whose bounding boxes do not
            // overlap, before the finer edge test.
            if (b.turn == 2 || a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0) continue;
            // Two pieces are apart when one edge of either has all of the other's corners outside
            // it; otherwise the pair is recorded as overlapping.
            if (separatedBy(b.corner, a.line) || separatedBy(a.corner, b.line)) continue;
            // When either piece's table is full, the whole patch becomes Unsupported; no overlap
            // is dropped.
            if (a.overlapCount == maxPieceOverlaps || b.overlapCount == maxPieceOverlaps) return false;
            a.overlaps[static_cast<std::size_t>(a.overlapCount++)] = static_cast<std::uint8_t>(j);
            b.overlaps[static_cast<std::size_t>(b.overlapCount++)] = static_cast<std::uint8_t>(i);
        }
    }
    return true;
}

void PatchFill::emitPiece(std::size_t i, const Attributes& color, SurfaceMesh& mesh) const {
    const Piece& q = pieces_[i];
    std::uint32_t v[4];
    for (int k = 0; k < q.corners; ++k) {
        const Point p = moved_[q.moved[k]];
        SurfaceVertex s{};
        s.x = static_cast<float>(p.x);
        s.y = static_cast<float>(p.y);
        for (int c = 0; c < 4; ++c) {
            s.paint[c] = color[static_cast<std::size_t>(c)];
            // Only outer edges limit this piece's own coverage. Edges shared with neighbouring
            // pieces stay open, so neighbours meet without a soft seam.
            s.edge[c] = q.outer[c] ? edgeValue(q.line[c], p) : openEdge;
        }
        for (int o = 0; o < q.overlapCount; ++o) {
            const std::size_t j = q.overlaps[static_cast<std::size_t>(o)];
            const Piece& other = pieces_[j];
            for (int c = 0; c < 4; ++c)
                s.over[o][c] = edgeValue(other.line[c], p);
            // The sign is +1 when the other piece turns the same way and −1 otherwise. The size is
            // 2 when the other piece comes earlier in pieces_ and 1 when it comes later. Example:
            // an earlier piece turning the other way gives −2.
            s.overlapInfo[o] = static_cast<float>((other.turn == q.turn ? 1 : -1) * (j < i ? 2 : 1));
        }
        // The last slot holds how many overlap slots are in use.
        s.overlapInfo[7] = static_cast<float>(q.overlapCount);
        v[k] = mesh.add(s);
    }
    if (q.corners == 4)
        mesh.quad(v[0], v[1], v[2], v[3]);
    else
        mesh.triangle(v[0], v[1], v[2]);
}

PatchFill::Result PatchFill::fill(std::span<const Point> polygon, const Attributes& color, double outline,
                                  Cull cull, SurfaceMesh& mesh) {
    overlapped_ = false;
    if (!build(polygon)) return Result::Unsupported;
    bool clockwise = false, anticlockwise = false;
    for (const Piece& q : pieces_) {
        clockwise = clockwise || q.turn == 1;
        anticlockwise = anticlockwise || q.turn == -1;
    }
    // Mixed turns mean the patch folds over itself, so overlaps must be found. A single turn
    // decides culling instead: Front hides anticlockwise patches and FrontMirrored hides clockwise
    // ones.
    if (clockwise && anticlockwise) {
        if (!findOverlaps()) return Result::Unsupported;
    } else if ((cull == Cull::Front && anticlockwise) || (cull == Cull::FrontMirrored && clockwise)) {
        return Result::Hidden;
    }
    for (const Piece& q : pieces_)
        overlapped_ = overlapped_ || q.overlapCount > 0;
    // Corners move by the outline's half width plus the fringe, so the pieces cover the outline
    // and the soft half pixel beyond it.
    moveCorners(outline + fringe);
    for (std::size_t i = 0; i < pieces_.size(); ++i)
        if (pieces_[i].turn != 2) emitPiece(i, color, mesh);
    return Result::Drawn;
}

} // namespace orbo::render::gl
