/*
 * Draws batches one operation at a time for canvases without a batched path. Each patch becomes a
 * closed outline along two grid rows, filled and optionally stroked in its colour; each line
 * becomes one polyline stroke. Entries whose indices fall outside the grid or the point array are
 * skipped.
 */
#include "render/canvas/Batch.h"

#include "render/canvas/Canvas.h"

namespace orbo::render {

void replayPatches(Canvas& canvas, const PatchMesh& mesh) {
    const std::size_t columns = mesh.columns;
    if (columns == 0) return;
    // Integer division drops a trailing partial row: 10 points in 4 columns make 2 rows.
    const std::size_t rows = mesh.points.size() / columns;
    const auto at = [&](std::uint32_t row, std::uint32_t column) {
        return mesh.points[static_cast<std::size_t>(row) * columns + column];
    };
    for (const PatchMesh::Patch& patch : mesh.patches) {
        // Skips patches with an empty column range or rows and columns outside the grid.
        if (patch.last <= patch.first || patch.last >= columns || patch.rowA >= rows || patch.rowB >= rows)
            continue;
        Path outline;
        outline.reserve(2 * (patch.last - patch.first + 1) + 1);
        outline.moveTo(at(patch.rowA, patch.first));
        for (std::uint32_t j = patch.first + 1; j <= patch.last; ++j)
            outline.lineTo(at(patch.rowA, j));
        // Walks from last down to first; the form j-- > first avoids wrapping below zero when
        // first is 0. With first 2 and last 4 it visits 4, 3, 2.
        for (std::uint32_t j = patch.last + 1; j-- > patch.first;)
            outline.lineTo(at(patch.rowB, j));
        outline.close();
        canvas.fill(outline, patch.color, FillRule::NonZero);
        if (mesh.outlineWidth > 0) canvas.stroke(outline, patch.color, mesh.outlineWidth);
    }
}

void replayLines(Canvas& canvas, const LineBatch& batch) {
    for (const LineBatch::Line& line : batch.lines) {
        // The sum is taken in size_t, so first + count cannot wrap in 32 bits before the bounds
        // check.
        if (line.count == 0 || line.first + std::size_t{line.count} > batch.points.size()) continue;
        canvas.stroke(Path::polyline(batch.points.subspan(line.first, line.count)), line.color,
                      StrokeStyle{line.width, batch.cap, batch.join, 10});
    }
}

} // namespace orbo::render
