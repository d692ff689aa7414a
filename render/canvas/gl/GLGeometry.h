// Small plane geometry shared by the fills: lengths, turns, edge normals, and the thinning of
// a polygon of two paired chains.
#pragma once

#include "render/canvas/Paint.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace orbo::render::gl {

// Two x positions closer than this are one column of a fill.
inline constexpr double sameX = 1e-9;

// sqrt(x² + y²) without hypot's care for overflow, which the pictures never come near.
inline double norm(double x, double y) {
    return std::sqrt(x * x + y * y);
}

inline double crossOf(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Unit normal of a → b pointing to the side where `inside` lies; none when a = b.
inline bool inwardNormal(Point a, Point b, Point inside, Point& n) {
    const double dx = b.x - a.x, dy = b.y - a.y, length = norm(dx, dy);
    if (!(length > 1e-9)) return false;
    n = {-dy / length, dx / length};
    if (n.x * (inside.x - a.x) + n.y * (inside.y - a.y) < 0) n = {-n.x, -n.y};
    return true;
}

// How a corner moves per pixel to lie a pixel outside its edges (inward normals n0, n1;
// n1 absent when the other edge is inside the polygon), kept within four pixels.
inline Point outward(Point n0, const Point* n1) {
    Point g{-n0.x, -n0.y};
    if (n1) {
        const double det = n0.x * n1->y - n0.y * n1->x;
        if (std::abs(det) > 1e-6)
            g = {(-n1->y + n0.y) / det, (-n0.x + n1->x) / det}; // n0·g = −1, n1·g = −1
        else
            g = {-(n0.x + n1->x) / 2, -(n0.y + n1->y) / 2};
    }
    const double reach = norm(g.x, g.y);
    if (reach > 4) g = {g.x * 4 / reach, g.y * 4 / reach};
    return g;
}

// How a quad turns: 1 clockwise on screen (y downwards), -1 anticlockwise, 0 when it is not
// convex, 2 when it has no area. Straight corners count for neither way.
inline int convexTurn(const Point (&c)[4]) {
    int sign = 0;
    for (int k = 0; k < 4; ++k) {
        const double turn = crossOf(c[k], c[(k + 1) % 4], c[(k + 2) % 4]);
        if (std::abs(turn) < 1e-9) continue;
        const int s = turn > 0 ? 1 : -1;
        if (sign && s != sign) return 0;
        sign = s;
    }
    return sign ? sign : 2;
}

// A polygon of two paired chains (point i pairs with point 2n−1−i) as its two chains, with a
// pair kept only where one of its chains bends by more than the tolerance.
void thinLadder(std::span<const Point> polygon, double tolerance, std::vector<Point>& upper,
                std::vector<Point>& lower);

} // namespace orbo::render::gl
