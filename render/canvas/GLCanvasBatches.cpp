// Batches on the OpenGL canvas. The patches of a surface become one run of quads with their
// outlines riding on them (GLPatches.h); where they are the opaque faces of a closed surface,
// those facing away are hidden and left out, which halves what is shaded. Lines are stroked
// straight from their points, without a path each.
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
    for (const LineBatch::Line& line : batch.lines) {
        if (line.count == 0 || line.first + std::size_t{line.count} > batch.points.size() ||
            !(line.width > 0))
            continue;
        batchPaint_.setSolid(line.color, state_.canvas.opacity);
        if (batchPaint_.invisible()) continue;
        lines.clear();
        gl::Polyline& polyline = lines.add();
        for (const Point& p : batch.points.subspan(line.first, line.count))
            polyline.points.push_back(m.map(p));
        gl::simplify(polyline.points, simplifyTolerance);
        emitStroke(lines.items(), StrokeStyle{line.width * scale, batch.cap, batch.join, 10}, batchPaint_);
    }
}

} // namespace orbo::render
