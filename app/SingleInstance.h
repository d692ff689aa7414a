// One OrboDisplay per user and X display. The first instance listens on a local socket in the
// user's private runtime folder, named after the display; a later launch on the same display
// finds it there, hands over what its command line asks for (show the window, a style, full
// screen, the tray, the screen saver) and exits, so starting the program again is also the way
// back to a hidden window on a desktop without a tray. A launch on another display (a second
// seat, DISPLAY=:1 beside :0) runs an instance of its own.
#pragma once

#include "app/LaunchRequest.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace orbo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);

    // The X display this program runs on (":0"); empty off X11.
    static QString displayName();
    // The display's part of the socket name: the screen number dropped (":0.1" is ":0") and
    // every character that does not belong in a file name replaced (":0" gives "_0").
    static QString instanceKey(const QString& displayName);
    // <runtime folder>/orbo-visualizer-<instance key>.instance; without a display,
    // orbo-visualizer.instance.
    static QString socketPath(const QString& displayName = SingleInstance::displayName());

    // True when a running instance on this display took the request (this launch should then
    // end); false when there is none.
    static bool passToRunning(const LaunchRequest& request);

    // Becomes the running instance. A socket left behind by a crashed instance is replaced.
    // False (with a log line) when the socket cannot be made; the program then runs alone.
    bool listen();

signals:
    // A later launch asked for this.
    void requested(const LaunchRequest& request);

private:
    void serve();

    QLocalServer server_;
};

} // namespace orbo
