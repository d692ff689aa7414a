// Glow, blur and layers of the OpenGL canvas. A filter's drawing is rendered again into a
// copy reduced so that its blur is a few texels wide, blurred there in two passes, and
// drawn back scaled up over the tiles the drawing touched (a glow tints the coverage and
// the drawing goes on top). Layers draw into framebuffers of their own, except a layer that
// is only ever seen blurred, which draws straight into its reduced copy.
#include "render/canvas/GLCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orbo::render {

using gl::Command;
using gl::TargetRef;

namespace {

TargetRef reduced(int index, int scale, bool coverage = false) {
    return {TargetRef::Kind::Reduced, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(scale),
            coverage};
}

// How far a blur of this sigma (device pixels) visibly reaches: the raster canvas's three
// box passes end at about 2.8 sigma, where a Gaussian is down to 2 %.
double reachOf(double sigma) {
    return std::ceil(2.8 * sigma);
}

double radiusOf(const Filter& f) {
    return std::max(0.0, std::visit([](const auto& v) { return v.radius; }, f));
}

// The halo's colour, premultiplied.
std::array<float, 4> tintOf(const GlowFilter& glow) {
    const double alpha = std::clamp(glow.color.a, 0.0, 1.0);
    const auto c = [&](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0) * alpha); };
    return {c(glow.color.r), c(glow.color.g), c(glow.color.b), static_cast<float>(alpha)};
}

Command clearAll() {
    Command c;
    c.kind = Command::Kind::Clear;
    return c;
}

} // namespace

double GLCanvas::sigmaOf(const Filter& filter, double filterScale) const {
    // A glow is a shadow: its sigma is half its radius. A blur radius is the sigma.
    const double r = radiusOf(filter) * filterScale;
    return std::holds_alternative<GlowFilter>(filter) ? r / 2 : r;
}

int GLCanvas::reductionFor(double sigma) const {
    // A blur of 1.5 to 3 texels: few texels and taps, and still smooth when scaled back up.
    const int scale = std::clamp(static_cast<int>(sigma / 1.5), 1, 16);
    return std::max(scale, static_cast<int>(currentTarget().scale));
}

GLCanvas::Region GLCanvas::grown(const Tiles& area, double by) const {
    return {std::max(0.0, area.x0 - by), std::max(0.0, area.y0 - by),
            std::min<double>(pixelSize_.width(), area.x1 + by),
            std::min<double>(pixelSize_.height(), area.y1 + by)};
}

void GLCanvas::bindTarget(TargetRef target) {
    Command c;
    c.kind = Command::Kind::Bind;
    c.target = target;
    backend_.commands().push_back(c);
}

void GLCanvas::clearRegion(Region r) {
    Command c;
    c.kind = Command::Kind::Clear;
    c.rect[0] = static_cast<float>(r.x0);
    c.rect[1] = static_cast<float>(r.y0);
    c.rect[2] = static_cast<float>(r.x1);
    c.rect[3] = static_cast<float>(r.y1);
    backend_.commands().push_back(c);
}

std::uint32_t GLCanvas::addQuad(Region r) {
    std::vector<float>& q = backend_.quads();
    const auto index = static_cast<std::uint32_t>(q.size() / 12);
    const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
    const float x1 = static_cast<float>(r.x1), y1 = static_cast<float>(r.y1);
    q.insert(q.end(), {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1});
    return index;
}

void GLCanvas::replay(const std::vector<Command>& commands, bool reducedCopy) {
    for (Command c : commands) {
        // A reduced copy has no clip of its own; the composite is clipped instead.
        if (reducedCopy) c.draw.clip = false;
        backend_.commands().push_back(c);
    }
}

void GLCanvas::blurInPlace(TargetRef a, TargetRef b, double sigma, Region r) {
    const double scale = a.scale;
    const double reach = std::ceil(3 * sigma / scale) * scale;
    Command pass;
    pass.kind = Command::Kind::Blur;
    pass.sigma = static_cast<float>(sigma / scale);
    // Across first, over the rows the second pass will read; then down, back into a.
    bindTarget(b);
    pass.target = a;
    pass.firstQuad = addQuad({r.x0, std::max(0.0, r.y0 - reach), r.x1, r.y1 + reach});
    pass.quadCount = 1;
    backend_.commands().push_back(pass);
    bindTarget(a);
    pass.target = b;
    pass.vertical = true;
    pass.firstQuad = addQuad(r);
    backend_.commands().push_back(pass);
}

