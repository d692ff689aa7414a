// The one table of every persisted setting: key, type and the value an absent key reads as.
#pragma once

#include <QVariant>
#include <array>
#include <optional>
#include <string_view>

namespace orbo {

enum class SettingType { String, Bool, Integer, Double };

struct SettingKey {
    const char* name;
    SettingType type;
    QVariant absent; // the value an absent key (or a value of another type) reads as
};

// Key names, so that a misspelt key is a compile error rather than a silent default.
namespace keys {
// capture and display model
inline constexpr const char* inputDeviceName = "inputDeviceName";
inline constexpr const char* outputDeviceName = "outputDeviceName";
inline constexpr const char* inputChannelPair = "inputChannelPair";
inline constexpr const char* displayGainDb = "displayGainDb";
inline constexpr const char* displayLimiter = "displayLimiter";
inline constexpr const char* displayTargetDb = "displayTargetDb";
inline constexpr const char* displayDelayMs = "displayDelayMs";
inline constexpr const char* idlePatterns = "idlePatterns";
inline constexpr const char* learnMusic = "learnMusic";
// screen saver
inline constexpr const char* saverIdleMinutes = "saverIdleMinutes";
inline constexpr const char* saverRequirePassword = "saverRequirePassword";
inline constexpr const char* saverAllScreens = "saverAllScreens";
// the screen that shows the picture in full screen and in the screen saver, by its name
inline constexpr const char* pictureScreen = "pictureScreen";
inline constexpr const char* unlockOffsetX = "unlockOffsetX";
inline constexpr const char* unlockOffsetY = "unlockOffsetY";
// display styles and on-screen controls
inline constexpr const char* knobWaveStyle = "knobWaveStyle";
inline constexpr const char* settingsPanelShown = "settingsPanelShown";
inline constexpr const char* ribbonWindowTube = "ribbonWindowTube";
inline constexpr const char* ribbonWindowSpinOn = "ribbonWindowSpinOn";
inline constexpr const char* ribbonWindowDrift = "ribbonWindowDrift";
inline constexpr const char* ribbonWindowRandom = "ribbonWindowRandom";
inline constexpr const char* ribbonWindowSpinSpeed = "ribbonWindowSpinSpeed";
inline constexpr const char* ribbonWindowAngle = "ribbonWindowAngle";
inline constexpr const char* ribbonWindowTilt = "ribbonWindowTilt";
inline constexpr const char* ribbonWindowSolid = "ribbonWindowSolid";
inline constexpr const char* ribbonPetals = "ribbonPetals";
inline constexpr const char* lobeBands = "lobeBands";
inline constexpr const char* lobeSize = "lobeSize";
inline constexpr const char* lobeSpinOn = "lobeSpinOn";
inline constexpr const char* lobeSpinSpeed = "lobeSpinSpeed";
inline constexpr const char* lobeSep = "lobeSep";
inline constexpr const char* lobeLines = "lobeLines";
} // namespace keys

// All 32 keys, in the order of the settings tables.
const std::array<SettingKey, 32>& settingKeys();

// The table row of a key name, or none for a name that is no setting.
std::optional<SettingKey> findSettingKey(std::string_view name);

} // namespace orbo
