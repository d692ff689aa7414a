// One OrboDisplay per user and X display. The first instance listens on a local socket in the
// user's private runtime folder, named after the display, and holds a lock file beside it for as
// long as it runs; a later launch on the same display finds it there, hands over what its
// command line asks for (show the window, a style, full screen, the tray, the screen saver),
// waits for the instance to confirm and exits, so starting the program again is also the way
// back to a hidden window on a desktop without a tray. A launch on another display (a second
// seat, DISPLAY=:1 beside :0) runs an instance of its own.
//
// The lock tells a busy instance (stopped, or in a long frame) from a crashed one: the kernel
// lets go of a crashed instance's lock, so only then is its socket replaced.
#pragma once

#include "app/LaunchRequest.h"

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <chrono>

class QDeadlineTimer;

namespace orbo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a later launch waits for the running instance to take its request: long enough
    // for a start-up with a first frame of OpenGL on a loaded machine without a GPU.
    static constexpr std::chrono::milliseconds answerWait{30000};

    enum class Start {
        Handed,   // the running instance took the request; this launch ends
        Running,  // this process is the instance of its display now
        NoAnswer, // an instance holds the display but did not confirm in time (errorString)
    };

    // The instance of this program's display.
    explicit SingleInstance(QObject* parent = nullptr);
    explicit SingleInstance(const QString& socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The X display this program runs on (":0"); empty off X11.
    static QString displayName();
    // The display's part of the socket name: the screen number dropped (":0.1" is ":0") and
    // every character that does not belong in a file name replaced (":0" gives "_0").
    static QString instanceKey(const QString& displayName);
    // <runtime folder>/orbo-visualizer-<instance key>.instance; without a display,
    // orbo-visualizer.instance. The lock file is this name with ".lock" added.
    static QString socketPath(const QString& displayName = SingleInstance::displayName());

    // Hands the request to the instance of this display, or becomes that instance when there is
    // none (a socket left by a crashed instance is replaced). An instance that is still starting
    // or busy is waited for, up to `wait`; it is never replaced.
    Start start(const LaunchRequest& request, std::chrono::milliseconds wait = answerWait);
    // Why the last start gave NoAnswer.
    QString errorString() const { return error_; }

signals:
    // A later launch asked for this.
    void requested(const LaunchRequest& request);

private:
    enum class Handover { Taken, NoInstance, Unanswered };
    enum class Lock { Held, HeldElsewhere, Unavailable };
    Handover handOver(const LaunchRequest& request, const QDeadlineTimer& deadline);
    Lock lockDisplay();
    void listen(bool locked);
    void serve();

    QString path_;
    int lockFd_ = -1;
    QString error_;
    QLocalServer server_;
};

} // namespace orbo
