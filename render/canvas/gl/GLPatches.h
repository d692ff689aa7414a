// The patches of a surface (the tube's), each a polygon of two paired chains filled with the
// non-zero rule and outlined in its colour, all in one run of convex pieces. Each cell of the
// ladder (between two rungs) is one piece, or two triangles where it is not convex: a cell
// whose chains cross (a bowtie, where the surface turns over at its silhouette) splits at the
// crossing into two triangles turning opposite ways; a concave cell splits along its reflex
// diagonal. A patch whose pieces all turn one way is their union. Where a patch folds over,
// pieces that turn opposite ways cancel where they overlap (the winding there is zero): each
// piece then carries the edges of the pieces it overlaps, and the fragment counts the winding
// (surface.frag). A face of a closed surface that turns away from the viewer may be left out.
#pragma once

#include "render/canvas/gl/GLLineLevels.h"
#include "render/canvas/gl/GLMesh.h"
#include "render/canvas/gl/GLPaint.h"
#include "render/canvas/gl/GLPolyline.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace orbo::render::gl {

// How many other pieces of its patch a piece may overlap (surface.vert and .frag hold as many).
inline constexpr int maxPieceOverlaps = 6;

struct SurfaceVertex {
    float x, y;                      // device pixels
    float paint[4];                  // premultiplied colour
    float edge[4];                   // 0.5 + distance inside: chain A, chain B, first rung, last rung
    float over[maxPieceOverlaps][4]; // the same for each piece this one overlaps (all its edges)
    float overlapInfo[8];            // per overlapped piece: +1 same turn, -1 opposite, doubled
                                     // when that piece comes first (it paints the pixels both
                                     // cover); [7]: how many
};
static_assert(sizeof(SurfaceVertex) == 42 * sizeof(float));

class SurfaceMesh {
public:
    void clear() {
        vertices_.clear();
        indices_.clear();
    }
    std::uint32_t add(const SurfaceVertex& v) {
        vertices_.push_back(v);
        return static_cast<std::uint32_t>(vertices_.size() - 1);
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        indices_.insert(indices_.end(), {a, b, c});
    }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        indices_.insert(indices_.end(), {a, b, c, a, c, d});
    }
    std::size_t indexCount() const { return indices_.size(); }
    // Replaces the indices from `from` on with as many others (the same quads reordered).
    void reorderFrom(std::size_t from, std::span<const std::uint32_t> indices) {
        std::copy(indices.begin(), indices.end(), indices_.begin() + static_cast<std::ptrdiff_t>(from));
    }
    const std::vector<SurfaceVertex>& vertices() const { return vertices_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }

private:
    std::vector<SurfaceVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

class PatchFill {
public:
    // Which faces of a closed surface the viewer sees: those turning clockwise on screen
    // (`Front`), or anticlockwise (`FrontMirrored`: the canvas is mirrored); `None`: all drawn.
    enum class Cull { None, Front, FrontMirrored };
    enum class Result { Drawn, Hidden, Unsupported };

    // `polygon`: point i pairs with point 2n−1−i (device pixels). `outline`: the half width of
    // the line along the outline. Unsupported (nothing emitted): a cell whose rungs cross, or
    // a piece that overlaps more than maxPieceOverlaps others; the stencil fills those.
    Result fill(std::span<const Point> polygon, const Attributes& color, double outline, Cull cull,
                SurfaceMesh& mesh);
    // Whether a piece of the patch last drawn overlaps another: only then does a fragment need
    // the other pieces' edges (the lighter surface program leaves them out).
    bool overlapped() const { return overlapped_; }

private:
    // Edge slots of a cell: chain A (A_i → A_i+1), chain B, first rung (at i), last rung.
    static constexpr int chainA = 0, chainB = 1, firstRung = 2, lastRung = 3;
    // A cell's edges where they meet its neighbours: the chains' lines at rung i (`in`) and at
    // rung i + 1 (`out`), which differ only where the chains cross inside the cell.
    struct CellLines {
        Edges::Line aIn, aOut, bIn, bOut, first, last;
    };
    struct Piece {
        Point corner[4]; // a triangle repeats its last corner
        int corners = 4;
        std::uint32_t moved[4]; // per corner: its place in moved_ (where it goes for the soft edges)
        int turn = 0;           // 1 clockwise on screen, -1 anticlockwise, 2 no area
        Edges::Line line[4];    // every edge of the piece, inside > 0; open where it has fewer
        bool outer[4] = {};     // the slots that are the patch's outline (soft, outlined)
        double x0, y0, x1, y1;
        std::array<std::uint8_t, maxPieceOverlaps> overlaps{};
        int overlapCount = 0;
    };
    bool build(std::span<const Point> polygon);
    bool addCell(std::size_t i, const Point (&c)[4], bool firstCell, bool lastCell);
    Piece& addPiece(std::initializer_list<Point> corners, std::initializer_list<std::uint32_t> moved,
                    int turn, bool firstCell, bool lastCell);
    void moveCorners(double reach);
    bool findOverlaps();
    void emitPiece(std::size_t i, const Attributes& color, SurfaceMesh& mesh) const;

    std::vector<Point> upper_, lower_;
    std::vector<Piece> pieces_;
    std::vector<CellLines> cells_;
    // Where chains cross: the point and the chains' lines there, once per triangle that has it
    // as a corner (their soft edges lie on opposite sides).
    struct Crossing {
        Point at;
        Edges::Line a, b;
    };
    std::vector<Crossing> crossings_;
    std::vector<Point> moved_; // A_i at 2i, B_i at 2i + 1, then the crossings
    bool overlapped_ = false;
};

// A surface's patches between placing and drawing: each in a level (GLLineLevels.h), drawn
// by the quads (a range of the surface mesh) or, where they twist, by the stencil. Kept
// between frames so its buffers are reused.
struct PatchBatch {
    struct Item {
        int level = 0;
        std::uint32_t order = 0; // in the mesh
        bool stencil = false;
        bool overlaps = false;              // quads: some overlap (the full surface program)
        std::uint32_t first = 0, count = 0; // quads: indices in the surface mesh
        std::uint32_t polygon = 0;          // stencil: in `twisted`
        Color color;                        // stencil
    };
    std::vector<Item> items;
    std::vector<LineLevels::Box> reach; // of the patch being placed: one box per quad
    PolylineSet twisted;
    std::vector<Point> upper, lower;    // a twisted patch's chains while it is thinned
    std::vector<std::uint32_t> indices; // the quads' indices in level order
};

} // namespace orbo::render::gl