void GLCanvas::reduceLayer(TargetRef layer, TargetRef a, Region r) {
    bindTarget(a);
    clearRegion(r);
    Command copy;
    copy.kind = Command::Kind::Composite;
    copy.target = layer;
    copy.tint[3] = 1;
    copy.firstQuad = addQuad(r);
    copy.quadCount = 1;
    backend_.commands().push_back(copy);
}

void GLCanvas::compositeOver(Command c, const Tiles& area, double reach) {
    // Tiles grown by the reach, as runs along each row.
    const int grow = static_cast<int>(std::ceil(reach / gl::GLMesh::tileSize));
    const int columns = area.columns, rows = area.rows;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(columns));
    c.kind = Command::Kind::Composite;
    c.firstQuad = static_cast<std::uint32_t>(backend_.quads().size() / 12);
    c.quadCount = 0;
    const double size = gl::GLMesh::tileSize;
    for (int y = 0; y < rows; ++y) {
        std::fill(row.begin(), row.end(), std::uint8_t{0});
        for (int yy = std::max(0, y - grow); yy <= std::min(rows - 1, y + grow); ++yy) {
            const std::uint8_t* src = area.tiles.data() + static_cast<std::size_t>(yy * columns);
            for (int x = 0; x < columns; ++x)
                if (src[x])
                    std::fill(row.begin() + std::max(0, x - grow),
                              row.begin() + std::min(columns, x + grow + 1), std::uint8_t{1});
        }
        for (int x = 0; x < columns;) {
            if (!row[static_cast<std::size_t>(x)]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < columns && row[static_cast<std::size_t>(end)])
                ++end;
            const Region q{x * size, y * size, std::min<double>(end * size, pixelSize_.width()),
                           std::min<double>((y + 1) * size, pixelSize_.height())};
            addQuad(q);
            backend_.mesh().markTiles(q.x0, q.y0, q.x1 - 0.01, q.y1 - 0.01);
            ++c.quadCount;
            x = end;
        }
    }
    if (c.quadCount) backend_.commands().push_back(c);
}

void GLCanvas::composite(TargetRef source, bool glow, const float tint[4], BlendMode blend, bool clip,
                         const Tiles& area, double reach) {
    Command c;
    c.target = source;
    c.glow = glow;
    std::copy(tint, tint + 4, c.tint);
    c.blend = blend;
    c.clip = clip;
    compositeOver(c, area, reach);
}

void GLCanvas::flushGroup() {
    if (!group_.active) return;
    group_.active = false;
    Tiles area = backend_.mesh().popTracking();
    if (!groupCommands_.empty() && !area.empty()) groupEffect(area);
    groupCommands_.clear();
    backend_.mesh().recycle(std::move(area));
}

void GLCanvas::groupEffect(const Tiles& area) {
    const TargetRef parent = currentTarget();
    const bool clip = clipActive() && parent.kind != TargetRef::Kind::Reduced;
    const int depth = effectDepth_;
    // Several filters one after the other are rare; the drawing takes a layer then.
    if (group_.filters.size() > 1) {
        const TargetRef layer{TargetRef::Kind::Layer, static_cast<std::uint8_t>(fullLayers_), 1};
        bindTarget(layer);
        backend_.commands().push_back(clearAll());
        replay(groupCommands_, false);
        bindTarget(parent);
        Layer l{state_, LayerKind::Full, layer, 0};
        l.saved.canvas.filters = group_.filters;
        l.saved.canvas.blend = group_.blend;
        l.saved.canvas.opacity = 1;
        ++fullLayers_;
        layerEffect(l, area);
        --fullLayers_;
        return;
    }
    const Filter& filter = group_.filters.front();
    const double sigma = sigmaOf(filter, group_.filterScale);
    const int scale = reductionFor(sigma);
    // A halo needs only the drawing's coverage.
    const bool coverage = std::holds_alternative<GlowFilter>(filter);
    const TargetRef a = reduced(2 * depth, scale, coverage), b = reduced(2 * depth + 1, scale, coverage);
    const double reach = reachOf(sigma);
    const Region region = grown(area, reach);
    bindTarget(a);
    clearRegion(grown(area, reach + std::ceil(3 * sigma / scale + 2) * scale));
    replay(groupCommands_, true);
    blurInPlace(a, b, sigma, region);
    bindTarget(parent);
    if (const GlowFilter* glow = std::get_if<GlowFilter>(&filter)) {
        // The halo first, the drawing over it.
        composite(a, true, tintOf(*glow).data(), group_.blend, clip, area, reach);
        replay(groupCommands_, false);
    } else {
        const float opaque[4] = {0, 0, 0, 1};
        composite(a, false, opaque, group_.blend, clip, area, reach);
    }
}

