/*
 * Recognises stacks: fill polygons, or pairs of open stroke polylines, that are copies of one
 * shape scaled vertically about a line y = axis by factors evenly spaced up to 1. fitFamily finds
 * each member's scale and the axis, and evenFactors turns those scales into first, step and count.
 * The largest member's two chains, each running left to right, become upper and lower. sameOutline
 * relates a fill stack to a stroke stack, and emitStack writes one strip of column quads. chainAt
 * interpolates with a cursor that only moves right, so each cursor's queries must come in
 * increasing x.
 */
#include "render/canvas/gl/GLStack.h"

#include "render/canvas/gl/GLGeometry.h"

#include <algorithm>
#include <cmath>

namespace orbo::render::gl {

namespace {

// Given to interior columns so their end distance stays far below any soft edge.
constexpr double farInside = -1.0e6; // "no end nearby" for the end distance

// Drops the points of a vertical run at either end but the innermost one.
void trimEnds(std::vector<Point>& chain, double xMin, double xMax) {
    // With x 0, 0, 0, 1 and xMin 0, first stops at 2, the last point of the vertical run. `last`
    // does the same from the right.
    std::size_t first = 0;
    while (first + 1 < chain.size() && chain[first + 1].x <= xMin + sameX)
        ++first;
    std::size_t last = chain.size() - 1;
    while (last > first && chain[last - 1].x >= xMax - sameX)
        --last;
    chain.erase(chain.begin() + static_cast<long>(last) + 1, chain.end());
    chain.erase(chain.begin(), chain.begin() + static_cast<long>(first));
}

bool increasing(const std::vector<Point>& chain) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const double dx = chain[i].x - chain[i - 1].x;
        // A chain must give one y per x. A step left by more than sameX fails, and so does a step
        // within sameX that moves by more than 1e-6 in y.
        if (dx < -sameX) return false;
        if (dx <= sameX && std::abs(chain[i].y - chain[i - 1].y) > 1e-6) return false;
    }
    return true;
}

// Copies of one polyline scaled towards y = axis: each other = axis + rho · (ref − axis).
struct Family {
    std::vector<double> rho; // per member, relative to member 0
    double axis = 0;
};

bool sameShape(std::span<const Point> a, std::span<const Point> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].x - b[i].x) > 1e-6) return false;
    return true;
}

// Fits the family; `axis` is taken from the member scaled most unless `knownAxis` is set.
template <typename Get>
bool fitFamily(std::size_t members, Get member, Family& out, const double* knownAxis) {
    // Member 0 is the reference. lo and hi are its highest and lowest points on screen (least and
    // greatest y).
    const std::span<const Point> ref = member(0);
    if (ref.size() < 2) return false;
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 1; i < ref.size(); ++i) {
        if (ref[i].y < ref[lo].y) lo = i;
        if (ref[i].y > ref[hi].y) hi = i;
    }
    const double span = ref[hi].y - ref[lo].y;
    if (!(span > 1e-6)) return false;
    out.rho.assign(members, 1.0);
    for (std::size_t m = 1; m < members; ++m) {
        const std::span<const Point> p = member(m);
        if (!sameShape(ref, p)) return false;
        // Members must share the reference's x coordinates, so points pair by index. rho is the
        // ratio of heights at the same two indices.
        out.rho[m] = (p[hi].y - p[lo].y) / span;
        if (!(out.rho[m] > 0)) return false;
    }
    if (knownAxis) {
        out.axis = *knownAxis;
    } else {
        std::size_t far = 0;
        for (std::size_t m = 1; m < members; ++m)
            if (std::abs(out.rho[m] - 1) > std::abs(out.rho[far] - 1)) far = m;
        if (std::abs(out.rho[far] - 1) < 1e-6) return false;
        // This solves p = axis + rho·(ref − axis) at hi. With ref y 10, member y 6 and rho 0.5,
        // axis = (6 − 5) / 0.5 = 2. The member farthest from rho 1 keeps the divisor away from
        // zero.
        out.axis = (member(far)[hi].y - out.rho[far] * ref[hi].y) / (1 - out.rho[far]);
    }
    for (std::size_t m = 1; m < members; ++m) {
        const std::span<const Point> p = member(m);
        for (std::size_t i = 0; i < p.size(); ++i)
            if (std::abs(p[i].y - (out.axis + out.rho[m] * (ref[i].y - out.axis))) > 1e-3) return false;
    }
    return true;
}

