/*
 * Turns canvas calls into GPU commands for a gl::GLBackend. Fills and strokes are flattened to
 * device polylines and tessellated into the backend's shared mesh. Each one is recorded as a
 * DrawCommand whose index range comes from indexMark() before and after emitting, and adjacent
 * compatible draws merge into one. While filters are set, draws go to a separate group list that
 * is flushed when the filters or blend mode change. Clip paths are rebuilt into the stencil
 * lazily, before the next draw that needs them. finish, which the destructor also calls, closes
 * open layers and runs the backend once.
 */
#include "render/canvas/GLCanvas.h"

#include <algorithm>
#include <cmath>

namespace orbo::render {

namespace {

// Every stroke that must not add colour twice takes a band of depth values this wide.
constexpr float stampBand = 8 * 64 + 8;
// Upper bound for depthBase_, leaving two bands of room below 2^24 − 1. Once passed, finishStroke
// clears depth and starts again at 0.
constexpr float stampLimit = 16777215.0f - 2 * stampBand;

// Only consecutive draws that share every state flag and whose index ranges touch (a ends where b
// begins) merge. Stacked or depth-stamped draws never merge.
bool mergeable(const gl::DrawCommand& a, const gl::DrawCommand& b) {
    return !a.stack && !b.stack && a.surface == b.surface && a.overlaps == b.overlaps &&
           a.outline == b.outline && a.depth == gl::Depth::Off && b.depth == gl::Depth::Off &&
           a.table == b.table && a.colorWrite == b.colorWrite && a.blend == b.blend &&
           a.stencil == b.stencil && a.clip == b.clip && a.first + a.count == b.first;
}

// Whether the gradient changes its slope somewhere over the points (a stop inside).
bool crossesStop(const gl::DevicePaint& paint, std::span<const Point> points) {
    // With no points, lo and hi stay at their infinite starting values and no stop counts as
    // inside. A stop must lie more than 1e-6 inside the range.
    if (!paint.isGradient()) return false;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const Point& p : points) {
        const double t = paint.t(p);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return std::any_of(paint.stops().begin(), paint.stops().end(),
                       [&](const gl::DevicePaint::Stop& s) { return s.at > lo + 1e-6 && s.at < hi - 1e-6; });
}

} // namespace

// A ratio that is NaN, infinite, zero or negative falls back to 1. The starting transform maps
// logical units to pixels, so at ratio 2 a 100-unit line covers 200 pixels.
GLCanvas::GLCanvas(gl::GLBackend& backend, QSize pixelSize, double devicePixelRatio)
    : backend_(backend), pixelSize_(pixelSize) {
    backend_.beginFrame(pixelSize);
    groupCommands_.clear();
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    state_.canvas.transform = Affine::scaling(ratio, ratio);
    bindTarget({});
}

GLCanvas::~GLCanvas() {
    finish();
}

// The colour is clamped and premultiplied: (1, 0, 0, 0.5) becomes (0.5, 0, 0, 0.5). It goes
// straight to the backend's list, not into a group.
void GLCanvas::clear(const Color& color) {
    if (finished_) return;
    gl::Command c;
    c.kind = gl::Command::Kind::Clear;
    const double a = std::clamp(color.a, 0.0, 1.0);
    c.tint[0] = static_cast<float>(std::clamp(color.r, 0.0, 1.0) * a);
    c.tint[1] = static_cast<float>(std::clamp(color.g, 0.0, 1.0) * a);
    c.tint[2] = static_cast<float>(std::clamp(color.b, 0.0, 1.0) * a);
    c.tint[3] = static_cast<float>(a);
    backend_.commands().push_back(c);
    clipBuiltOn_.reset(); // the clear took the stencil with it
}

gl::TargetRef GLCanvas::currentTarget() const {
    return layers_.empty() ? gl::TargetRef{} : layers_.back().target;
}

// While a filter group is open, draws collect in groupCommands_ rather than the backend's list.
std::vector<gl::Command>& GLCanvas::sink() {
    return group_.active ? groupCommands_ : backend_.commands();
}

// Square root of the absolute determinant, the mean stretch of the two axes: scale(2, 8) gives 4.
double GLCanvas::deviceScale() const {
    const Affine& t = state_.canvas.transform;
    return std::sqrt(std::abs(t.a * t.d - t.b * t.c));
}

void GLCanvas::prepareDraw() {
    flushRun();
    // Drawing while filters are set goes into a group that gets its halo or blur when the
    // filters or the blend mode change, as on the raster canvas.
    if (state_.canvas.filters.empty()) {
        flushGroup();
    } else {
        // A group keeps its filters and blend mode; a change to either closes it, so its halo is
        // applied only to what was drawn under those settings.
        if (group_.active && (group_.filters != state_.canvas.filters || group_.blend != state_.canvas.blend))
            flushGroup();
        if (!group_.active) {
            // The group also records the device scale at the moment it opens.
            group_ = {true, state_.canvas.filters, state_.canvas.blend, deviceScale()};
            groupCommands_.clear();
            backend_.mesh().pushTracking(pixelSize_.width(), pixelSize_.height());
        }
    }
    // No stencil clip is built for a Reduced target. Otherwise the clip is rebuilt when clips
    // changed or when the stencil holds the clip of a different target.
    const bool clipHere = clipActive() && currentTarget().kind != gl::TargetRef::Kind::Reduced;
    if (clipHere && (clipDirty_ || clipBuiltOn_ != currentTarget())) buildClip();
}

gl::DrawCommand GLCanvas::drawFor(BlendMode blend, std::uint32_t first) const {
    gl::DrawCommand d;
    d.blend = blend;
    d.first = first;
    // Same condition as in prepareDraw, so a draw asks for the clip exactly when the stencil was
    // built for it.
    d.clip = clipActive() && currentTarget().kind != gl::TargetRef::Kind::Reduced;
    return d;
}

void GLCanvas::addDraw(const gl::DrawCommand& d) {
    // Empty ranges add no command. A mergeable draw extends the previous command's count, so runs
    // of compatible fills become one draw.
    if (d.count == 0) return;
    std::vector<gl::Command>& list = sink();
    if (!list.empty() && list.back().kind == gl::Command::Kind::Draw && mergeable(list.back().draw, d)) {
        list.back().draw.count += d.count;
        return;
    }
    gl::Command c;
    c.kind = gl::Command::Kind::Draw;
    c.draw = d;
    list.push_back(c);
}

void GLCanvas::fill(const Path& path, const Shading& shading, FillRule rule) {
    if (finished_ || path.isEmpty()) return;
    const Affine& m = state_.canvas.transform;
    gl::PolylineSet& lines = backend_.polylines();
    lines.clear();
    gl::flatten(path, m, deviceScale(), lines);
    // A single polygon of 3 or more points is first offered to joinRun; if joinRun accepts it,
    // nothing more is drawn here.
    if (lines.size() == 1 && lines.items()[0].points.size() >= 3 && joinRun(shading, lines.items()[0].points))
        return;
    prepareDraw();
    gl::DevicePaint paint(shading, state_.canvas.opacity, m);
    if (paint.invisible()) return;
    std::size_t polygons = 0;
    gl::Polyline* only = nullptr;
    // Polylines under 3 points enclose no area and are ignored.
    for (gl::Polyline& line : lines.items()) {
        if (line.points.size() >= 3) {
            ++polygons;
            only = &line;
        }
    }
    if (polygons == 1) {
        fillPolygon(only->points, paint, state_.canvas.blend, rule);
    } else if (polygons > 1) {
        for (gl::Polyline& line : lines.items())
            gl::simplify(line.points, simplifyTolerance);
        stencilFill(lines.items(), paint, rule, state_.canvas.blend, false, false);
    }
}

void GLCanvas::fillPolygon(std::vector<Point>& polygon, gl::DevicePaint& paint, BlendMode blend,
                           FillRule rule) {
    // Colours interpolated between vertices cannot bend at a stop inside the polygon, so such
    // gradients read from a table row instead. Horizontal gradients are exempt.
    if (paint.isGradient() && !paint.horizontal() && crossesStop(paint, polygon))
        paint.useTable(backend_.tableRow(paint));
    const std::uint32_t first = indexMark();
    // Records everything emitted since first as one draw.
    const auto done = [&] {
        gl::DrawCommand d = drawFor(blend, first);
        d.table = paint.usesTable();
        d.count = indexMark() - first;
        addDraw(d);
    };
    // Two paired chains (the tube's patches) before thinning the points, which would
    // break the pairs; otherwise columns, otherwise the stencil.
    if (!paint.isGradient() && ladder_.tessellate(polygon, paint, backend_.mesh())) return done();
    gl::simplify(polygon, simplifyTolerance);
    if (monotone_.tessellate(polygon, paint, backend_.mesh())) return done();
    gl::PolylineSet& lines = backend_.polylines();
    lines.clear();
    gl::Polyline& line = lines.add();
    line.points.assign(polygon.begin(), polygon.end());
    line.closed = true;
    stencilFill(lines.items(), paint, rule, blend, false, false);
}

void GLCanvas::pushDraw(std::vector<gl::Command>& list, const gl::DrawCommand& d) {
    gl::Command c;
    c.kind = gl::Command::Kind::Draw;
    c.draw = d;
    list.push_back(c);
}

void GLCanvas::stencilFill(std::span<const gl::Polyline> polygons, gl::DevicePaint& paint, FillRule rule,
                           BlendMode blend, bool forClip, bool firstClip) {
    gl::GLMesh& mesh = backend_.mesh();
    const bool evenOdd = rule == FillRule::EvenOdd;
    // Clip passes always go to the backend's main list, never into a filter group.
    std::vector<gl::Command>& list = forClip ? backend_.commands() : sink();
    const auto push = [&](const gl::DrawCommand& d) { pushDraw(list, d); };
    gl::DrawCommand fan;
    fan.colorWrite = false;
    fan.blend = blend;
    fan.stencil = evenOdd ? gl::Stencil::FanEvenOdd : gl::Stencil::FanNonZero;
    fan.first = indexMark();
    gl::emitStencilFan(polygons, mesh);
    fan.count = indexMark() - fan.first;
    // If the fan emits no indices, no command is added.
    if (fan.count == 0) return;
    push(fan);

    if (forClip) {
        gl::DrawCommand cover = fan;
        cover.first = indexMark();
        // The cover reaches one pixel past every edge of the target.
        gl::emitCover(-1, -1, pixelSize_.width() + 1, pixelSize_.height() + 1, paint, mesh);
        cover.count = indexMark() - cover.first;
        // The first clip path sets the stencil; each later one only clears what lies outside it,
        // which intersects the clips. The count pass then runs over the same cover.
        cover.stencil = firstClip ? (evenOdd ? gl::Stencil::ClipEvenFirst : gl::Stencil::ClipFirst)
                                  : (evenOdd ? gl::Stencil::ClipEvenOutside : gl::Stencil::ClipOutsideOff);
        push(cover);
        cover.stencil = gl::Stencil::ClipCountOff;
        push(cover);
        return;
    }

    // On the stencil path every gradient reads from a table.
    if (paint.isGradient() && !paint.usesTable()) paint.useTable(backend_.tableRow(paint));
    const std::uint32_t fringe = indexMark();
    gl::emitStencilFringe(polygons, paint, mesh);
    const std::uint32_t cover = indexMark();
    gl::emitStencilFan(polygons, mesh, &paint);
    pushStencilPaint(list, blend, paint.usesTable(), evenOdd, fringe, cover);
}

void GLCanvas::pushStencilPaint(std::vector<gl::Command>& list, BlendMode blend, bool table, bool evenOdd,
                                std::uint32_t fringeFirst, std::uint32_t coverFirst) {
    // The fringe's range ends where the cover's begins, so both counts follow from the marks taken
    // in stencilFill.
    gl::DrawCommand fringe = drawFor(blend, fringeFirst);
    fringe.table = table;
    fringe.stencil = gl::Stencil::FringeOutside;
    fringe.count = coverFirst - fringeFirst;
    pushDraw(list, fringe);
    // The fan again, painted: each pixel of non-zero winding once (the test clears it),
    // and the fringe's marks cleared where the fan reaches them.
    gl::DrawCommand cover = drawFor(blend, coverFirst);
    cover.table = table;
    cover.stencil = evenOdd ? gl::Stencil::CoverEvenOdd : gl::Stencil::CoverNonZero;
    cover.count = indexMark() - coverFirst;
    pushDraw(list, cover);
    // The fringe's marks outside the fan: cleared by a pass that draws nothing.
    gl::DrawCommand clearMarks = fringe;
    clearMarks.colorWrite = false;
    clearMarks.stencil = gl::Stencil::ClipCountOff;
    clearMarks.clip = false;
    pushDraw(list, clearMarks);
}

void GLCanvas::stroke(const Path& path, const Shading& shading, const StrokeStyle& style) {
    // The form !(width > 0) rejects NaN widths as well as zero and negative ones. strokeStack and
    // outlineRun may take the whole stroke first.
    if (finished_ || path.isEmpty() || !(style.width > 0)) return;
    if (strokeStack(path, shading, style)) return;
    if (outlineRun(path, shading, style)) return;
    prepareDraw();
    const Affine& m = state_.canvas.transform;
    const gl::DevicePaint paint(shading, state_.canvas.opacity, m);
    // Paint visibility is checked only after prepareDraw.
    if (paint.invisible()) return;
    gl::PolylineSet& lines = backend_.polylines();
    lines.clear();
    double scale = 1;
    StrokeStyle deviceStyle = style;
    if (gl::similarity(m, scale)) {
        // Uniformly scaled: stroke in device pixels, which is cheaper and lets the
        // points be thinned in pixels.
        gl::flatten(path, m, scale, lines);
        deviceStyle.width = style.width * scale;
        strokeSpace_.set(Affine{});
        for (gl::Polyline& line : lines.items())
            gl::simplify(line.points, simplifyTolerance);
    } else {
        // Stretched: the line is built where it was drawn and mapped with the stretch.
        if (!strokeSpace_.set(m)) return;
        // Flattening tolerance follows the longer stretched axis: scale(1, 3) flattens at 3. If
        // the stretch cannot be set, nothing is drawn.
        gl::flatten(path, Affine{}, std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d)), lines);
    }
    emitStroke(lines.items(), deviceStyle, paint);
}