void GLCanvas::beginLayer() {
    if (finished_) return;
    flushRun();
    flushGroup();
    Layer layer{state_, LayerKind::Full, {}, 0};
    const auto& filters = state_.canvas.filters;
    if (filters.size() == 1 && std::holds_alternative<BlurFilter>(filters.front())) {
        // Only its blur is ever seen: draw it straight at the reduced size.
        layer.kind = LayerKind::BlurOnly;
        layer.sigma = sigmaOf(filters.front(), deviceScale());
        layer.target = reduced(2 * effectDepth_, reductionFor(layer.sigma));
        ++effectDepth_;
    } else {
        layer.target = {TargetRef::Kind::Layer, static_cast<std::uint8_t>(fullLayers_++), 1};
    }
    layers_.push_back(std::move(layer));
    backend_.mesh().pushTracking(pixelSize_.width(), pixelSize_.height());
    bindTarget(layers_.back().target);
    backend_.commands().push_back(clearAll());
    state_.canvas.opacity = 1;
    state_.canvas.blend = BlendMode::Normal;
    state_.canvas.filters.clear();
}

void GLCanvas::endLayer() {
    if (layers_.empty()) return;
    flushRun();
    flushGroup();
    Layer layer = std::move(layers_.back());
    layers_.pop_back();
    Tiles area = backend_.mesh().popTracking();
    const bool clipsChanged = layer.saved.canvas.clipCount != state_.canvas.clipCount;
    state_ = layer.saved;
    if (clipsChanged) clipDirty_ = true;
    if (layer.kind == LayerKind::BlurOnly)
        --effectDepth_;
    else
        --fullLayers_;
    if (!area.empty()) layerEffect(layer, area);
    backend_.mesh().recycle(std::move(area));
}

void GLCanvas::layerEffect(const Layer& layer, const Tiles& area) {
    const TargetRef parent = currentTarget();
    const bool clip = clipActive() && parent.kind != TargetRef::Kind::Reduced;
    const CanvasState& st = layer.saved.canvas;
    const float opacity[4] = {0, 0, 0, static_cast<float>(st.opacity)};
    if (layer.kind == LayerKind::BlurOnly) {
        const double reach = reachOf(layer.sigma);
        blurInPlace(layer.target, reduced(layer.target.index + 1, layer.target.scale), layer.sigma,
                    grown(area, reach));
        bindTarget(parent);
        composite(layer.target, false, opacity, st.blend, clip, area, reach);
        return;
    }
    const double filterScale =
        std::sqrt(std::abs(st.transform.a * st.transform.d - st.transform.b * st.transform.c));
    TargetRef source = layer.target;
    double reachTotal = 0;
    int temporaries = 0;
    for (std::size_t i = 0; i < st.filters.size(); ++i) {
        const Filter& f = st.filters[i];
        const double sigma = sigmaOf(f, filterScale);
        const int scale = reductionFor(sigma);
        const TargetRef a = reduced(2 * effectDepth_, scale), b = reduced(2 * effectDepth_ + 1, scale);
        reachTotal += reachOf(sigma);
        const Region region = grown(area, reachTotal);
        reduceLayer(source, a, grown(area, reachTotal + std::ceil(3 * sigma / scale + 2) * scale));
        blurInPlace(a, b, sigma, region);
        const GlowFilter* glow = std::get_if<GlowFilter>(&f);
        const bool last = i + 1 == st.filters.size();
        if (last && (glow == nullptr || st.opacity >= 1)) {
            // Straight onto the parent: a halo under the layer, or the blurred layer.
            bindTarget(parent);
            if (glow) {
                composite(a, true, tintOf(*glow).data(), st.blend, clip, area, reachTotal);
                composite(source, false, opacity, st.blend, clip, area, reachTotal);
            } else {
                composite(a, false, opacity, st.blend, clip, area, reachTotal);
            }
            fullLayers_ -= temporaries;
            return;
        }
        // Into a fresh layer that the next filter (or the final composite) reads.
        const TargetRef next{TargetRef::Kind::Layer, static_cast<std::uint8_t>(fullLayers_ + 1), 1};
        ++temporaries;
        ++fullLayers_;
        bindTarget(next);
        backend_.commands().push_back(clearAll());
        const float full[4] = {0, 0, 0, 1};
        if (glow) {
            composite(a, true, tintOf(*glow).data(), BlendMode::Normal, false, area, reachTotal);
            composite(source, false, full, BlendMode::Normal, false, area, reachTotal);
        } else {
            composite(a, false, full, BlendMode::Normal, false, area, reachTotal);
        }
        source = next;
    }
    bindTarget(parent);
    composite(source, false, opacity, st.blend, clip, area, reachTotal);
    fullLayers_ -= temporaries;
}

} // namespace orbo::render
