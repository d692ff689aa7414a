// Care of the files the user's data lives in (the settings file, the learned clips): a write
// lands whole or not at all and says the system's own reason when it fails ("No space left on
// device"), and a file that cannot be read is moved aside rather than written over.
//
//     if (const QString why = FileCare::writeAtomically(path, bytes); !why.isEmpty())
//         qCWarning(lc) << "could not save" << path << ":" << why;
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace orbo::FileCare {

// Moved-aside copies kept next to a file; older ones are removed.
inline constexpr int keptCopies = 3;

// Writes content to "<path>.saving-XXXXXX" beside path, flushes it to the disk and renames it
// over path, so a crash leaves the old file or the new one. The new file keeps the old one's
// permissions (owner-only for a new file). Returns why it failed, in the system's words, or
// empty. The folder must exist. Any thread.
QString writeAtomically(const QString& path, const QByteArray& content);

// The name every temporary file of a write to path starts with.
QString temporaryPrefix(const QString& path);

// Removes the temporaries of writes to path that were cut short (the process was killed before
// its rename) and are older than `before`; nothing else.
void removeStaleTemporaries(const QString& path, const QDateTime& before);

// Renames path to "<path>.unreadable-<date and time>" and removes all but the newest keptCopies
// such copies. Returns the new name, or none with the reason in error.
std::optional<QString> moveAside(const QString& path, QString* error = nullptr);

// The system's words for an errno value.
QString errorText(int error);

} // namespace orbo::FileCare
