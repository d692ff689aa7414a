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

} // namespace orbo::render
