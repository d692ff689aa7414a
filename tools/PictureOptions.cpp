/*
 * Parses the command-line values shared by the render and video commands and fills the settings
 * store a picture is drawn with. Each parser stops at the first bad value, sets a one-line error
 * and returns none. prepareSettings copies each stored user value of the settings table into the
 * given store, then applies the fixed changes, the style and the overrides in that order, so an
 * override of the style key wins over --style.
 */
#include "tools/PictureOptions.h"

#include "store/SettingsStore.h"

namespace orbo::tool {

// The names come in the order of allKnobWaveStyles, separated by ", ".
QString styleNames() {
    QStringList names;
    for (render::KnobWaveStyle style : render::allKnobWaveStyles)
        names << render::rawValue(style);
    return names.join(QStringLiteral(", "));
}

std::optional<render::KnobWaveStyle> parseStyle(const QString& raw, QString* error) {
    for (render::KnobWaveStyle candidate : render::allKnobWaveStyles)
        if (render::rawValue(candidate) == raw) return candidate;
    *error = QStringLiteral("--style: '%1' is not a style (styles: %2)").arg(raw, styleNames());
    return std::nullopt;
}

std::optional<SettingOverrides> parseOverrides(const QStringList& values, QString* error) {
    SettingOverrides overrides;
    for (const QString& v : values) {
        // The split is at the first '=': "a=b=c" gives key "a" and value "b=c".
        const qsizetype eq = v.indexOf(QLatin1Char('='));
        // -1 means no '=' and 0 means an empty key, as in "=5". "KEY=" passes on with an empty
        // value for the type parser to judge.
        if (eq <= 0) {
            *error = QStringLiteral("--set: '%1' is not KEY=VALUE").arg(v);
            return std::nullopt;
        }
        const QString key = v.left(eq);
        const auto row = findSettingKey(key.toStdString());
        if (!row) {
            *error = QStringLiteral("--set: '%1' is not a setting").arg(key);
            return std::nullopt;
        }
        // The value text is converted to the type of the setting's row, so one string becomes a
        // bool, number or text as the key requires.
        const auto value = SettingsStore::parse(QVariant(v.mid(eq + 1)), row->type);
        if (!value) {
            *error = QStringLiteral("--set: '%1' is not a valid value for %2").arg(v.mid(eq + 1), key);
            return std::nullopt;
        }
        // Duplicate keys are kept in order. prepareSettings applies them in turn, so the last one
        // wins.
        overrides.emplace_back(key, *value);
    }
    return overrides;
}

std::optional<bool> parseCanvasIsGL(const QString& value, QString* error) {
    if (value == QLatin1String("gl")) return true;
    if (value == QLatin1String("raster")) return false;
    *error = QStringLiteral("--canvas: '%1' is not raster or gl").arg(value);
    return std::nullopt;
}

void prepareSettings(SettingsStore& store, std::optional<render::KnobWaveStyle> style,
                     const SettingOverrides& overrides) {
    const SettingsStore user(SettingsStore::Access::ReadOnly);
    for (const SettingKey& key : settingKeys())
        if (user.contains(key.name)) store.setValue(key.name, user.value(key.name));
    // These fixed changes come after the copy, so they hold whatever the user stored. A --set of
    // the same key still overrides them.
    store.remove(keys::outputDeviceName);
    store.setValue(keys::learnMusic, false);
    if (style) store.setValue(keys::knobWaveStyle, render::rawValue(*style));
    for (const auto& [key, value] : overrides)
        store.setValue(key.toUtf8().constData(), value);
}

} // namespace orbo::tool
