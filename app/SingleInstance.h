// One OrboDisplay per user session. The first instance listens on a local socket in the
// user's private runtime folder; a later launch finds it there, asks it to show its window
// and exits, so starting the program again is also the way back to a hidden window on a
// desktop without a tray.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace orbo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);

    // The socket's path: <runtime folder>/orbo-visualizer.instance.
    static QString socketPath();

    // True when a running instance took the request to show its window (this launch should
    // then end); false when there is none.
    static bool askRunningToShow();

    // Becomes the running instance. A socket left behind by a crashed instance is replaced.
    // False (with a log line) when the socket cannot be made; the program then runs alone.
    bool listen();

signals:
    // A later launch asked for the window.
    void showRequested();

private:
    void serve();

    QLocalServer server_;
};

} // namespace orbo