// Factors relative to the largest member, evenly spaced up to 1.
bool evenFactors(const std::vector<double>& rho, Stack& out, std::size_t& largest) {
    // Dividing by the largest rho puts the largest factor at 1. Sorted factors must then step
    // evenly up to it: rho 0.5, 1, 0.75 gives first 0.5, step 0.25 and count 3. A repeated factor
    // fails the test.
    largest = static_cast<std::size_t>(std::max_element(rho.begin(), rho.end()) - rho.begin());
    out.largest = largest;
    std::vector<double> f(rho.size());
    for (std::size_t m = 0; m < rho.size(); ++m)
        f[m] = rho[m] / rho[largest];
    std::sort(f.begin(), f.end());
    const std::size_t n = f.size();
    const double step = (f[n - 1] - f[0]) / static_cast<double>(n - 1);
    if (!(step > 1e-6)) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::abs(f[k] - (f[0] + step * static_cast<double>(k))) > 1e-6) return false;
    out.first = f[0];
    out.step = step;
    out.count = static_cast<int>(n);
    return true;
}

bool aroundAxis(const Stack& s) {
    // Screen y grows downward, so upper must lie at or above the axis and lower at or below it,
    // within 1e-3.
    return std::all_of(s.upper.begin(), s.upper.end(),
                       [&](const Point& p) { return p.y <= s.axis + 1e-3; }) &&
           std::all_of(s.lower.begin(), s.lower.end(), [&](const Point& p) { return p.y >= s.axis - 1e-3; });
}

} // namespace

bool monotoneChains(std::span<const Point> polygon, std::vector<Point>& upper, std::vector<Point>& lower) {
    const std::size_t n = polygon.size();
    if (n < 3) return false;
    std::size_t iMin = 0, iMax = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (polygon[i].x < polygon[iMin].x) iMin = i;
        if (polygon[i].x > polygon[iMax].x) iMax = i;
    }
    const double xMin = polygon[iMin].x, xMax = polygon[iMax].x;
    upper.clear();
    lower.clear();
    // Going forward from leftmost to rightmost gives one chain, and going on back to leftmost
    // gives the other. Reversing the second makes both run left to right and share the extreme
    // points.
    for (std::size_t i = iMin;; i = (i + 1) % n) {
        upper.push_back(polygon[i]);
        if (i == iMax) break;
    }
    for (std::size_t i = iMax;; i = (i + 1) % n) {
        lower.push_back(polygon[i]);
        if (i == iMin) break;
    }
    std::reverse(lower.begin(), lower.end());
    trimEnds(upper, xMin, xMax);
    trimEnds(lower, xMin, xMax);
    return increasing(upper) && increasing(lower);
}

bool findFillStack(std::span<const std::vector<Point>> polygons, Stack& out) {
    if (polygons.size() < 3) return false;
    Family family;
    if (!fitFamily(
            polygons.size(), [&](std::size_t m) { return std::span<const Point>(polygons[m]); }, family,
            nullptr))
        return false;
    std::size_t largest = 0;
    if (!evenFactors(family.rho, out, largest)) return false;
    out.axis = family.axis;
    std::vector<Point> a, b;
    // The largest member's outline gives the chains. At the middle x, the chain with the smaller y
    // is above.
    if (!monotoneChains(polygons[largest], a, b)) return false;
    std::size_t ia = 0, ib = 0;
    const double mid = (a.front().x + a.back().x) / 2;
    const bool aAbove = chainAt(a, ia, mid) <= chainAt(b, ib, mid);
    out.upper = aAbove ? std::move(a) : std::move(b);
    out.lower = aAbove ? std::move(b) : std::move(a);
    return aroundAxis(out);
}

