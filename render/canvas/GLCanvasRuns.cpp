// The OpenGL canvas's runs of fills: fills of one paint wait here so that a stack of scaled
// copies (the ribbon's body and petals) becomes one band, drawn with the lines of the
// stroke that follows it when they share its outline, and so that a thin outline stroked
// right after a fill in the same paint (the tube's patches) rides on the fill's quads.
#include "render/canvas/GLCanvas.h"

#include <cmath>

namespace orbo::render {

bool GLCanvas::joinRun(const Shading& shading, const std::vector<Point>& polygon) {
    // Only plain fills: no filter, clip or layer to interleave with.
    if (group_.active || !state_.canvas.filters.empty() || clipActive() || !layers_.empty()) return false;
    const double opacity = state_.canvas.opacity;
    // The first fill of a run may have an opacity of its own (the ribbon's body under its
    // petals); the others must share one.
    const bool same = run_.count > 0 && run_.shading == shading &&
                      run_.transform == state_.canvas.transform && run_.blend == state_.canvas.blend &&
                      (run_.count == 1 || run_.opacity == opacity);
    if (!same) {
        flushRun();
        run_.shading = shading;
        run_.firstOpacity = opacity;
        run_.transform = state_.canvas.transform;
        run_.blend = state_.canvas.blend;
    }
    run_.opacity = opacity;
    if (runPolygons_.size() <= run_.count) runPolygons_.emplace_back();
    runPolygons_[run_.count++] = polygon;
    return true;
}

bool GLCanvas::runStack(gl::StackDraw& draw) {
    const std::size_t count = run_.count;
    if (count < 3) return false;
    const gl::DevicePaint paint(run_.shading, run_.opacity, run_.transform);
    if (paint.isGradient() && !paint.horizontal()) return false;
    const std::span<const std::vector<Point>> polygons(runPolygons_.data(), count);
    if (!gl::findFillStack(polygons, stack_)) return false;
    const bool ownOpacity = run_.firstOpacity != run_.opacity;
    // A first fill with an opacity of its own must be the outline itself, drawn first.
    if (ownOpacity && (stack_.largest != 0 || !(run_.opacity > 0))) return false;
    draw = {};
    draw.fill = true;
    draw.first = stack_.first;
    draw.step = stack_.step;
    draw.count = ownOpacity ? stack_.count - 1 : stack_.count;
    draw.baseRatio = ownOpacity ? run_.firstOpacity / run_.opacity : 0;
    draw.fillAdds = run_.blend == BlendMode::PlusLighter;
    return draw.count >= 1;
}

void GLCanvas::flushRun() {
    if (run_.count == 0) return;
    const std::size_t count = run_.count;
    run_.count = 0; // the fills below must not join it again
    // The run only forms with no group, filter, clip or layer, and anything that would
    // bring one flushes it first: its fills go straight to the target.
    run_.count = count;
    gl::StackDraw draw;
    const bool stacked = runStack(draw);
    run_.count = 0;
    if (stacked) {
        const gl::DevicePaint paint(run_.shading, run_.opacity, run_.transform);
        drawBand(stack_, draw, paint, nullptr, run_.blend);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        gl::DevicePaint each(run_.shading, i == 0 ? run_.firstOpacity : run_.opacity, run_.transform);
        if (!each.invisible()) fillPolygon(runPolygons_[i], each, run_.blend, FillRule::NonZero);
    }
}

void GLCanvas::drawBand(const gl::Stack& stack, const gl::StackDraw& draw, const gl::DevicePaint& paint,
                        const gl::DevicePaint* linePaint, BlendMode blend) {
    gl::DrawCommand d = drawFor(blend, indexMark());
    d.stack = true;
    d.stackMode =
        (draw.fill ? 1 : 0) | (draw.lines ? 2 : 0) | (draw.fillAdds ? 4 : 0) | (draw.linesAdd ? 8 : 0);
    d.stackFill[0] = static_cast<float>(draw.first);
    d.stackFill[1] = static_cast<float>(draw.step);
    d.stackFill[2] = static_cast<float>(draw.count);
    d.stackFill[3] = static_cast<float>(draw.baseRatio);
    d.stackLines[0] = static_cast<float>(draw.lineFirst);
    d.stackLines[1] = static_cast<float>(draw.lineStep);
    d.stackLines[2] = static_cast<float>(draw.lineCount);
    d.stackLines[3] = static_cast<float>(draw.halfWidth);
    // Blending: layers over the destination, light added, or (a fill with lines added
    // over it) dual source.
    const bool adds = (!draw.fill || draw.fillAdds) && (!draw.lines || draw.linesAdd);
    d.blend = adds ? BlendMode::PlusLighter : BlendMode::Normal;
    gl::emitStack(stack, draw.lines ? draw.halfWidth + gl::fringe : gl::fringe, paint, linePaint,
                  backend_.mesh());
    d.count = indexMark() - d.first;
    addDraw(d);
}

bool GLCanvas::outlineRun(const Path& path, const Shading& shading, const StrokeStyle& style) {
    // A thin line along the edge of the fill just drawn, in the same paint (the tube's
    // patches): one set of quads does both.
    double scale = 1;
    const Affine& m = state_.canvas.transform;
    if (run_.count != 1 || !(run_.shading == shading) || run_.opacity != state_.canvas.opacity ||
        !(run_.transform == m) || run_.blend != state_.canvas.blend || !gl::similarity(m, scale) ||
        std::holds_alternative<LinearGradient>(shading) || style.width * scale > 2)
        return false;
    gl::PolylineSet& lines = backend_.polylines();
    lines.clear();
    gl::flatten(path, m, scale, lines);
    if (lines.size() != 1 || !lines.items()[0].closed || lines.items()[0].points != runPolygons_[0])
        return false;
    const gl::DevicePaint paint(shading, state_.canvas.opacity, m);
    const std::uint32_t first = indexMark();
    if (!ladder_.tessellate(runPolygons_[0], paint, backend_.mesh(), style.width * scale / 2)) return false;
    run_.count = 0;
    gl::DrawCommand d = drawFor(state_.canvas.blend, first);
    d.outline = static_cast<float>(style.width * scale / 2);
    d.count = indexMark() - first;
    addDraw(d);
    return true;
}

bool GLCanvas::strokeStack(const Path& path, const Shading& shading, const StrokeStyle& style) {
    // Round lines, uniformly scaled, with no filter, clip or layer.
    double scale = 1;
    const Affine& m = state_.canvas.transform;
    if (style.cap != LineCap::Round || style.join != LineJoin::Round || !gl::similarity(m, scale) ||
        !state_.canvas.filters.empty() || group_.active || clipActive() || !layers_.empty())
        return false;
    const gl::DevicePaint paint(shading, state_.canvas.opacity, m);
    if (paint.isGradient() && !paint.horizontal()) return false;
    gl::PolylineSet& lines = backend_.polylines();
    lines.clear();
    gl::flatten(path, m, scale, lines);
    if (!gl::findStrokeStack(lines.items(), lineStack_)) return false;
    gl::StackDraw draw;
    draw.lines = true;
    draw.lineFirst = lineStack_.first;
    draw.lineStep = lineStack_.step;
    draw.lineCount = lineStack_.count;
    draw.halfWidth = style.width * scale / 2;
    draw.linesAdd = state_.canvas.blend == BlendMode::PlusLighter;
    // Right after a band's fill, the lines of the same outline go into the same pass.
    double factor = 1;
    gl::StackDraw band;
    if (run_.count > 0 && runStack(band) && gl::sameOutline(stack_, lineStack_, factor) &&
        (!draw.linesAdd || band.fillAdds || backend_.dualSource())) {
        draw.fill = true;
        draw.first = band.first;
        draw.step = band.step;
        draw.count = band.count;
        draw.baseRatio = band.baseRatio;
        draw.fillAdds = band.fillAdds;
        draw.lineFirst *= factor;
        draw.lineStep *= factor;
        const gl::DevicePaint fillPaint(run_.shading, run_.opacity, run_.transform);
        run_.count = 0;
        drawBand(stack_, draw, fillPaint, &paint, run_.blend);
        return true;
    }
    if (paint.invisible()) return true;
    prepareDraw(); // the pending fills go first
    draw.fill = false;
    drawBand(lineStack_, draw, paint, nullptr, state_.canvas.blend);
    return true;
}

} // namespace orbo::render
