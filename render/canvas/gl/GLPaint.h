// A shading at an opacity seen from device space: the premultiplied colour each vertex
// carries. A linear gradient is linear between its stops, so geometry split where the
// gradient crosses a stop is coloured exactly by its vertices; when that split is not
// done, the vertices carry coordinates into a gradient table instead.
#pragma once

#include "render/canvas/Paint.h"
#include "render/canvas/Path.h"

#include <array>
#include <optional>
#include <vector>

namespace orbo::render::gl {

using Attributes = std::array<float, 4>;

// The inverse of an affine map; none when it is singular.
std::optional<Affine> inverted(const Affine& m);
// Whether the map scales every direction alike (rotation and reflection allowed), and by how much.
bool similarity(const Affine& m, double& scale);

class DevicePaint {
public:
    struct Stop {
        double at;
        std::array<double, 4> premultiplied; // opacity included
    };

    DevicePaint(const Shading& shading, double opacity, const Affine& userToDevice);
    // Becomes a solid colour at an opacity, as a fresh paint of it would be, reusing its memory.
    void setSolid(const Color& color, double opacity);

    bool isGradient() const { return gradient_; }
    // The gradient position is t(p) = tx·x + ty·y + t0 in device pixels.
    double t(Point p) const { return tx_ * p.x + ty_ * p.y + t0_; }
    double tx() const { return tx_; }
    double ty() const { return ty_; }
    // True when t depends on x only (a gradient running across the device).
    bool horizontal() const;
    // Stop locations: the colour is linear in t between neighbouring ones, constant outside.
    const std::vector<Stop>& stops() const { return stops_; }
    // Index of the linear piece t falls in: 0 before the first stop, stops().size() after the last.
    int pieceAt(double t) const;

    // Vertex attributes at p, continuing the given piece's line beyond its ends so that a
    // primitive within one piece is coloured exactly by its vertices.
    Attributes at(Point p, int piece) const;
    Attributes at(Point p) const { return at(p, pieceAt(t(p))); }

    // From now on vertices carry (u, v, opacity) into a gradient table whose row `v` holds
    // tableColors(); used where geometry is not split at the stops.
    void useTable(float row) {
        table_ = true;
        tableRow_ = row;
    }
    bool usesTable() const { return table_; }
    static constexpr int tableWidth = 256;
    // The gradient at full opacity, premultiplied, 8 bits a channel, RGBA byte order.
    std::array<std::uint32_t, tableWidth> tableColors() const;
    double opacity() const { return opacity_; }
    bool invisible() const;

private:
    std::array<double, 4> colorAt(double t, int piece) const;

    bool gradient_ = false;
    bool table_ = false;
    float tableRow_ = 0;
    double opacity_ = 1;
    double tx_ = 0, ty_ = 0, t0_ = 0;
    std::vector<Stop> stops_; // for a solid colour: one stop
};

} // namespace orbo::render::gl
