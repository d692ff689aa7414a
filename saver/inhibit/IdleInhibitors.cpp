/*
 * Answers whether idle is held off by asking the X server first and the D-Bus services second.
 * holder() falls back to SessionInhibitors only when no other X client suspends the screen saver.
 * held() calls holder() and logs only when the holder text changes.
 */
#include "saver/inhibit/IdleInhibitors.h"

#include "saver/inhibit/X11Suspensions.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <unistd.h>

namespace orbo::inhibit {

namespace {
Q_LOGGING_CATEGORY(lcIdle, "orbo.saver.inhibit")
} // namespace

IdleInhibitors::IdleInhibitors(Display* display, SessionInhibitors session, pid_t ownPid)
    : display_(display), session_(std::move(session)), ownPid_(ownPid) {}

std::optional<QString> IdleInhibitors::holder() {
    if (const auto suspension = otherClientSuspension(display_, ownPid_)) {
        // A pid of 0 means the server could not name the client; the timeout fallback always
        // returns such a Suspension, so no program can be named.
        if (suspension->pid <= 0) return QStringLiteral("an X client");
        return QStringLiteral("X client %1 (pid %2)")
            .arg(suspension->program.isEmpty() ? QStringLiteral("?") : suspension->program)
            .arg(suspension->pid);
    }
    return session_.holder();
}

bool IdleInhibitors::held() {
    const std::optional<QString> who = holder();
    // Holders are compared by their text, so a hold that passes from one holder to another logs
    // once, and a hold that ends logs once.
    if (who != lastHolder_) {
        if (who)
            qCInfo(lcIdle).noquote() << "the screen saver waits: idle is held off by" << *who;
        else
            qCInfo(lcIdle).noquote() << "idle is no longer held off";
        lastHolder_ = who;
    }
    return who.has_value();
}

std::unique_ptr<IdleInhibitors> makeSessionIdleInhibitors() {
    Display* display = nullptr;
    // Without a running QGuiApplication or outside X11, display stays null and only the D-Bus
    // inhibitors are asked.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        display = x11->display();
    // The shared_ptr keeps the timer alive inside the copied lambda, which gives seconds since
    // creation on a steady clock; 1500 ms elapsed reads as 1.5.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    SessionInhibitors session(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), ::getpid(),
                              [clock] { return double(clock->elapsed()) / 1000.0; });
    return std::make_unique<IdleInhibitors>(display, std::move(session), ::getpid());
}

} // namespace orbo::inhibit
