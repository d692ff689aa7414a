/*
 * Rasterises canvas calls into premultiplied ARGB images with one reused QPainter. The constructor
 * moves the target's pixels into the base surface. Fills and strokes go through draw() to the
 * surface that destination() picks: the top open layer, the base, or a shared group surface while
 * filters are set. Every surface keeps a dirty rectangle, and composite() uses it to filter and
 * blend only what was drawn when a group is flushed or a layer ends. Thin, unclipped strokes are
 * first offered to ThinStroker, which writes pixels directly; when it declines, a QPen draws them,
 * and finish() collapses pending work and hands the pixels back.
 */
#include "render/canvas/RasterCanvas.h"

#include "render/canvas/ImageBlur.h"

#include <QLinearGradient>
#include <algorithm>
#include <cmath>

namespace orbo::render {

namespace {

QColor toQColor(const Color& c) {
    // Non-finite components become 0 and the rest are clamped to [0, 1], so (1.5, NaN, 0.2, 1)
    // yields (1, 0, 0.2, 1).
    const auto unit = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(unit(c.r)), static_cast<float>(unit(c.g)),
                            static_cast<float>(unit(c.b)), static_cast<float>(unit(c.a)));
}

// Any shading that is not a Color is taken to be a LinearGradient; past either end of the gradient
// the edge colours are padded.
QBrush toBrush(const Shading& shading) {
    if (const Color* c = std::get_if<Color>(&shading)) return QBrush(toQColor(*c));
    const auto& g = std::get<LinearGradient>(shading);
    QLinearGradient gradient(g.start.x, g.start.y, g.end.x, g.end.y);
    QGradientStops stops;
    stops.reserve(static_cast<qsizetype>(g.stops.size()));
    for (const GradientStop& s : g.stops) {
        const double at = std::clamp(s.location, 0.0, 1.0);
        // Qt needs strictly increasing stop positions; a repeated location replaces the earlier.
        if (!stops.isEmpty() && at <= stops.back().first) {
            // Out-of-order locations fold the same way: stops at 0.6 then 0.4 leave one stop at
            // 0.6 carrying the second stop's colour.
            stops.back().second = toQColor(s.color);
            continue;
        }
        stops.append({at, toQColor(s.color)});
    }
    gradient.setStops(stops);
    gradient.setSpread(QGradient::PadSpread);
    return QBrush(gradient);
}

// Affine's a, b, c, d fill QTransform's m11, m12, m21, m22, which Qt applies as x' = m11·x + m21·y
// + dx, the same formula as Affine::map.
QTransform toQTransform(const Affine& t) {
    return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty);
}

QPainter::CompositionMode toQMode(BlendMode mode) {
    return mode == BlendMode::PlusLighter ? QPainter::CompositionMode_Plus
                                          : QPainter::CompositionMode_SourceOver;
}

// The result is always premultiplied ARGB32 whatever the source format, and it is cleared to
// transparent because a layer is later composited over what lies below it.
QImage transparentLike(const QImage& image) {
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    return out;
}

// Fully transparent group buffers kept per thread between canvases, so that a canvas per
// frame does not allocate and clear a full image each time. A buffer goes back to the pool
// cleared (flushGroup clears what it drew).
std::vector<QImage>& scratchPool() {
    static thread_local std::vector<QImage> pool;
    return pool;
}

// A pooled buffer of exactly this size is taken out of the pool; otherwise a new one is allocated
// and cleared. Pooled buffers are assumed already transparent, which flushGroup ensures for the
// parts it drew.
QImage acquireScratch(QSize size) {
    auto& pool = scratchPool();
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        if (it->size() == size) {
            QImage image = std::move(*it);
            pool.erase(it);
            return image;
        }
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void releaseScratch(QImage image) {
    if (image.isNull()) return;
    auto& pool = scratchPool();
    // The pool holds at most two buffers and drops the oldest to make room, which bounds memory
    // when frame sizes change.
    if (pool.size() >= 2) pool.erase(pool.begin());
    pool.push_back(std::move(image));
}

} // namespace

// The target is converted if needed, then its pixels move into base_, and the caller's image stays
// null until finish() writes them back through target_.
RasterCanvas::RasterCanvas(QImage& target) : target_(&target) {
    if (target.format() != QImage::Format_ARGB32_Premultiplied)
        target = target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    base_.image = std::move(target);
    target = QImage();
}

RasterCanvas::~RasterCanvas() {
    // Finishing here composites open layers and any pending group, so destroying the canvas alone
    // delivers the frame.
    finish();
}

