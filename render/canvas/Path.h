// A vector path: sub-paths of lines, ellipses and transformed copies of other paths.
#pragma once

#include "render/canvas/Paint.h"

#include <cstdint>
#include <span>
#include <vector>

namespace orbo::render {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scaling(double x, double y) { return {x, 0, 0, y, 0, 0}; }
    static Affine rotation(double radians);
    // this transform applied after `first`
    Affine after(const Affine& first) const;
    Point map(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    friend bool operator==(const Affine&, const Affine&) = default;
};

class Path {
public:
    enum class Kind : std::uint8_t { Move, Line, Close, Ellipse, SubPath };
    struct Element {
        Kind kind;
        Point point;             // Move, Line
        std::uint32_t index = 0; // Ellipse: into ellipses(); SubPath: into subPaths()
    };
    struct Transformed;

    void moveTo(Point p) { elements_.push_back({Kind::Move, p}); }
    void lineTo(Point p) { elements_.push_back({Kind::Line, p}); }
    void close() { elements_.push_back({Kind::Close, {}}); }
    void addEllipse(Rect inRect);
    void addPath(const Path& path, const Affine& transform = {});
    void reserve(std::size_t count) { elements_.reserve(count); }

    // An open polyline through the points; no points give an empty path.
    static Path polyline(std::span<const Point> points);

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    const std::vector<Rect>& ellipses() const { return ellipses_; }
    const std::vector<Transformed>& subPaths() const { return subPaths_; }

    // Every point of the path's lines in order, sub-paths transformed; ellipses add
    // their four extreme points. For checks and bounds, not for drawing.
    std::vector<Point> flattenedPoints() const;

    friend bool operator==(const Path&, const Path&);

private:
    std::vector<Element> elements_;
    std::vector<Rect> ellipses_;
    std::vector<Transformed> subPaths_;
};

struct Path::Transformed {
    Path path;
    Affine transform;
};

inline bool operator==(const Path::Element& l, const Path::Element& r) {
    return l.kind == r.kind && l.point == r.point && l.index == r.index;
}
inline bool operator==(const Path::Transformed& l, const Path::Transformed& r) {
    return l.path == r.path && l.transform == r.transform;
}
inline bool operator==(const Path& l, const Path& r) {
    return l.elements_ == r.elements_ && l.ellipses_ == r.ellipses_ && l.subPaths_ == r.subPaths_;
}

} // namespace orbo::render
