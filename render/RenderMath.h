// Small numeric helpers shared by the renderers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orbo::render {

// Rounds a setting used as a count to the nearest whole number, halves away from zero.
// A value that is not finite or does not fit 64 bits gives `fallback` (the setting's default).
inline std::int64_t roundedCount(double value, std::int64_t fallback) {
    if (!std::isfinite(value) || std::abs(value) >= 9.2e18) return fallback;
    return static_cast<std::int64_t>(std::round(value));
}

// Nearest whole number, halves away from zero.
inline double roundHalfAway(double v) {
    return std::round(v);
}

// The fractional part keeping the sign of the value (as C's fmod by 1).
inline double signedFraction(double v) {
    return std::fmod(v, 1.0);
}

// Time step from the previous timestamp: 0 on the first frame, at most 0.1 s. A clock
// that steps backwards gives 0 rather than a negative step, which would fling every
// eased value far past its target.
inline double cappedStep(double previous, double now) {
    if (previous == 0) return 0;
    return std::clamp(now - previous, 0.0, 0.1);
}

inline constexpr double pi = 3.14159265358979323846;

// An angle held as its cosine and sine. The sum of two comes from theirs (angle addition), so a
// frame that needs sin(a + b) for many a and a few b turns each part once. The pictures' b are
// large (t, seconds since 2001, times a rate), and the sine of a large angle is slow to reduce.
struct Turn {
    double c = 1, s = 0;
    static Turn of(double angle) { return {std::cos(angle), std::sin(angle)}; }
    friend Turn operator+(Turn a, Turn b) { return {a.c * b.c - a.s * b.s, a.s * b.c + a.c * b.s}; }
};

} // namespace orbo::render
