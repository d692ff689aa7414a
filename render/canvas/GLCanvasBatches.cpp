// Batches on the OpenGL canvas. The patches of a surface become one run of quads with their
// outlines riding on them (GLPatches.h); where they are the opaque faces of a closed surface,
// those facing away are hidden and left out, which halves what is shaded. Patches that twist
// are filled with the stencil, a few passes for all those of a level (GLLineLevels.h) that
// share no pixel, while every patch still lands over the earlier ones it meets. Lines are
// stroked straight from their points, without a path each, in levels of lines that share no
// pixel: one draw per level rather than one or two per line.
#include "render/canvas/GLCanvas.h"
#include "render/canvas/gl/GLGeometry.h"

#include <algorithm>
#include <cmath>

namespace orbo::render {

namespace {

// Patches are placed in levels through tiles this size (device pixels): their quads are
// thin, and smaller tiles see fewer meetings where there are none.
constexpr int patchTile = 16;

// The reach of each quad of a polygon of two paired chains (point i with 2n−1−i), grown by
// `by`: together they hold every pixel the patch's fill and outline touch.
void patchReach(std::span<const Point> polygon, double by, std::vector<gl::LineLevels::Box>& boxes) {
    boxes.clear();
    const std::size_t n = polygon.size() / 2;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        gl::LineLevels::Box b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const Point& p : {polygon[i], polygon[i + 1], polygon[2 * n - 2 - i], polygon[2 * n - 1 - i]})
            b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
        boxes.push_back({b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by});
    }
}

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
    gl::PatchBatch& batch = backend_.patchBatch();
    batch.items.clear();
    batch.twisted.clear();
    gl::LineLevels& levels = backend_.lineLevels();
    levels.begin(pixelSize_.width(), pixelSize_.height(), patchTile);
    // How far a patch's pixels reach beyond its quads: the outline's miters (limit 10), the
    // corners moved out for the soft edges (at most four times their reach), the soft edge.
    const double reach = halfWidth * scale * 10 + 4 * gl::fringe + 1;
    const auto base = static_cast<std::uint32_t>(surface.indexCount());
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
        patchReach(batchPolygon_, reach, batch.reach);
        const auto first = static_cast<std::uint32_t>(surface.indexCount());
        const auto result = patchFill_.fill(batchPolygon_, batchPaint_.at(batchPolygon_[0]),
                                            halfWidth * scale, cull, surface);
        gl::PatchBatch::Item item;
        if (result == gl::PatchFill::Result::Drawn) {
            item.level = levels.place(batch.reach, gl::LineLevels::Order::InRun);
            item.overlaps = patchFill_.overlapped();
            item.first = first;
            item.count = static_cast<std::uint32_t>(surface.indexCount()) - first;
        } else if (result == gl::PatchFill::Result::Unsupported) {
            // A patch whose quads twist: the stencil fills it exactly, with the other twisted
            // patches of its level.
            item.level = levels.place(batch.reach, gl::LineLevels::Order::Above);
            item.stencil = true;
            item.polygon = static_cast<std::uint32_t>(batch.twisted.size());
            item.color = patch.color;
            // Thinned in pairs, the points stay paired and the stencil's triangles stay within
            // the quads placed.
            gl::thinLadder(batchPolygon_, simplifyTolerance, batch.upper, batch.lower);
            gl::Polyline& polygon = batch.twisted.add();
            polygon.points.assign(batch.upper.begin(), batch.upper.end());
            polygon.points.insert(polygon.points.end(), batch.lower.rbegin(), batch.lower.rend());
            polygon.closed = true;
        } else {
            continue;
        }
        item.order = static_cast<std::uint32_t>(batch.items.size());
        batch.items.push_back(item);
    }
    drawPatchLevels(batch, base, halfWidth * scale);
}

void GLCanvas::drawPatchLevels(gl::PatchBatch& batch, std::uint32_t base, double outline) {
    // Level by level, the twisted patches first, then the quads in the order given. A patch
    // lands over every earlier patch it meets: those are in a lower level, or in its own
    // level drawn before it.
    std::sort(batch.items.begin(), batch.items.end(),
              [](const gl::PatchBatch::Item& a, const gl::PatchBatch::Item& b) {
                  if (a.level != b.level) return a.level < b.level;
                  if (a.stencil != b.stencil) return a.stencil;
                  return a.order < b.order;
              });
    gl::SurfaceMesh& surface = backend_.surface();
    batch.indices.clear();
    for (const gl::PatchBatch::Item& item : batch.items)
        if (!item.stencil)
            batch.indices.insert(batch.indices.end(), surface.indices().begin() + item.first,
                                 surface.indices().begin() + item.first + item.count);
    surface.reorderFrom(base, batch.indices);
    const std::span<const gl::PatchBatch::Item> items(batch.items);
    std::uint32_t next = base;
    for (std::size_t start = 0; start < items.size();) {
        std::size_t quads = start;
        while (quads < items.size() && items[quads].level == items[start].level && items[quads].stencil)
            ++quads;
        std::size_t end = quads;
        while (end < items.size() && items[end].level == items[start].level)
            ++end;
        if (quads > start) stencilPatches(batch, items.subspan(start, quads - start), outline);
        gl::DrawCommand d = drawFor(state_.canvas.blend, next);
        d.surface = true;
        d.outline = static_cast<float>(outline);
        for (const gl::PatchBatch::Item& item : items.subspan(quads, end - quads)) {
            d.overlaps = d.overlaps || item.overlaps;
            next += item.count;
        }
        d.count = next - d.first;
        addDraw(d);
        start = end;
    }
}

void GLCanvas::stencilPatches(const gl::PatchBatch& batch, std::span<const gl::PatchBatch::Item> items,
                              double outline) {
    // The patches share no pixel: their windings count apart in the stencil, so each pass
    // takes all of them.
    gl::GLMesh& mesh = backend_.mesh();
    const BlendMode blend = state_.canvas.blend;
    const auto polygon = [&](const gl::PatchBatch::Item& item) {
        return std::span<const gl::Polyline>(&batch.twisted.items()[item.polygon], 1);
    };
    gl::DrawCommand fan;
    fan.colorWrite = false;
    fan.blend = blend;
    fan.stencil = gl::Stencil::FanNonZero;
    fan.first = indexMark();
    for (const gl::PatchBatch::Item& item : items)
        gl::emitStencilFan(polygon(item), mesh);
    fan.count = indexMark() - fan.first;
    if (fan.count > 0) pushDraw(sink(), fan);
    const std::uint32_t fringe = indexMark();
    for (const gl::PatchBatch::Item& item : items) {
        batchPaint_.setSolid(item.color, state_.canvas.opacity);
        gl::emitStencilFringe(polygon(item), batchPaint_, mesh);
    }
    const std::uint32_t cover = indexMark();
    for (const gl::PatchBatch::Item& item : items) {
        batchPaint_.setSolid(item.color, state_.canvas.opacity);
        gl::emitStencilFan(polygon(item), mesh, &batchPaint_);
    }
    pushStencilPaint(sink(), blend, false, false, fringe, cover);
    if (!(outline > 0)) return;
    strokeSpace_.set(Affine{});
    const std::uint32_t first = indexMark();
    bool overlaps = false;
    for (const gl::PatchBatch::Item& item : items) {
        batchPaint_.setSolid(item.color, state_.canvas.opacity);
        overlaps |= stroker_.add(polygon(item)[0].points, true, StrokeStyle{2 * outline}, strokeSpace_,
                                 batchPaint_, mesh);
    }
    finishStroke(first, overlaps);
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
