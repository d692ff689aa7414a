// Locking the session through logind, or through the session's screen saver service.
#include "saver/SessionLock.h"

#include "saver/SaverLog.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QTimer>
#include <unistd.h>
#include <utility>

namespace orbo {

namespace {

// The names logind publishes on the system bus. Session lookups go to the manager object, and Lock
// goes to the session object at the path a lookup returns.
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString logindSession = QStringLiteral("org.freedesktop.login1.Session");

// Prefers the error's message text; a reply whose message is empty is reported by its error name
// instead.
QString errorText(const QDBusMessage& reply) {
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

// Builds a reason such as "no system bus: " followed by the connection's last error when one was
// recorded. It is carried into the next fallback's message.
QString busProblem(const QDBusConnection& bus, const QString& which) {
    QString why = QStringLiteral("no %1 bus").arg(which);
    if (bus.lastError().isValid()) why += QStringLiteral(": ") + bus.lastError().message();
    return why;
}

} // namespace

// Either test is enough, so a session that sets only WAYLAND_DISPLAY still counts as Wayland.
bool sessionIsWayland() {
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Delegates to the two-bus constructor; that one lets callers supply other connections in place of
// the process's system and session buses.
SessionLock::SessionLock(QObject* parent)
    : SessionLock(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent) {}

SessionLock::SessionLock(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent), systemBus_(systemBus), sessionBus_(sessionBus) {}

// The callback is stored before anything is asked, because every branch of the chain ends in
// finish(), which takes done_ from here. With no system bus, logind is skipped and its reason goes
// straight to the screen saver fallback.
void SessionLock::lock(Done done) {
    done_ = std::move(done);
    if (!systemBus_.isConnected()) {
        askScreenSaver(busProblem(systemBus_, QStringLiteral("system")));
        return;
    }
    askLogindForSession();
}

// The watcher is parented to this object, so an unanswered call goes with it. It is freed with
// deleteLater because it is still emitting finished while the slot runs.
void SessionLock::whenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [then = std::move(then)](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                then(answered->reply());
            });
}

// Our own session, as logind knows this process.
void SessionLock::askLogindForSession() {
    // Looks up the session by this process's id, sent as quint32; a successful reply's first
    // argument is the session's object path.
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, logindPath, logindManager,
                                                       QStringLiteral("GetSessionByPID"));
    call << quint32(getpid());
    whenAnswered(systemBus_.asyncCall(call, callTimeoutMs), [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            lockLogindSession(reply.arguments().first().value<QDBusObjectPath>().path());
        else
            askLogindByName(errorText(reply));
    });
}

// A process outside the session's scope (started by a service manager, say) still has the
// session it belongs to in its environment.
void SessionLock::askLogindByName(const QString& firstError) {
    // The earlier error is kept, so if the environment names no session the final reason still
    // says why logind refused the lookup by pid.
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (id.isEmpty()) {
        askScreenSaver(QStringLiteral("logind: ") + firstError);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, logindPath, logindManager,
                                                       QStringLiteral("GetSession"));
    call << id;
    whenAnswered(systemBus_.asyncCall(call, callTimeoutMs), [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            lockLogindSession(reply.arguments().first().value<QDBusObjectPath>().path());
        else
            askScreenSaver(QStringLiteral("logind: ") + errorText(reply));
    });
}

// Success needs only a plain reply with no arguments; any error drops to the screen saver service,
// prefixed "logind: ".
void SessionLock::lockLogindSession(const QString& path) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(logindService, path, logindSession, QStringLiteral("Lock"));
    whenAnswered(systemBus_.asyncCall(call, callTimeoutMs), [this, path](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage) {
            qCInfo(lcSaver) << "the session" << path << "was asked to lock";
            finish(true, {});
        } else {
            askScreenSaver(QStringLiteral("logind: ") + errorText(reply));
        }
    });
}

// The reasons accumulate, so a total failure reads "logind: A; the session's screen saver: B", or
// ends with the bus problem when the session bus is not connected.
void SessionLock::askScreenSaver(const QString& logindError) {
    if (!sessionBus_.isConnected()) {
        finish(false,
               logindError + QStringLiteral("; ") + busProblem(sessionBus_, QStringLiteral("session")));
        return;
    }
    const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/ScreenSaver"), service, QStringLiteral("Lock"));
    whenAnswered(sessionBus_.asyncCall(call, callTimeoutMs), [this, logindError](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage) {
            qCInfo(lcSaver) << "the session's screen saver was asked to lock (logind could not:"
                            << logindError << ")";
            finish(true, {});
        } else {
            finish(false, logindError + QStringLiteral("; the session's screen saver: ") + errorText(reply));
        }
    });
}

// An empty done_ means no lock() is pending, so a second finish does nothing. std::exchange clears
// done_ before the deferred call runs, so the callback fires at most once per lock().
void SessionLock::finish(bool locked, const QString& why) {
    if (!done_) return;
    if (!locked) qCWarning(lcSaver) << "the session could not be locked:" << why;
    // Never inside lock() itself, even when the answer is known at once.
    QTimer::singleShot(0, this,
                       [this, done = std::exchange(done_, nullptr), locked, why] { done(locked, why); });
}

} // namespace orbo
