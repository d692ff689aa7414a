#include "render/view/ControlsTexts.h"

#include <cmath>
#include <numbers>

namespace orbo::controls {

namespace {

// A whole-number double as text; formatting the double keeps values beyond 64 bits safe,
// and adding 0.0 turns -0 into 0.
QString wholeNumber(double whole) {
    if (!std::isfinite(whole)) return QString::number(whole);
    return QString::number(whole + 0.0, 'f', 0);
}

} // namespace

QString truncatedNumber(double value) {
    return wholeNumber(std::trunc(value));
}

QString roundedText(double value) {
    return wholeNumber(std::round(value));
}

QString percentText(double value) {
    return truncatedNumber(value * 100.0) + QLatin1Char('%');
}

QString spinTurnText(double speed) {
    if (!(speed >= 0.02)) return QStringLiteral("still");
    const double secondsPerTurn = 2.0 * std::numbers::pi / (0.9 * speed * speed);
    return wholeNumber(std::round(secondsPerTurn)) + QStringLiteral(" s/turn");
}

QString degreesText(double value) {
    return truncatedNumber(value) + QChar(0x00B0);
}

} // namespace orbo::controls
