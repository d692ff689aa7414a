// Batches: many fills or strokes of one kind handed to a canvas in one call, so that a canvas
// that draws on the GPU can send them as one mesh. A batch means exactly the operations it
// replays (replayPatches, replayLines): the recording and raster canvases draw it that way,
// operation by operation, and any other canvas must draw the same picture.
//
//     PatchMesh mesh{points, columns, patches, 0.8, true};
//     canvas.fillPatches(mesh);   // = for each patch: fill its outline, stroke it at 0.8
#pragma once

#include "render/canvas/Paint.h"

#include <cstdint>
#include <span>

namespace orbo::render {

class Canvas;

// Patches of a surface over a grid of points: `points` holds rows of `columns` points each.
// A patch lies between two rows over a range of columns; its outline runs along row `rowA`
// from column `first` to `last`, then back along row `rowB` from `last` to `first`, closed.
// Patches are filled (non-zero winding) and then outlined in their colour, one after the
// other in the order given.
struct PatchMesh {
    struct Patch {
        std::uint32_t rowA = 0, rowB = 0;
        std::uint32_t first = 0, last = 0; // columns, first < last
        Color color;
    };
    std::span<const Point> points;
    std::size_t columns = 0;
    std::span<const Patch> patches;
    double outlineWidth = 0; // the outline's stroke width (butt caps, miter joins); 0: none
    // The patches close around a volume seen from outside, and a patch faces the viewer where
    // its outline runs clockwise on the canvas. Where every patch is opaque, those facing
    // away are hidden behind the others, and a canvas may leave them out.
    bool closedSurface = false;
};

// Polylines, each stroked in its own colour and width with one cap and join, in order.
struct LineBatch {
    struct Line {
        std::uint32_t first = 0, count = 0; // a run of `points`
        Color color;
        double width = 1;
    };
    std::span<const Point> points;
    std::span<const Line> lines;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
};

// The operations a batch stands for, drawn one by one on the canvas.
void replayPatches(Canvas& canvas, const PatchMesh& mesh);
void replayLines(Canvas& canvas, const LineBatch& batch);

} // namespace orbo::render