// The conversion is recursive: each sub-path is converted on its own, mapped by its transform and
// appended, and each ellipse becomes a closed elliptical sub-path of its rectangle.
QPainterPath RasterCanvas::toQPainterPath(const Path& path) {
    QPainterPath out;
    for (const Path::Element& e : path.elements()) {
        switch (e.kind) {
        case Path::Kind::Move:
            out.moveTo(e.point.x, e.point.y);
            break;
        case Path::Kind::Line:
            out.lineTo(e.point.x, e.point.y);
            break;
        case Path::Kind::Close:
            out.closeSubpath();
            break;
        case Path::Kind::Ellipse: {
            const Rect& r = path.ellipses()[e.index];
            out.addEllipse(QRectF(r.x, r.y, r.width, r.height));
            break;
        }
        case Path::Kind::SubPath: {
            const Path::Transformed& sub = path.subPaths()[e.index];
            out.addPath(toQTransform(sub.transform).map(toQPainterPath(sub.path)));
            break;
        }
        }
    }
    return out;
}

// Returns the square root of the absolute determinant, the geometric mean of the axis scales:
// scale(2, 8) gives 4. Filter radii are multiplied by it to reach device pixels.
double RasterCanvas::scaleOf(const Affine& t) {
    return std::sqrt(std::abs(t.a * t.d - t.b * t.c));
}

RasterCanvas::Surface& RasterCanvas::destination() {
    // Without filters, any pending group is composited first, so later drawing lands above it in
    // order.
    if (state_.canvas.filters.empty()) {
        flushGroup();
        return layers_.empty() ? base_ : layers_.back();
    }
    // A group collects drawing under one filter list and blend mode, and changing either starts a
    // new group. The transform's scale is captured only when a group starts.
    if (group_.active && (group_.filters != state_.canvas.filters || group_.blend != state_.canvas.blend))
        flushGroup();
    if (!group_.active) {
        // groupSurface_ starts as a null image, so the first group always fetches a buffer; when
        // the base size differs, the buffer is swapped for a pooled one of the base size.
        if (groupSurface_.image.size() != base_.image.size()) {
            releaseScratch(std::move(groupSurface_.image));
            groupSurface_.image = acquireScratch(base_.image.size());
        }
        group_ = {true, state_.canvas.filters, state_.canvas.blend, scaleOf(state_.canvas.transform)};
    }
    return groupSurface_;
}

QPainter& RasterCanvas::painterOn(Surface& surface) {
    // A QPainter is active on one device at a time, so switching surfaces ends the current
    // painting first, while repeated draws on the same surface keep it open.
    if (painting_ != &surface) {
        endPainter();
        painter_.begin(&surface.image);
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painting_ = &surface;
    }
    return painter_;
}

void RasterCanvas::endPainter() {
    if (painting_) painter_.end();
    painting_ = nullptr;
}

void RasterCanvas::draw(const QPainterPath& path, const QBrush& brush, const QPen* pen) {
    Surface& dest = destination();
    QPainter& p = painterOn(dest);
    // The clip path is in device coordinates, so it is set under an identity transform before the
    // canvas transform is applied.
    p.resetTransform();
    if (state_.clip)
        p.setClipPath(*state_.clip);
    else
        p.setClipping(false);
    const QTransform xf = toQTransform(state_.canvas.transform);
    p.setTransform(xf);
    p.setOpacity(state_.canvas.opacity);
    p.setCompositionMode(toQMode(state_.canvas.blend));
    // The dirty rectangle grows for the stroke: a pen of width 2 with a miter join and limit 2
    // widens each side by 2·2 + 1 = 5 units before the rectangle is mapped to device space.
    QRectF bounds = path.controlPointRect();
    if (pen) {
        const double half =
            pen->widthF() * (pen->joinStyle() == Qt::MiterJoin ? pen->miterLimit() : 1.0) + 1.0;
        bounds.adjust(-half, -half, half, half);
        p.strokePath(path, *pen);
    } else {
        p.fillPath(path, brush);
    }
    // Two extra device pixels cover antialiasing spill, and intersecting with the image keeps
    // dirty inside it.
    const QRect device = xf.mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2);
    dest.dirty |= device.intersected(dest.image.rect());
}

void RasterCanvas::fill(const Path& path, const Shading& shading, FillRule rule) {
    // An empty path draws nothing and starts no filter group.
    if (path.isEmpty()) return;
    QPainterPath qp = toQPainterPath(path);
    qp.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    draw(qp, toBrush(shading), nullptr);
}

