// What a start of OrboDisplay asks for on its command line: a display style, full screen,
// staying in the tray, the screen saver at once. The first start does it itself; a later one
// hands it to the running instance as a few lines of text over the instance socket.
//
//     OrboDisplay --style bars --fullscreen   →   "style bars", "fullscreen", "done"
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orbo {

struct LaunchRequest {
    QString style; // a style's stored name ("bars"); empty leaves the style as it is
    bool fullScreen = false;
    bool hidden = false; // the window stays in the tray (is put there, for a running instance)
    bool startSaver = false;

    // The names --style accepts.
    static QStringList styleNames();
    // The stored name of a style given in any letter case; empty when it is no style.
    static QString styleNamed(const QString& name);

    // The request as lines for the running instance, "done" last. A plain start asks for the
    // window.
    QList<QByteArray> lines() const;
    // Takes one line (without its newline) into the request; false for a line that is no
    // command, which changes nothing.
    bool readLine(const QByteArray& line);

    bool operator==(const LaunchRequest&) const = default;
};

} // namespace orbo
