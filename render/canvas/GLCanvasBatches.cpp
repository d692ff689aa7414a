// Batches on the OpenGL canvas. The patches of a surface become one run of quads with their
// outlines riding on them (GLPatches.h); where they are the opaque faces of a closed surface,
// those facing away are hidden and left out, which halves what is shaded. Lines are stroked
// straight from their points, without a path each, in levels of lines that share no pixel
// (GLLineLevels.h): one draw per level rather than one or two per line.
#include "render/canvas/GLCanvas.h"

#include <algorithm>
#include <cmath>

namespace orbo::render {

namespace {

bool everyPatchOpaque(const PatchMesh& mesh) {
    return std::all_of(mesh.patches.begin(), mesh.patches.end(),
                       [](const PatchMesh::Patch& p) { return p.color.a >= 1; });
}

} // namespace

void GLCanvas::fillPatches(const PatchMesh& mesh) {
    if (finished_ || mesh.patches.empty() || mesh.columns == 0) return;
    const Affine& m = state_.canvas.transform;
    double scale = 1;
    const double halfWidth = std::max(mesh.outlineWidth, 0.0) / 2;
    // The surface's own mesh goes straight to the target: under a filter or in a layer, or
    // on a canvas that does not scale evenly, the patches are drawn operation by operation.
    if (!gl::similarity(m, scale) || !state_.canvas.filters.empty() || !layers_.empty()) {
        replayPatches(*this, mesh);
        return;
    }
    prepareDraw();
    const double opacity = state_.canvas.opacity;
    const BlendMode blend = state_.canvas.blend;
    using Cull = gl::PatchFill::Cull;
    Cull cull = Cull::None;
    if (mesh.closedSurface && opacity >= 1 && blend == BlendMode::Normal && everyPatchOpaque(mesh))
        cull = m.a * m.d - m.b * m.c > 0 ? Cull::Front : Cull::FrontMirrored;
    const std::size_t rows = mesh.points.size() / mesh.columns;
    const auto at = [&](std::uint32_t row, std::uint32_t column) {
        return m.map(mesh.points[static_cast<std::size_t>(row) * mesh.columns + column]);
    };
    gl::SurfaceMesh& surface = backend_.surface();
    for (const PatchMesh::Patch& patch : mesh.patches) {
        if (patch.last <= patch.first || patch.last >= mesh.columns || patch.rowA >= rows ||
            patch.rowB >= rows)
            continue;
        batchPaint_.setSolid(patch.color, opacity);
        if (batchPaint_.invisible()) continue;
        batchPolygon_.clear();
        for (std::uint32_t j = patch.first; j <= patch.last; ++j)
            batchPolygon_.push_back(at(patch.rowA, j));
        for (std::uint32_t j = patch.last + 1; j-- > patch.first;)
            batchPolygon_.push_back(at(patch.rowB, j));
        const auto first = static_cast<std::uint32_t>(surface.indexCount());
        const auto result = patchFill_.fill(batchPolygon_, batchPaint_.at(batchPolygon_[0]),
                                            halfWidth * scale, cull, surface);
        if (result == gl::PatchFill::Result::Drawn) {
            gl::DrawCommand d = drawFor(blend, first);
            d.surface = true;
            d.overlaps = patchFill_.overlapped();
            d.outline = static_cast<float>(halfWidth * scale);
            d.count = static_cast<std::uint32_t>(surface.indexCount()) - first;
            addDraw(d);
        } else if (result == gl::PatchFill::Result::Unsupported) {
            // A patch whose quads twist: the stencil fills it exactly.
            const PatchMesh::Patch* one = &patch;
            replayPatches(*this, PatchMesh{mesh.points, mesh.columns, {one, 1}, mesh.outlineWidth, false});
        }
    }
}

void GLCanvas::strokeLines(const LineBatch& batch) {
    if (finished_ || batch.lines.empty()) return;
    const Affine& m = state_.canvas.transform;
    double scale = 1;
    if (!gl::similarity(m, scale)) {
        replayLines(*this, batch);
        return;
    }
    prepareDraw();
    strokeSpace_.set(Affine{});
    gl::PolylineSet& lines = backend_.polylines();
    lines.clear();
    gl::LineLevels& levels = backend_.lineLevels();
    levels.begin(pixelSize_.width(), pixelSize_.height());
    std::vector<gl::LineLevels::Placed>& placed = levels.placed();
    placed.clear();
    // Under a filter the lines are drawn into reduced copies whose primitives reach further:
    // there each line keeps a level of its own, one draw after the other.
    const bool levelled = state_.canvas.filters.empty();
    // A miter reaches out to its limit times the half width; caps and round joins to that.
    const double reachPerHalfWidth = batch.join == LineJoin::Miter ? 10 : 1;
    for (std::size_t i = 0; i < batch.lines.size(); ++i) {
        const LineBatch::Line& line = batch.lines[i];
        if (line.count == 0 || line.first + std::size_t{line.count} > batch.points.size() ||
            !(line.width > 0))
            continue;
        batchPaint_.setSolid(line.color, state_.canvas.opacity);
        if (batchPaint_.invisible()) continue;
        gl::Polyline& polyline = lines.add();
        gl::LineLevels::Box box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const Point& p : batch.points.subspan(line.first, line.count)) {
            const Point d = m.map(p);
            polyline.points.push_back(d);
            box = {std::min(box.x0, d.x), std::min(box.y0, d.y), std::max(box.x1, d.x),
                   std::max(box.y1, d.y)};
        }
        gl::simplify(polyline.points, simplifyTolerance);
        const double reach = line.width * scale / 2 * reachPerHalfWidth + gl::fringe + 1;
        box = {box.x0 - reach, box.y0 - reach, box.x1 + reach, box.y1 + reach};
        const int level = levelled ? levels.place(box) : static_cast<int>(placed.size());
        placed.push_back(
            {level, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(lines.size() - 1)});
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        return a.level < b.level || (a.level == b.level && a.line < b.line);
    });
    const std::span<const gl::LineLevels::Placed> all(placed);
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = start + 1;
        while (end < all.size() && all[end].level == all[start].level)
            ++end;
        strokeLevel(batch, all.subspan(start, end - start), scale);
        start = end;
    }
}

void GLCanvas::strokeLevel(const LineBatch& batch, std::span<const gl::LineLevels::Placed> level,
                           double scale) {
    // The lines of a level share no pixel: one draw holds them all, stamped only when a line
    // overlaps itself.
    const std::uint32_t first = indexMark();
    bool overlaps = false;
    for (const gl::LineLevels::Placed& p : level) {
        const LineBatch::Line& line = batch.lines[p.line];
        batchPaint_.setSolid(line.color, state_.canvas.opacity);
        const gl::Polyline& polyline = backend_.polylines().items()[p.polyline];
        overlaps |=
            stroker_.add(polyline.points, false, StrokeStyle{line.width * scale, batch.cap, batch.join, 10},
                         strokeSpace_, batchPaint_, backend_.mesh());
    }
    finishStroke(first, overlaps);
}

} // namespace orbo::render
