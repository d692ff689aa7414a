// The options `orbo-tool render` and `orbo-tool video` share: the style by name, the
// settings overrides (--set KEY=VALUE) and the canvas; and the private settings a picture is
// drawn with, copied from the user's.
#pragma once

#include "render/KnobWaveStyle.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

class QCommandLineParser;

namespace orbo {
class SettingsStore;
}

namespace orbo::tool {

using SettingOverrides = std::vector<std::pair<QString, QVariant>>;

// "off, analyzer, eqGraph, bars, classic, ribbon, contours".
QString styleNames();

// A style by its raw name. Asked for by name, a style that is no style is a mistake (the
// application draws an unknown stored style as the ribbon): the error lists the styles.
std::optional<render::KnobWaveStyle> parseStyle(const QString& raw, QString* error);

// Every --set KEY=VALUE, checked against the settings table and typed.
std::optional<SettingOverrides> parseOverrides(const QStringList& values, QString* error);

// --canvas: "gl" or "raster"; none, with the error, for anything else.
std::optional<bool> parseCanvasIsGL(const QString& value, QString* error);

// The settings a picture is drawn with, in a private store: a copy of the user's, with the
// style (none: the user's own), then the overrides. The file is the only input: nothing is
// played through (so there is no picture delay), and no clips are learned from it.
void prepareSettings(SettingsStore& store, std::optional<render::KnobWaveStyle> style,
                     const SettingOverrides& overrides);

} // namespace orbo::tool
