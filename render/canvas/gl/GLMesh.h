// The geometry the OpenGL canvas sends each frame: vertices with their paint and edge
// distances, triangle indices, and the coarse tiles a group of primitives touched.
#pragma once

#include "render/canvas/Paint.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orbo::render::gl {

// An edge value that never limits coverage.
inline constexpr float openEdge = 1.0e6f;
// The fourth edge value of a round piece (a line's round end or join): its first two edge
// values then hold 0.5 + the offset from the circle's centre, the third 0.5 + the radius,
// and the fragment measures the distance to the centre (paint.frag tests for > 2e6).
inline constexpr float roundEdge = 4.0e6f;

// How far (in pixels of the target) primitives reach beyond their edges: coverage falls to
// zero half a pixel out, and only pixel centres within that need a fragment.
inline constexpr double fringe = 0.5 + 1.0 / 64;

struct GLVertex {
    float x, y;        // device pixels
    float paint[4];    // premultiplied colour, or (u, v, opacity, 0) into the gradient table
    float edge[4];     // 0.5 + signed distance in pixels to the primitive's edges (inside > 0)
    float grow[2];     // how the vertex moves per pixel of extra margin
    float edgeGrow[4]; // how the edge values change per pixel of extra margin
};
static_assert(sizeof(GLVertex) == 16 * sizeof(float));

// Up to four straight edges of one primitive as functions of the device position:
// value(p) = 0.5 + a·x + b·y + c, the distance inside the edge in pixels.
struct Edges {
    struct Line {
        double a = 0, b = 0, c = 0;
        bool open = true;
    };
    std::array<Line, 4> lines;

    // The edge through `point` whose inside lies along the unit normal (nx, ny).
    static Line through(Point point, double nx, double ny) {
        return {nx, ny, -(nx * point.x + ny * point.y), false};
    }
    // A disc of `radius` device pixels around the device point `centre`.
    static Edges round(Point centre, double radius) {
        Edges e;
        e.lines[0] = {1, 0, -centre.x, false};
        e.lines[1] = {0, 1, -centre.y, false};
        e.lines[2] = {0, 0, radius, false};
        e.lines[3] = {0, 0, roundEdge - 0.5, false};
        return e;
    }
    void fill(GLVertex& v, Point grow) const {
        for (int i = 0; i < 4; ++i) {
            const Line& l = lines[static_cast<std::size_t>(i)];
            v.edge[i] = l.open ? openEdge : static_cast<float>(0.5 + l.a * v.x + l.b * v.y + l.c);
            v.edgeGrow[i] = l.open ? 0.0f : static_cast<float>(l.a * grow.x + l.b * grow.y);
        }
        v.grow[0] = static_cast<float>(grow.x);
        v.grow[1] = static_cast<float>(grow.y);
    }
};

class GLMesh {
public:
    void clear();
    std::size_t vertexCount() const { return vertices_.size(); }
    std::size_t indexCount() const { return indices_.size(); }
    const std::vector<GLVertex>& vertices() const { return vertices_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }

    // Appends a vertex at `p` with the paint and the edges, growing along `grow`. Written in
    // place: a busy frame appends some 100,000 of them.
    std::uint32_t vertex(Point p, const std::array<float, 4>& paint, const Edges& edges, Point grow) {
        reserveOnce();
        GLVertex& v = vertices_.emplace_back();
        v.x = static_cast<float>(p.x);
        v.y = static_cast<float>(p.y);
        for (std::size_t i = 0; i < 4; ++i)
            v.paint[i] = paint[i];
        edges.fill(v, grow);
        return static_cast<std::uint32_t>(vertices_.size() - 1);
    }
    // Appends a vertex as it is.
    std::uint32_t add(const GLVertex& v) {
        reserveOnce();
        vertices_.push_back(v);
        return static_cast<std::uint32_t>(vertices_.size() - 1);
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Two triangles a-b-c and a-c-d.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

    // Tiles of `tileSize` device pixels touched by what is appended while tracking: a
    // stack, so a filter inside a layer tracks its own area; a frame popped is also marked
    // in the one below.
    static constexpr int tileSize = 16;
    struct TileFrame {
        std::vector<std::uint8_t> tiles;
        int columns = 0, rows = 0;
        double x0 = 0, y0 = 0, x1 = -1, y1 = -1; // bounds of what was appended
        bool empty() const { return x1 < x0; }
    };
    void pushTracking(int width, int height);
    TileFrame popTracking();
    // Gives a popped frame's buffer back for the next push.
    void recycle(TileFrame&& frame) { spare_.push_back(std::move(frame)); }
    bool tracking() const { return !frames_.empty(); }
    // Marks the tiles under a device rectangle in the frame on top.
    void markTiles(double x0, double y0, double x1, double y1);

private:
    // Room for a busy full-screen frame (the 3D tube: about 80,000 vertices and 120,000
    // indices), taken once: growing by doubling copied megabytes and touched fresh pages in
    // the first frames. Pages not written stay out of resident memory.
    static constexpr std::size_t reservedVertices = 1 << 17; // 8 MiB of address space
    void reserveOnce() {
        if (vertices_.capacity() == 0) {
            vertices_.reserve(reservedVertices);
            indices_.reserve(reservedVertices * 3 / 2);
        }
    }

    std::vector<GLVertex> vertices_;
    std::vector<std::uint32_t> indices_;
    std::vector<TileFrame> frames_;
    std::vector<TileFrame> spare_; // popped frames' buffers, reused
};

} // namespace orbo::render::gl
