// Colours, gradients, stroke styles, blend modes and filters: the paint vocabulary every
// picture is drawn with. Plain values, no toolkit types, so any canvas can consume them.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace orbo::render {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// sRGB components and opacity, each 0–1, not premultiplied.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    // Hue, saturation and brightness 0–1 (hue wraps), as on the colour wheel.
    static Color hsb(double hue, double saturation, double brightness, double a = 1);
    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }

    // The same colour with its opacity multiplied by factor.
    Color opacity(double factor) const { return {r, g, b, a * factor}; }

    friend bool operator==(const Color&, const Color&) = default;
};

struct GradientStop {
    Color color;
    double location = 0; // 0–1 along the gradient
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct LinearGradient {
    Point start;
    Point end;
    std::vector<GradientStop> stops;

    // Colours spread evenly from location 0 to 1.
    static LinearGradient evenly(const std::vector<Color>& colors, Point start, Point end);
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

using Shading = std::variant<Color, LinearGradient>;

enum class LineCap : std::uint8_t { Butt, Round };
enum class LineJoin : std::uint8_t { Miter, Round };
enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class BlendMode : std::uint8_t { Normal, PlusLighter };

struct StrokeStyle {
    double width = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    double miterLimit = 10; // miter length over line width

    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// A soft halo of the colour around everything drawn while the filter is set.
struct GlowFilter {
    Color color;
    double radius = 0;
    friend bool operator==(const GlowFilter&, const GlowFilter&) = default;
};

struct BlurFilter {
    double radius = 0;
    friend bool operator==(const BlurFilter&, const BlurFilter&) = default;
};

using Filter = std::variant<GlowFilter, BlurFilter>;

} // namespace orbo::render
