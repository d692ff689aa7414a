// Care of the settings file itself: a file that cannot be read cleanly is moved aside before
// anything is written over it (at most a few such copies are kept), an oversized one is not
// parsed at all, and failures to read or write it are put into words for the user.
#pragma once

#include <QString>
#include <optional>

namespace orbo::SettingsFile {

// Larger files are not parsed: no real settings file comes near this.
inline constexpr qint64 maxBytes = 1024 * 1024;
// Moved-aside copies kept next to the file; older ones are removed.
inline constexpr int keptCopies = 3;

// Why the file at path cannot be read, or none when it can (or does not exist).
std::optional<QString> readProblem(const QString& path);

// Renames path to "<path>.unreadable-<date and time>" and removes all but the newest
// keptCopies such copies. Returns the new name, or none with the reason in error.
std::optional<QString> moveAside(const QString& path, QString* error = nullptr);

// Why path (or the folder it would be created in) cannot be written right now.
QString writeProblem(const QString& path);

} // namespace orbo::SettingsFile