void GLCanvas::emitStroke(std::span<const gl::Polyline> lines, const StrokeStyle& style,
                          const gl::DevicePaint& paint) {
    const std::uint32_t first = indexMark();
    bool overlaps = false;
    int drawn = 0;
    for (const gl::Polyline& line : lines) {
        if (line.points.empty()) continue;
        overlaps |= stroker_.add(line.points, line.closed, style, strokeSpace_, paint, backend_.mesh());
        ++drawn;
    }
    // Stamping is needed when any line overlaps itself, or when there is not exactly one non-empty
    // line, since separate lines may cross.
    finishStroke(first, overlaps || drawn != 1);
}

void GLCanvas::finishStroke(std::uint32_t first, bool stamped) {
    gl::DrawCommand d = drawFor(state_.canvas.blend, first);
    d.count = indexMark() - first;
    if (d.count == 0) return;
    if (!stamped) {
        addDraw(d);
        return;
    }
    // Overlapping parts must add colour once, with the largest coverage: the first pass
    // records that coverage in depth, the second paints only the fragment that has it.
    if (depthBase_ > stampLimit) {
        gl::Command c;
        c.kind = gl::Command::Kind::Clear;
        c.clearColor = false;
        sink().push_back(c);
        depthBase_ = 0;
        clipBuiltOn_.reset();
    }
    // Both passes cover the same index range: one records coverage, the other paints.
    d.depth = gl::Depth::StampRecord;
    d.depthBase = depthBase_;
    addDraw(d);
    d.depth = gl::Depth::StampPaint;
    addDraw(d);
    depthBase_ += stampBand;
}

