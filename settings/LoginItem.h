// "Open at login": the desktop's autostart entry of the application,
// $XDG_CONFIG_HOME/autostart/orbo-visualizer.desktop (normally ~/.config/autostart). The
// application opens at login when that entry exists and is not marked Hidden=true (without
// an entry of the user's own, an entry of the same name in the system's autostart folders
// decides, as the desktop does it). Entries are written atomically.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orbo {

class LoginItem {
public:
    static constexpr const char* entryName = "orbo-visualizer.desktop";

    // The user's entry path, the program to start, and the system's autostart folders
    // ($XDG_CONFIG_DIRS/autostart, normally /etc/xdg/autostart).
    LoginItem(QString entryPath, QString program, QStringList systemFolders);
    // The user's own entry, this program, the system's folders.
    LoginItem();

    static QString defaultEntryPath();
    static QStringList defaultSystemFolders();

    const QString& entryPath() const { return entryPath_; }

    // What is on disk now.
    bool enabled() const;
    // Writes or removes the entry; false (and a log line) when that failed. When a system
    // entry of the same name exists, switching off writes a Hidden=true entry instead, which
    // is how a user turns such an entry off.
    bool setEnabled(bool on);

    // The entry that starts program, or empty when the path cannot be written into an entry.
    static QByteArray entryContent(const QString& program);
    // True when the [Desktop Entry] group of an entry says Hidden=true.
    static bool isHidden(const QByteArray& content);
    // The program path as one argument of an Exec line, quoted and escaped as the desktop
    // entry format wants; empty when it cannot be expressed (control characters).
    static QString execArgument(const QString& program);

private:
    QString systemEntry() const;
    static bool writeAtomically(const QString& path, const QByteArray& content);

    QString entryPath_;
    QString program_;
    QStringList systemFolders_;
};

} // namespace orbo
