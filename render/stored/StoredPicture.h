// The picture's settings as the settings store holds them: the style and the keys of the
// ribbon and the lobes, read into the value records the pictures are drawn with. The views
// and orbo-tool read them here when a setting changes; the pictures never see the store.
#pragma once

#include "render/StylePicture.h"

namespace orbo {
class SettingsStore;
}

namespace orbo::render {

// The style the "knobWaveStyle" setting selects (unknown text: the ribbon).
KnobWaveStyle storedStyle(const SettingsStore& store);

RibbonSettings storedRibbonSettings(const SettingsStore& store);
ContourSettings storedContourSettings(const SettingsStore& store);
PictureSettings storedPictureSettings(const SettingsStore& store);

} // namespace orbo::render
