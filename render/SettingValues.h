// Reading the picture settings. A stored number that is not finite ("nan", "inf" typed
// into the settings file) would poison the smoothers for good (an angle that is NaN never
// eases back), so it reads as the key's absent value, like any other unreadable value.
#pragma once

#include "app/store/SettingsStore.h"

#include <cmath>

namespace orbo::render {

inline double finiteSetting(const SettingsStore& store, const char* key) {
    const double v = store.real(key);
    if (std::isfinite(v)) return v;
    const auto row = findSettingKey(key);
    return row ? row->absent.toDouble() : 0.0;
}

} // namespace orbo::render
