/*
 * Decides and changes whether the program opens at login, through a desktop autostart entry file.
 * enabled reads the user's entry if it is a file, and otherwise the first system entry of the same
 * name that is found. It treats the program as opening unless that entry's main group says
 * Hidden=true. setEnabled writes a full entry to switch on, a copy marked Hidden=true to override
 * a system entry, or otherwise removes the user's entry; every write goes through QSaveFile.
 */
#include "settings/LoginItem.h"

#include "settings/SettingsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace orbo {

LoginItem::LoginItem(QString entryPath, QString program, QStringList systemFolders)
    : entryPath_(std::move(entryPath)), program_(std::move(program)),
      systemFolders_(std::move(systemFolders)) {}

LoginItem::LoginItem()
    : LoginItem(defaultEntryPath(), QCoreApplication::applicationFilePath(), defaultSystemFolders()) {}

QString LoginItem::defaultEntryPath() {
    // $XDG_CONFIG_HOME, or ~/.config when it is not set.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/autostart/") + QLatin1String(entryName);
}

QStringList LoginItem::defaultSystemFolders() {
    // An empty or unset variable falls back to /etc/xdg.
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
    QStringList folders;
    // Splits on ':' and drops empty parts and relative paths: "/etc/xdg:rel:" gives only
    // /etc/xdg/autostart.
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) folders << dir + QStringLiteral("/autostart");
    return folders;
}

QString LoginItem::systemEntry() const {
    // Folders are tried in list order and the first regular file named entryName wins; when none
    // is found the result is an empty string.
    for (const QString& folder : systemFolders_) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(entryName);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

namespace {
QByteArray readAll(const QString& path) {
    QFile file(path);
    // An unreadable file reads as empty, which isHidden treats as not hidden.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

bool LoginItem::enabled() const {
    // A user entry, when present, decides alone; a system entry counts only when no user entry
    // exists.
    if (QFileInfo(entryPath_).isFile()) return !isHidden(readAll(entryPath_));
    const QString system = systemEntry();
    return !system.isEmpty() && !isHidden(readAll(system));
}

bool LoginItem::setEnabled(bool on) {
    if (on) {
        const QByteArray content = entryContent(program_);
        // Empty content means execArgument rejected the program path, and nothing is written then.
        if (content.isEmpty()) {
            qCWarning(lcSettings) << "cannot start" << program_ << "from an autostart entry";
            return false;
        }
        return writeAtomically(entryPath_, content);
    }
    if (!systemEntry().isEmpty()) {
        QByteArray hidden = entryContent(program_);
        // When the program path cannot go into an entry, a minimal entry still carries the Hidden
        // line.
        if (hidden.isEmpty()) hidden = "[Desktop Entry]\nType=Application\nName=Orbo Visualizer\n";
        return writeAtomically(entryPath_, hidden + "Hidden=true\n");
    }
    // With no system entry, switching off means removing the user's entry, and an entry that is
    // already absent counts as success.
    if (!QFileInfo::exists(entryPath_)) return true;
    if (QFile::remove(entryPath_)) return true;
    qCWarning(lcSettings) << "could not remove" << entryPath_;
    return false;
}

bool LoginItem::writeAtomically(const QString& path, const QByteArray& content) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcSettings) << "could not create" << folder;
        return false;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves the old entry as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        qCWarning(lcSettings) << "could not write" << path << file.errorString();
        return false;
    }
    return true;
}

QString LoginItem::execArgument(const QString& program) {
    for (QChar c : program)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
    // Inside double quotes, ", `, $ and \ take a backslash; then the value's own escaping
    // doubles every backslash; a literal % is written %% (field codes).
    QString quoted;
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    // Example: /opt/x$y/run 50% becomes "/opt/x\\$y/run 50%%", and each single backslash in the
    // path becomes four.
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray LoginItem::entryContent(const QString& program) {
    const QString exec = execArgument(program);
    if (exec.isEmpty()) return {};
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Orbo Visualizer\n"
                          "Comment=Moving pictures of the music your computer plays\n"
                          "Exec=%1\n"
                          "Icon=orbo-visualizer\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec)
        .toUtf8();
}

bool LoginItem::isHidden(const QByteArray& content) {
    bool inMainGroup = false;
    // Group headers switch whether the lines that follow are in [Desktop Entry]; comments, blank
    // lines and lines without '=' are skipped, and the first Hidden key in that group decides.
    for (QByteArray line : content.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const int equals = line.indexOf('=');
        if (!inMainGroup || equals < 0) continue;
        // Key and value are trimmed and compared exactly: "Hidden = true" counts, "Hidden=True"
        // does not.
        if (line.left(equals).trimmed() == "Hidden") return line.mid(equals + 1).trimmed() == "true";
    }
    return false;
}

} // namespace orbo
