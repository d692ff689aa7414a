/*
 * Says in words why the settings file cannot be opened for reading.
 */
#include "store/SettingsFile.h"

#include <QFile>
#include <QFileInfo>

namespace orbo::SettingsFile {

std::optional<QString> readProblem(const QString& path) {
    const QFileInfo info(path);
    // A dangling link exists as a link, so it goes on to the open, which fails and reports why.
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    QFile file(path);
    if (info.isDir()) return QStringLiteral("it is a folder");
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    return std::nullopt;
}

} // namespace orbo::SettingsFile