void RasterCanvas::stroke(const Path& path, const Shading& shading, const StrokeStyle& style) {
    // A width that is not positive, NaN included, draws nothing.
    if (path.isEmpty() || !(style.width > 0)) return;
    // The fast stroker knows nothing of clipping, so clipped strokes always go through QPainter.
    if (!state_.clip) {
        Surface& dest = destination();
        // The stroker writes the image's pixels itself, so an open painter on that surface is
        // ended first; painterOn reopens it on the next QPainter draw.
        if (painting_ == &dest) endPainter();
        // One scratch stroker per thread, so its buffers outlive the per-frame canvases.
        static thread_local ThinStroker thin;
        // On false (wide lines, sharp miters, non-uniform transforms, ellipses or sub-paths,
        // far-off points, other image formats) nothing was drawn and the QPen code below draws the
        // stroke.
        if (thin.stroke(dest.image, path, state_.canvas.transform, style, shading, state_.canvas.opacity,
                        state_.canvas.blend, dest.dirty)) {
            // Keeps the dirty rectangle within the image, as draw() does.
            dest.dirty = dest.dirty.intersected(dest.image.rect());
            return;
        }
    }
    // Anything but a Round cap becomes a flat cap, and anything but a Round join becomes a miter
    // join.
    QPen pen(toBrush(shading), style.width, Qt::SolidLine,
             style.cap == LineCap::Round ? Qt::RoundCap : Qt::FlatCap,
             style.join == LineJoin::Round ? Qt::RoundJoin : Qt::MiterJoin);
    // Qt measures the miter limit from the join point, in line widths: half the ratio.
    pen.setMiterLimit(style.miterLimit / 2.0);
    draw(toQPainterPath(path), QBrush(), &pen);
}

void RasterCanvas::setOpacity(double opacity) {
    state_.canvas.setOpacity(opacity);
}

void RasterCanvas::setBlendMode(BlendMode mode) {
    state_.canvas.blend = mode;
}

void RasterCanvas::translate(double x, double y) {
    state_.canvas.translate(x, y);
}

void RasterCanvas::scale(double x, double y) {
    state_.canvas.scale(x, y);
}

void RasterCanvas::clip(const Path& path, FillRule rule) {
    // The clip is stored in device coordinates under the transform in force now, so later
    // transforms do not move it, and each clip narrows the previous one by intersection.
    QPainterPath qp = toQTransform(state_.canvas.transform).map(toQPainterPath(path));
    qp.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    state_.clip = state_.clip ? state_.clip->intersected(qp) : qp;
    ++state_.canvas.clipCount;
}

void RasterCanvas::addFilter(const Filter& filter) {
    // The filter only enters the state here; the next draw picks it up through destination(),
    // which starts or restarts a filter group.
    state_.canvas.filters.push_back(filter);
}

void RasterCanvas::beginLayer() {
    // Pending group drawing is composited first, so it lands beneath the new layer rather than
    // inside it.
    flushGroup();
    // The full state, clip included, is saved for endLayer. Opacity, blend and filters are then
    // reset because they are applied when the layer is composited, while the transform and clip
    // still govern drawing inside it.
    layerSaved_.push_back(state_);
    layers_.push_back({transparentLike(base_.image), {}});
    state_.canvas.opacity = 1;
    state_.canvas.blend = BlendMode::Normal;
    state_.canvas.filters.clear();
}

void RasterCanvas::endLayer() {
    // Without an open layer this does nothing.
    if (layers_.empty()) return;
    // A pending group flushes onto this layer while it is still on top, before the layer is
    // popped.
    flushGroup();
    endPainter();
    Surface layer = std::move(layers_.back());
    layers_.pop_back();
    // Restoring the saved state undoes any transform, clip or filter set inside the layer, and the
    // restored opacity, blend, filters and clip then govern the composite.
    state_ = layerSaved_.back();
    layerSaved_.pop_back();
    Surface& onto = layers_.empty() ? base_ : layers_.back();
    composite(layer, onto, state_.canvas.filters, scaleOf(state_.canvas.transform), state_.canvas.blend,
              state_.canvas.opacity, state_.clip);
}

void RasterCanvas::save() {
    // The save stack is independent of layers, and restore() with nothing saved does nothing.
    saved_.push_back(state_);
}

void RasterCanvas::restore() {
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
}

