/*
 * Turns a shading at an opacity into attributes for each vertex. For a gradient, the constructor
 * premultiplies the stops and folds the inverse of the user-to-device map into t(p) = tx·x + ty·y
 * + t0. pieceAt finds which linear piece a t falls in, and colorAt interpolates within that piece.
 * at gives either a clamped colour or, after useTable, a coordinate into the table. tableColors
 * bakes the same gradient into 256 texels with the opacity divided back out.
 */
#include "render/canvas/gl/GLPaint.h"

#include <algorithm>
#include <cmath>

namespace orbo::render::gl {

namespace {

double unit(double v) {
    // A non-finite value becomes 0 before clamping, so a NaN channel or opacity reads as 0.
    return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0);
}

std::array<double, 4> premultiply(const Color& c, double opacity) {
    const double a = unit(c.a) * opacity;
    return {unit(c.r) * a, unit(c.g) * a, unit(c.b) * a, a};
}

} // namespace

std::optional<Affine> inverted(const Affine& m) {
    const double det = m.a * m.d - m.b * m.c;
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return std::nullopt;
    // This is the 2×2 inverse of the linear part. The new translation is minus that inverse
    // applied to (tx, ty).
    const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    return Affine{ia, ib, ic, id, -(ia * m.tx + ic * m.ty), -(ib * m.tx + id * m.ty)};
}

bool similarity(const Affine& m, double& scale) {
    const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    scale = sx;
    // Tests that the two column images have equal length and are perpendicular, each within a
    // relative 1e-9. scale is set to the first column's length whether or not the test passes.
    return std::abs(sx - sy) <= 1e-9 * std::max(sx, sy) && std::abs(m.a * m.c + m.b * m.d) <= 1e-9 * sx * sy;
}

DevicePaint::DevicePaint(const Shading& shading, double opacity, const Affine& userToDevice)
    : opacity_(unit(opacity)) {
    if (const Color* c = std::get_if<Color>(&shading)) {
        stops_.push_back({0, premultiply(*c, opacity_)});
        return;
    }
    gradient_ = true;
    const auto& g = std::get<LinearGradient>(shading);
    // Locations clamped to 0–1; a stop at or before the previous one replaces its colour,
    // as the raster canvas hands them to Qt.
    for (const GradientStop& s : g.stops) {
        const double at = std::clamp(std::isfinite(s.location) ? s.location : 0.0, 0.0, 1.0);
        // Example: stops at 0.2, 0.2 and 0.8 leave two stops, the second 0.2 colour replacing the
        // first one's.
        if (!stops_.empty() && at <= stops_.back().at) {
            stops_.back().premultiplied = premultiply(s.color, opacity_);
            continue;
        }
        stops_.push_back({at, premultiply(s.color, opacity_)});
    }
    // A gradient with no stops becomes transparent black.
    if (stops_.empty()) stops_.push_back({0, {0, 0, 0, 0}});
    const double dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
    const double lengthSq = dx * dx + dy * dy;
    const auto inverse = inverted(userToDevice);
    // A zero-length or non-finite gradient, or a singular map, leaves tx, ty and t0 at 0, so every
    // point gets t = 0.
    if (!(lengthSq > 0) || !std::isfinite(lengthSq) || !inverse) return; // t stays 0: the first colour
    // t = d·(M⁻¹p − start) / |d|², affine in the device position p.
    const Affine& m = *inverse;
    tx_ = (dx * m.a + dy * m.b) / lengthSq;
    ty_ = (dx * m.c + dy * m.d) / lengthSq;
    t0_ = (dx * (m.tx - g.start.x) + dy * (m.ty - g.start.y)) / lengthSq;
}

void DevicePaint::setSolid(const Color& color, double opacity) {
    gradient_ = table_ = false;
    tableRow_ = 0;
    opacity_ = unit(opacity);
    tx_ = ty_ = t0_ = 0;
    stops_.clear();
    stops_.push_back({0, premultiply(color, opacity_)});
}

