// The value texts of the on-screen sliders, as stateless functions of the value.
#pragma once

#include <QString>

namespace orbo::controls {

// Rounded to a whole number, halves away from zero: 15.5 → "16".
QString roundedText(double value);
// × 100, truncated toward zero, then "%": 0.999 → "99%".
QString percentText(double value);
// "still" below 0.02; otherwise the seconds one turn takes at 0.9 · speed² rad/s, rounded,
// then " s/turn": 1.0 → "7 s/turn", 0.3 → "78 s/turn".
QString spinTurnText(double speed);
// Truncated toward zero, then "°": -12.7 → "-12°".
QString degreesText(double value);

// The whole number of value truncated toward zero, without a sign on zero, for any double.
QString truncatedNumber(double value);

} // namespace orbo::controls