bool findStrokeStack(std::span<const Polyline> lines, Stack& out) {
    if (lines.size() < 4 || lines.size() % 2 != 0) return false;
    for (const Polyline& l : lines)
        if (l.closed || l.points.size() < 2) return false;
    const std::size_t pairs = lines.size() / 2;
    const auto side = [&](std::size_t parity) {
        return [&, parity](std::size_t m) { return std::span<const Point>(lines[2 * m + parity].points); };
    };
    Family a, b;
    if (!fitFamily(pairs, side(0), a, nullptr)) return false;
    // The second side reuses the first side's axis and must give each pair the same scale, within
    // a relative 1e-6.
    if (!fitFamily(pairs, side(1), b, &a.axis)) return false;
    for (std::size_t m = 0; m < pairs; ++m)
        if (std::abs(a.rho[m] - b.rho[m]) > 1e-6 * a.rho[m]) return false;
    std::size_t largest = 0;
    if (!evenFactors(a.rho, out, largest)) return false;
    out.axis = a.axis;
    out.upper = lines[2 * largest].points;
    out.lower = lines[2 * largest + 1].points;
    for (std::vector<Point>* chain : {&out.upper, &out.lower}) {
        // Chains are turned to run left to right, and both must start and end at the same x.
        if (chain->front().x > chain->back().x) std::reverse(chain->begin(), chain->end());
        if (!increasing(*chain)) return false;
    }
    if (std::abs(out.upper.front().x - out.lower.front().x) > 1e-6 ||
        std::abs(out.upper.back().x - out.lower.back().x) > 1e-6)
        return false;
    std::size_t iu = 0, il = 0;
    const double mid = (out.upper.front().x + out.upper.back().x) / 2;
    if (chainAt(out.upper, iu, mid) > chainAt(out.lower, il, mid)) std::swap(out.upper, out.lower);
    return aroundAxis(out);
}

bool sameOutline(const Stack& fill, const Stack& lines, double& factor) {
    if (std::abs(fill.axis - lines.axis) > 1e-3) return false;
    if (fill.upper.size() != lines.upper.size() || fill.lower.size() != lines.lower.size()) return false;
    // The scale from a point far from the axis, then every point checked.
    std::size_t far = 0;
    // far is the fill's highest point. aroundAxis put it at or above the axis, so reference is its
    // height above the axis.
    for (std::size_t i = 0; i < fill.upper.size(); ++i)
        if (fill.upper[i].y < fill.upper[far].y) far = i;
    const double reference = fill.axis - fill.upper[far].y;
    if (!(reference > 1e-6)) return false;
    // For example, axis 100, fill y 60 and lines y 50 give heights 40 and 50, so factor 1.25.
    // Every point is then checked against that scale.
    factor = (lines.axis - lines.upper[far].y) / reference;
    const auto matches = [&](const std::vector<Point>& a, const std::vector<Point>& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i].x - b[i].x) > 1e-6 ||
                std::abs(b[i].y - (fill.axis + factor * (a[i].y - fill.axis))) > 1e-3)
                return false;
        return true;
    };
    return factor > 0 && matches(fill.upper, lines.upper) && matches(fill.lower, lines.lower);
}

