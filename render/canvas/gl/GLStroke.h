// Stroke geometry: a quad per segment whose edges carry the distance to the line's sides,
// shared corners where a join turns gently, and fans, miter wedges or Qt's clipped miters
// where it turns sharply; butt ends cut square. Round ends and joins are one polygon around
// the arc whose fragments measure the distance to its centre, or, where the canvas is
// stretched unevenly (the circle becomes an ellipse), fans of tangent edges. The stroke is
// built in the space the path was drawn in and mapped to device pixels afterwards, so a
// stretched canvas stretches the line's width as the raster canvas does.
#pragma once

#include "render/canvas/gl/GLMesh.h"
#include "render/canvas/gl/GLPaint.h"

#include <span>
#include <vector>

namespace orbo::render::gl {

// The map from the stroke's space to device pixels, with the pixel sizes it implies.
class StrokeSpace {
public:
    // False when the map is singular (nothing can be drawn).
    bool set(const Affine& toDevice);
    Point device(Point q) const { return identity_ ? q : toDevice_.map(q); }
    Point deviceVector(Point v) const {
        if (identity_) return v;
        return {toDevice_.a * v.x + toDevice_.c * v.y, toDevice_.b * v.x + toDevice_.d * v.y};
    }
    // Strokes of device polylines (the usual case) skip the maps.
    bool identity() const { return identity_; }
    // Device pixels per stroke unit when the map keeps circles round; 0 when it does not.
    double roundScale() const { return roundScale_; }
    // Stroke-space length of one device pixel measured across a line with unit normal n.
    double pixelAcross(Point n) const;
    // The device-space edge whose inside distance in stroke space is k − n·q.
    Edges::Line edge(Point n, double k) const;

private:
    Affine toDevice_;
    Affine toStroke_;
    bool identity_ = true;
    double roundScale_ = 1;
};

class Stroker {
public:
    // Emits the stroke of one polyline (stroke-space points, repeated points allowed).
    // Returns true when its primitives overlap, so blending them one by one would add
    // colour twice where the raster canvas adds it once.
    bool add(std::span<const Point> points, bool closed, const StrokeStyle& style, const StrokeSpace& space,
             const DevicePaint& paint, GLMesh& mesh);

private:
    struct Corner {
        Point left, right;         // stroke-space positions (+n side, −n side)
        Point growLeft, growRight; // per device pixel of extra margin
    };
    void splitAtStops(std::span<const Point> points, bool closed, const StrokeSpace& space,
                      const DevicePaint& paint);
    struct Join {
        enum class Kind { End, Shared, Outer, Overlap };
        Kind kind = Kind::End;
        Corner shared;          // Shared: both sides
        Point inner, innerGrow; // Outer: the shared inner corner
        double outerSide = 1;   // Outer: +1 when the wedge lies on the +n side
    };
    Corner perpendicular(Point at, Point n, const StrokeSpace& space) const;
    void planJoin(std::size_t vertex);
    Corner cornerAt(std::size_t vertex, std::size_t segment) const;
    Edges segmentEdges(std::size_t segment) const;
    void segmentQuad(std::size_t i, const Corner& start, const Corner& end, bool capStart, bool capEnd);
    void roundDot(Point centre, int piece);
    void roundCap(Point end, Point outward, int piece);
    void roundWedge(Point centre, Point fromDir, double sweep, int piece);
    void roundFan(Point centre, Point fromDir, double sweep, int piece);
    void emitJoin(std::size_t vertex);
    int pieceAt(Point q) const;
    std::uint32_t put(Point q, Point grow, const Edges& edges, int piece);

    // Per call.
    std::vector<Point> pts_;
    std::vector<Point> dir_, normal_;
    std::vector<double> length_;
    std::vector<Join> joins_;
    bool closed_ = false;
    double r_ = 0;
    StrokeStyle style_;
    const StrokeSpace* space_ = nullptr;
    const DevicePaint* paint_ = nullptr;
    bool solid_ = false; // the paint is one colour: every vertex carries solidAttributes_
    Attributes solidAttributes_{};
    GLMesh* mesh_ = nullptr;
    bool overlaps_ = false;
};

} // namespace orbo::render::gl