void GLCanvas::buildClip() {
    gl::Command clear;
    clear.kind = gl::Command::Kind::Clear;
    clear.clearColor = false;
    backend_.commands().push_back(clear);
    bool first = true;
    // Not the backend's scratch: a fill being drawn holds its polylines there.
    gl::PolylineSet& lines = clipLines_;
    // Each clip path is flattened with the transform saved when it was set, so later transforms do
    // not move it.
    for (const ClipPath& c : state_.clips) {
        lines.clear();
        const Affine& t = c.transform;
        gl::flatten(c.path, t, std::sqrt(std::abs(t.a * t.d - t.b * t.c)), lines);
        // The paint is clear at opacity 0, because the clip passes never write colour.
        gl::DevicePaint none(Color::clear(), 0, Affine{});
        stencilFill(lines.items(), none, c.rule, BlendMode::Normal, true, first);
        first = false;
    }
    clipBuiltOn_ = currentTarget();
    clipDirty_ = false;
}

void GLCanvas::setOpacity(double opacity) {
    state_.canvas.setOpacity(opacity);
}

void GLCanvas::setBlendMode(BlendMode mode) {
    state_.canvas.blend = mode;
}

void GLCanvas::translate(double x, double y) {
    state_.canvas.translate(x, y);
}

void GLCanvas::scale(double x, double y) {
    state_.canvas.scale(x, y);
}

void GLCanvas::clip(const Path& path, FillRule rule) {
    flushRun();
    // The path is kept with the current transform; the stencil itself is built in prepareDraw.
    state_.clips.push_back({path, state_.canvas.transform, rule});
    ++state_.canvas.clipCount;
    clipDirty_ = true;
}

void GLCanvas::addFilter(const Filter& filter) {
    state_.canvas.filters.push_back(filter);
}

void GLCanvas::save() {
    // Copies the whole state, clips included.
    saved_.push_back(state_);
}

void GLCanvas::restore() {
    // A restore without a matching save does nothing. A differing clip count marks the stencil for
    // a rebuild, for instance after a clip call between save and restore.
    if (saved_.empty()) return;
    if (saved_.back().canvas.clipCount != state_.canvas.clipCount) clipDirty_ = true;
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

void GLCanvas::finish() {
    // After finishing, later calls do nothing, and fill, stroke and clear are ignored.
    if (finished_) return;
    flushRun();
    // Open layers are closed, then the last filter group is flushed before the backend runs.
    while (!layers_.empty())
        endLayer();
    flushGroup();
    backend_.run();
    finished_ = true;
}

} // namespace orbo::render
