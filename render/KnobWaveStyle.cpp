/*
 * Maps each display style to the raw text it is stored as and its menu title, parses stored text
 * back into a style, and tells which styles the wave backdrop draws. Text that matches no style,
 * including empty text, is read as the ribbon.
 */
#include "render/KnobWaveStyle.h"

namespace orbo::render {

QString rawValue(KnobWaveStyle style) {
    switch (style) {
    case KnobWaveStyle::off:
        return QStringLiteral("off");
    case KnobWaveStyle::analyzer:
        return QStringLiteral("analyzer");
    case KnobWaveStyle::eqGraph:
        return QStringLiteral("eqGraph");
    case KnobWaveStyle::bars:
        return QStringLiteral("bars");
    case KnobWaveStyle::classic:
        return QStringLiteral("classic");
    case KnobWaveStyle::ribbon:
        return QStringLiteral("ribbon");
    case KnobWaveStyle::contours:
        return QStringLiteral("contours");
    }
    // Reached only for a value outside the listed enumerators; it gets the ribbon's raw value,
    // which parses back to the ribbon.
    return QStringLiteral("ribbon");
}

QString title(KnobWaveStyle style) {
    switch (style) {
    case KnobWaveStyle::off:
        return QStringLiteral("Off");
    case KnobWaveStyle::analyzer:
        return QStringLiteral("Spectrum analyzer");
    case KnobWaveStyle::eqGraph:
        return QStringLiteral("EQ graph");
    case KnobWaveStyle::bars:
        return QStringLiteral("Mirrored bars");
    case KnobWaveStyle::classic:
        return QStringLiteral("Waveform");
    case KnobWaveStyle::ribbon:
        return QStringLiteral("Ribbon");
    case KnobWaveStyle::contours:
        return QStringLiteral("Rainbow lobes");
    }
    return QStringLiteral("Ribbon");
}

KnobWaveStyle parseKnobWaveStyle(const QString& raw) {
    // Tries the styles in menu order. Because the raw values are all different, at most one style
    // can match.
    for (KnobWaveStyle style : allKnobWaveStyles)
        if (raw == rawValue(style)) return style;
    return KnobWaveStyle::ribbon;
}

bool isBackdropStyle(KnobWaveStyle style) {
    // Off, ribbon and contours give false.
    return style == KnobWaveStyle::analyzer || style == KnobWaveStyle::eqGraph ||
           style == KnobWaveStyle::bars || style == KnobWaveStyle::classic;
}

} // namespace orbo::render
