/*
 * Holds the table of the 32 persisted settings, each with its type and absent value, and finds a
 * row by its key name.
 */
#include "store/SettingsKeys.h"

namespace orbo {

const std::array<SettingKey, 32>& settingKeys() {
    using T = SettingType;
    // Built once, on the first call, as a function-local static and returned by reference. Integer
    // defaults are qint64 and Double defaults are double literals (-16.0, not -16), so each
    // QVariant holds the table's type rather than an int.
    static const std::array<SettingKey, 32> table = {{
        {keys::inputDeviceName, T::String, QString()},
        {keys::outputDeviceName, T::String, QString()},
        {keys::inputChannelPair, T::Integer, qint64(0)},
        {keys::displayGainDb, T::Double, -16.0},
        {keys::displayLimiter, T::Double, 0.0},
        {keys::displayTargetDb, T::Double, -20.0},
        {keys::displayDelayMs, T::Double, 0.0},
        {keys::idlePatterns, T::Bool, true},
        {keys::learnMusic, T::Bool, true},
        {keys::saverIdleMinutes, T::Integer, qint64(0)},
        {keys::saverRequirePassword, T::Bool, false},
        {keys::saverAllScreens, T::Bool, true},
        {keys::pictureScreen, T::String, QString()},
        {keys::unlockOffsetX, T::Double, 0.0},
        {keys::unlockOffsetY, T::Double, 0.0},
        {keys::knobWaveStyle, T::String, QStringLiteral("ribbon")},
        {keys::settingsPanelShown, T::Bool, true},
        {keys::ribbonWindowTube, T::Bool, false},
        {keys::ribbonWindowSpinOn, T::Bool, false},
        {keys::ribbonWindowDrift, T::Bool, false},
        {keys::ribbonWindowRandom, T::Double, 0.0},
        {keys::ribbonWindowSpinSpeed, T::Double, 0.3},
        {keys::ribbonWindowAngle, T::Double, 30.0},
        {keys::ribbonWindowTilt, T::Double, 15.0},
        {keys::ribbonWindowSolid, T::Double, 0.5},
        {keys::ribbonPetals, T::Double, 24.0},
        {keys::lobeBands, T::Double, 16.0},
        {keys::lobeSize, T::Double, 0.4},
        {keys::lobeSpinOn, T::Bool, false},
        {keys::lobeSpinSpeed, T::Double, 0.3},
        {keys::lobeSep, T::Double, 0.6},
        {keys::lobeLines, T::Double, 32.0},
    }};
    return table;
}

std::optional<SettingKey> findSettingKey(std::string_view name) {
    // A linear, case-sensitive scan that compares the text of the names, not their pointers. It
    // returns a copy of the first matching row, or none for an unknown name.
    for (const auto& key : settingKeys())
        if (name == key.name) return key;
    return std::nullopt;
}

} // namespace orbo