void emitStack(const Stack& s, double reach, const DevicePaint& paint, const DevicePaint* linePaint,
               GLMesh& mesh) {
    const double xFirst = std::max(s.upper.front().x, s.lower.front().x);
    const double xLast = std::min(s.upper.back().x, s.lower.back().x);
    if (!(xLast > xFirst)) return;
    std::vector<double> xs;
    xs.reserve(s.upper.size() + s.lower.size() + 8);
    for (const Point& p : s.upper)
        xs.push_back(p.x);
    for (const Point& p : s.lower)
        xs.push_back(p.x);
    // A horizontal gradient's stops become breakpoints, so no column straddles a stop. Taking t as
    // t(0,0) + tx·x, stop `at` is reached at x = (at − t(0,0)) / tx.
    for (const DevicePaint* p : {&paint, linePaint})
        if (p && p->isGradient() && p->horizontal() && p->tx() != 0)
            for (const DevicePaint::Stop& st : p->stops())
                xs.push_back((st.at - p->t({0, 0})) / p->tx());
    std::sort(xs.begin(), xs.end());
    xs.erase(std::remove_if(xs.begin(), xs.end(), [&](double x) { return x < xFirst || x > xLast; }),
             xs.end());
    // After clipping to the common range, a breakpoint within sameX of the one kept before it is
    // merged into it.
    xs.erase(std::unique(xs.begin(), xs.end(), [](double a, double b) { return b - a <= sameX; }), xs.end());
    if (xs.size() < 2) return;

    // edge = (extent above, extent below, y − axis, distance beyond the nearer end); grow
    // carries the extents' slopes and edgeGrow the lines' colour (a stack is never drawn at
    // reduced size).
    std::size_t iu = 0, il = 0;
    double t0 = s.axis - chainAt(s.upper, iu, xs[0]), b0 = chainAt(s.lower, il, xs[0]) - s.axis;
    const auto column = [&](double x0, double x1, double ta, double tb, double ba, double bb, double ea,
                            double eb) {
        const double w = x1 - x0;
        const double st = (tb - ta) / w, sb = (bb - ba) / w;
        // The margin is reach measured across the sloped edge, which needs reach·√(1 + s²)
        // vertically: 2.83 for reach 2 and slope 1. It is capped at 256 so a steep step stays
        // bounded.
        const double mt = std::min(reach * std::sqrt(1 + st * st), 256.0);
        const double mb = std::min(reach * std::sqrt(1 + sb * sb), 256.0);
        const Point mid{(x0 + x1) / 2, s.axis};
        // One paint piece per column, chosen at its middle on the axis, serves all four corners.
        const int piece = paint.pieceAt(paint.t(mid));
        const int linePiece = linePaint ? linePaint->pieceAt(linePaint->t(mid)) : 0;
        std::uint32_t idx[4];
        const double px[4] = {x0, x1, x1, x0};
        const double py[4] = {s.axis - ta - mt, s.axis - tb - mt, s.axis + bb + mb, s.axis + ba + mb};
        const double above[4] = {ta, tb, tb, ta}, below[4] = {ba, bb, bb, ba}, beyond[4] = {ea, eb, eb, ea};
        for (int k = 0; k < 4; ++k) {
            GLVertex v{};
            v.x = static_cast<float>(px[k]);
            v.y = static_cast<float>(py[k]);
            const Attributes c = paint.at({px[k], py[k]}, piece);
            std::copy(c.begin(), c.end(), v.paint);
            v.edge[0] = static_cast<float>(above[k]);
            v.edge[1] = static_cast<float>(below[k]);
            v.edge[2] = static_cast<float>(py[k] - s.axis);
            v.edge[3] = static_cast<float>(beyond[k]);
            v.grow[0] = static_cast<float>(st);
            v.grow[1] = static_cast<float>(sb);
            if (linePaint) {
                const Attributes l = linePaint->at({px[k], py[k]}, linePiece);
                std::copy(l.begin(), l.end(), v.edgeGrow);
            }
            idx[k] = mesh.add(v);
        }
        mesh.quad(idx[0], idx[1], idx[2], idx[3]);
    };
    // The round (or soft) ends beyond the first and last column.
    column(xFirst - reach, xFirst, t0, t0, b0, b0, reach, 0);
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
        const double x0 = xs[k], x1 = xs[k + 1];
        const double t1 = s.axis - chainAt(s.upper, iu, x1), b1 = chainAt(s.lower, il, x1) - s.axis;
        // Distance beyond the nearer end: negative inside, for the ends' soft edge.
        const double e0 = std::max(xFirst - x0, x0 - xLast), e1 = std::max(xFirst - x1, x1 - xLast);
        // Only columns touching an end carry the true end distance. max(xFirst − x, x − xLast)
        // bends at the middle of the range, so across a column spanning it a linear blend would
        // not match.
        const bool nearEnd = k == 0 || k + 2 == xs.size();
        column(x0, x1, t0, t1, b0, b1, nearEnd ? e0 : farInside, nearEnd ? e1 : farInside);
        t0 = t1;
        b0 = b1;
    }
    column(xLast, xLast + reach, t0, t0, b0, b0, 0, reach);
}

double chainAt(const std::vector<Point>& chain, std::size_t& index, double x) {
    // The cursor never moves back and stops at the second-to-last point, so [index, index + 1] is
    // a segment. x outside the chain clamps to the end values, and a vertical step returns b's y.
    while (index + 2 < chain.size() && chain[index + 1].x < x)
        ++index;
    const Point& a = chain[index];
    const Point& b = chain[std::min(index + 1, chain.size() - 1)];
    const double dx = b.x - a.x;
    if (dx <= 0) return b.y;
    return a.y + (b.y - a.y) * std::clamp((x - a.x) / dx, 0.0, 1.0);
}

} // namespace orbo::render::gl
