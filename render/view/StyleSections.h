// The style sections of the controls panel: a divider, a heading and the sliders of the
// contour lobes ("RAINBOW LOBES") or of the ribbon ("RIBBON"), with a note and a reset
// button that puts the sliders, and only the sliders, back to their defaults.
#pragma once

#include "render/view/SliderRow.h"

#include <QString>
#include <vector>

namespace orbo {

class SettingsStore;

namespace controls {

struct SliderSpec {
    const char* label;
    const char* key;
    SliderRow::Range range;
    QString (*text)(double);
};

struct SectionSpec {
    const char* heading;
    std::vector<SliderSpec> sliders;
    const char* note;
    const char* resetLabel;
};

const SectionSpec& lobeSection();
const SectionSpec& ribbonSection();

// The section's sliders back to the absent values of their keys.
void resetSection(SettingsStore& settings, const SectionSpec& section);

// The widget of a section: divider, heading, then 6 points apart the slider rows, the note
// and the reset button.
QWidget* newSectionWidget(SettingsStore& settings, const SectionSpec& section, QWidget* parent = nullptr);

} // namespace controls
} // namespace orbo
