// What the settings file may be: larger files are not parsed, and a file that cannot be
// opened is said in words.
#pragma once

#include <QString>
#include <optional>

namespace orbo::SettingsFile {

// Larger files are not parsed: no real settings file comes near this.
inline constexpr qint64 maxBytes = 1024 * 1024;

// Why the file at path cannot be read, or none when it can (or does not exist).
std::optional<QString> readProblem(const QString& path);

} // namespace orbo::SettingsFile