void RasterCanvas::flushGroup() {
    if (!group_.active) return;
    group_.active = false;
    endPainter();
    Surface& onto = layers_.empty() ? base_ : layers_.back();
    // Opacity 1 and no clip are passed because the group's drawing already had both applied when
    // it was painted into the group surface.
    composite(groupSurface_, onto, group_.filters, group_.filterScale, group_.blend, 1.0, std::nullopt);
    // Clear what was drawn so the buffer can serve the next group.
    QPainter clear(&groupSurface_.image);
    // Source mode writes transparent pixels outright instead of blending over them.
    clear.setCompositionMode(QPainter::CompositionMode_Source);
    clear.fillRect(groupSurface_.dirty, Qt::transparent);
    groupSurface_.dirty = {};
}

void RasterCanvas::composite(Surface& source, Surface& onto, const std::vector<Filter>& filters,
                             double filterScale, BlendMode blend, double opacity,
                             const std::optional<QPainterPath>& clip) {
    // Only the dirty part is processed, so a surface with nothing drawn composites nothing.
    QRect area = source.dirty.intersected(source.image.rect());
    if (area.isEmpty()) return;
    // Grow the area by the reach of every filter so halos and blurs are not cut off.
    int reach = 0;
    for (const Filter& f : filters) {
        const double radius = std::visit([](const auto& v) { return v.radius; }, f) * filterScale;
        // Each filter reaches three times its scaled radius plus one pixel, and the reaches add
        // up: a blur of radius 2 at scale 1.5 adds ceil(9) + 1 = 10 pixels per side.
        reach += static_cast<int>(std::ceil(3.0 * std::max(0.0, radius))) + 1;
    }
    area = area.adjusted(-reach, -reach, reach, reach).intersected(source.image.rect());
    // The painter state set here serves both branches below, including both the halo and the
    // drawing of a glow.
    QPainter& p = painterOn(onto);
    p.resetTransform();
    if (clip)
        p.setClipPath(*clip);
    else
        p.setClipping(false);
    p.setOpacity(opacity);
    p.setCompositionMode(toQMode(blend));
    // The destination's dirty area grows by the full filter reach, so a later composite of that
    // surface includes the halo or blur.
    onto.dirty |= area;

    // One filter, the usual case: its reduced result is drawn scaled straight onto the
    // destination. A halo goes first and the drawing over it, which equals compositing
    // the drawing over its halo as one image unless a group opacity is to be applied.
    if (filters.size() == 1 && (opacity >= 1 || std::holds_alternative<BlurFilter>(filters[0]))) {
        const double radius = std::visit([](const auto& v) { return v.radius; }, filters[0]) * filterScale;
        const auto scaledOver = [&](const QImage& small, double sigma) {
            // reductionFor gives the factor the reduced image is stretched back by, anchored at
            // area.topLeft(): a 30×20 result with factor 4 covers 120×80 device pixels.
            const int reduce = reductionFor(sigma);
            p.drawImage(QRect(area.topLeft(), small.size() * reduce), small);
        };
        if (const GlowFilter* glow = std::get_if<GlowFilter>(&filters[0])) {
            // Sigma is half the radius, as for shadows.
            const double sigma = std::max(0.0, radius) / 2.0;
            scaledOver(glowHaloOfArea(source.image, area, sigma, glow->color), sigma);
            // The unfiltered drawing goes on top of its halo with the same opacity, blend and
            // clip.
            p.drawImage(area.topLeft(), source.image, area);
        } else {
            // A blur radius is the Gaussian's standard deviation.
            const double sigma = std::max(0.0, radius);
            scaledOver(blurredArea(source.image, area, sigma), sigma);
        }
        return;
    }

    // In the general case the filters apply in list order to a copy of the area, each working on
    // the previous one's result.
    const QImage region = source.image.copy(area);
    QImage content = region;
    for (const Filter& f : filters) {
        if (const GlowFilter* glow = std::get_if<GlowFilter>(&f)) {
            // The halo sits under the drawing; sigma is half the radius, as for shadows.
            QImage halo = glowHalo(content, std::max(0.0, glow->radius * filterScale) / 2.0, glow->color);
            QPainter over(&halo);
            // A fresh QPainter uses source-over, so the content sits over its own halo.
            over.drawImage(0, 0, content);
            over.end();
            content = std::move(halo);
        } else {
            content = blurred(content, std::max(0.0, std::get<BlurFilter>(f).radius * filterScale));
        }
    }
    // The result is drawn unscaled at the area's origin, with the opacity, blend and clip set
    // above.
    p.drawImage(area.topLeft(), content);
}

void RasterCanvas::finish() {
    // Layers end innermost first, each compositing onto the one below, until only base_ remains.
    while (!layers_.empty())
        endLayer();
    flushGroup();
    endPainter();
    *target_ = base_.image;
}

} // namespace orbo::render