bool DevicePaint::horizontal() const {
    // The test is relative to tx. With tx = ty = 0 it reads 0 ≤ a tiny positive number and holds.
    return std::abs(ty_) <= 1e-12 * std::max(std::abs(tx_), 1e-300);
}

bool DevicePaint::invisible() const {
    return std::all_of(stops_.begin(), stops_.end(), [](const Stop& s) { return s.premultiplied[3] <= 0; });
}

int DevicePaint::pieceAt(double t) const {
    // A non-finite t falls in piece 0, which has the first stop's colour.
    if (!std::isfinite(t)) return 0;
    int piece = 0;
    // Example: with stops at 0.2 and 0.8, t = 0.5 stops at piece 1, and t = 0.9 runs on to piece
    // 2, past the last stop.
    while (piece < static_cast<int>(stops_.size()) && t > stops_[static_cast<std::size_t>(piece)].at)
        ++piece;
    return piece;
}

std::array<double, 4> DevicePaint::colorAt(double t, int piece) const {
    const int n = static_cast<int>(stops_.size());
    if (piece <= 0) return stops_.front().premultiplied;
    if (piece >= n) return stops_.back().premultiplied;
    const Stop& lo = stops_[static_cast<std::size_t>(piece - 1)];
    const Stop& hi = stops_[static_cast<std::size_t>(piece)];
    // Here piece lies in 1 … n−1, and the constructor keeps the locations strictly increasing, so
    // hi.at > lo.at. u leaves 0–1 when t lies outside the piece, which extends the piece's line.
    const double u = (t - lo.at) / (hi.at - lo.at);
    std::array<double, 4> c{};
    for (std::size_t i = 0; i < 4; ++i)
        c[i] = lo.premultiplied[i] + u * (hi.premultiplied[i] - lo.premultiplied[i]);
    return c;
}

Attributes DevicePaint::at(Point p, int piece) const {
    if (table_) {
        // Texel centres 0 … 255 hold t = 0 … 1; clamping to the edge pads.
        const double u = (t(p) * (tableWidth - 1) + 0.5) / tableWidth;
        return {static_cast<float>(u), tableRow_, static_cast<float>(opacity_), 0};
    }
    const std::array<double, 4> c = gradient_ ? colorAt(t(p), piece) : stops_.front().premultiplied;
    // A piece continued beyond its stops may leave 0–1; the blend must not see that.
    return {static_cast<float>(std::clamp(c[0], 0.0, 1.0)), static_cast<float>(std::clamp(c[1], 0.0, 1.0)),
            static_cast<float>(std::clamp(c[2], 0.0, 1.0)), static_cast<float>(std::clamp(c[3], 0.0, 1.0))};
}

std::array<std::uint32_t, DevicePaint::tableWidth> DevicePaint::tableColors() const {
    std::array<std::uint32_t, tableWidth> out{};
    // Dividing by the opacity takes it back out of the premultiplied colours, since vertices carry
    // the opacity on their own. At zero opacity every texel becomes 0.
    const double scale = opacity_ > 0 ? 1.0 / opacity_ : 0.0;
    for (int i = 0; i < tableWidth; ++i) {
        const double t = static_cast<double>(i) / (tableWidth - 1);
        const std::array<double, 4> c = colorAt(t, pieceAt(t));
        const auto byte = [&](double v) {
            return static_cast<std::uint32_t>(std::clamp(v * scale, 0.0, 1.0) * 255.0 + 0.5);
        };
        // Red goes in the low byte and alpha in the high byte, so stored little-endian the bytes
        // read R, G, B, A.
        out[static_cast<std::size_t>(i)] = byte(c[0]) | byte(c[1]) << 8 | byte(c[2]) << 16 | byte(c[3]) << 24;
    }
    return out;
}

} // namespace orbo::render::gl
