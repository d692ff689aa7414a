// Handing the screen lock to the desktop session. On a Wayland session this program runs
// through XWayland, where X11 grabs and stacking bind only other X clients: the compositor's
// shortcuts and every Wayland window stay reachable whatever the saver does. A saver that needs
// a password there asks the session to lock instead, and shows its picture without a lock of
// its own.
//
//   if (sessionIsWayland()) {
//       auto* lock = new SessionLock(this);
//       lock->lock([](bool ok, const QString& why) { ... });   // later, on this thread
//   }
//
// It asks logind for our session (GetSessionByPID, else $XDG_SESSION_ID) and calls that
// session's Lock, which the session's own lock screen answers; without logind, or when logind
// refuses, it asks the session bus's org.freedesktop.ScreenSaver to Lock. Only a call that was
// answered counts as locked; anything else is a failure with its reasons.
#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <functional>

class QDBusPendingCall;

namespace orbo {

// True when the desktop session is a Wayland one (XDG_SESSION_TYPE=wayland, or WAYLAND_DISPLAY
// set), even though this program itself talks X11 through XWayland.
bool sessionIsWayland();

class SessionLock : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool locked, const QString& why)>;
    static constexpr int callTimeoutMs = 5000;

    explicit SessionLock(QObject* parent = nullptr); // the system and session buses
    SessionLock(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                QObject* parent = nullptr);

    // Asks once; `done` runs later on this object's thread, exactly once.
    void lock(Done done);

private:
    void askLogindForSession();
    void askLogindByName(const QString& firstError);
    void lockLogindSession(const QString& path);
    void askScreenSaver(const QString& logindError);
    void finish(bool locked, const QString& why);
    void whenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> then);

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    Done done_;
};

} // namespace orbo
