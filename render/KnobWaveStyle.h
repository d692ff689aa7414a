// The display styles: their stored raw values ("knobWaveStyle") and menu titles.
#pragma once

#include <QString>
#include <array>

namespace orbo::render {

enum class KnobWaveStyle { off, analyzer, eqGraph, bars, classic, ribbon, contours };

// Every style in menu order.
inline constexpr std::array<KnobWaveStyle, 7> allKnobWaveStyles{
    KnobWaveStyle::off,     KnobWaveStyle::analyzer, KnobWaveStyle::eqGraph, KnobWaveStyle::bars,
    KnobWaveStyle::classic, KnobWaveStyle::ribbon,   KnobWaveStyle::contours};

QString rawValue(KnobWaveStyle style);
QString title(KnobWaveStyle style);
// Exact, case-sensitive match against the raw values; anything else counts as the ribbon.
KnobWaveStyle parseKnobWaveStyle(const QString& raw);
// True for the four styles the wave backdrop draws.
bool isBackdropStyle(KnobWaveStyle style);

} // namespace orbo::render
