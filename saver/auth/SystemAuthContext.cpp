// polkit CheckAuthorization over QtDBus, with its answers turned into success or an error value.
#include "saver/auth/SystemAuthContext.h"

#include "saver/auth/AuthLog.h"
#include "saver/auth/PolkitWire.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <limits>
#include <unistd.h>

namespace orbo::auth {
namespace {

// libdbus reads INT_MAX as "no time-out": the dialog is up as long as the user needs.
constexpr int noTimeout = std::numeric_limits<int>::max();
// Bound on each blocking query canEvaluate sends to the bus daemon (NameHasOwner, then
// ListActivatableNames), so a stalled daemon costs it about two seconds at most.
constexpr int busQueryTimeoutMs = 1000;

// Reads this process's start time, in clock ticks since boot, from /proc for the polkit subject;
// gives 0 when the file cannot be read or has too few fields.
quint64 ownStartTime() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    QByteArray line = stat.readAll();
    // The command name (field 2) may hold spaces and parentheses; the fields after the last ')'
    // start with field 3, so start-time (field 22) is the 20th of them.
    int close = line.lastIndexOf(')');
    if (close < 0) return 0;
    // close + 2 skips the ')' and the space after it, so fields[0] is field 3 and fields[19] is
    // field 22; "123 (a b) S 1 ..." gives fields[0] == "S".
    QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

// True when the name has an owner now or the bus daemon could start one; otherwise the reason goes
// into *why, which therefore must not be null.
bool busNameAvailable(const QDBusConnection& bus, const QString& name, QString* why) {
    auto ask = [&](const char* method, const QVariantList& args) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
        call.setArguments(args);
        // QDBus::Block waits without running the event loop, so nothing else on this thread runs
        // during the wait of up to one second.
        return bus.call(call, QDBus::Block, busQueryTimeoutMs);
    };
    QDBusMessage owned = ask("NameHasOwner", {name});
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool()) return true;
    // Only a bus error ends the check here; a reply of false, meaning nobody owns the name, falls
    // through to the activation check.
    if (owned.type() == QDBusMessage::ErrorMessage) {
        *why = QStringLiteral("the system bus did not answer: ") + owned.errorMessage();
        return false;
    }
    // polkitd is usually started on demand by the bus, so an activatable name counts as present.
    QDBusMessage activatable = ask("ListActivatableNames", {});
    if (activatable.type() == QDBusMessage::ReplyMessage &&
        activatable.arguments().value(0).toStringList().contains(name))
        return true;
    *why = QStringLiteral("polkit is not running (nobody owns %1 on the system bus)").arg(name);
    return false;
}

// polkit's own cancellation becomes systemCancel, an absent service, bus or name becomes
// notAvailable, and anything else stays failed; the description is the D-Bus message, or the error
// name when the message is empty.
SystemAuthError errorFromDBus(const QDBusError& error) {
    const QString name = error.name();
    SystemAuthError out{SystemAuthCode::failed, error.message().isEmpty() ? name : error.message()};
    if (name == QLatin1String("org.freedesktop.PolicyKit1.Error.Cancelled"))
        out.code = SystemAuthCode::systemCancel;
    else if (error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::NoServer ||
             error.type() == QDBusError::Disconnected ||
             name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        out.code = SystemAuthCode::notAvailable;
    return out;
}

// The dismissed detail is tested before challenge, so a dismissed dialog reports userCancel even
// when challenge is also set.
std::optional<SystemAuthError> errorFromResult(const PolkitAuthorizationResult& result) {
    if (result.authorized) return std::nullopt;
    if (result.details.value(QStringLiteral("polkit.dismissed")) == QLatin1String("true"))
        return SystemAuthError{SystemAuthCode::userCancel, QStringLiteral("Cancelled by the user")};
    // With user interaction allowed, polkit answers "not yet, but a challenge would do" only when no
    // authentication agent is registered for the subject's session.
    if (result.challenge)
        return SystemAuthError{SystemAuthCode::notInteractive,
                               QStringLiteral("no authentication agent is running in this session")};
    return SystemAuthError{SystemAuthCode::failed, QStringLiteral("Authentication failed")};
}

// The id lets CancelCheckAuthorization name this call; a counter makes it unique within the
// process and the pid across processes, e.g. "orbo-4711-1" then "orbo-4711-2". The atomic keeps
// contexts on different threads from drawing the same number.
QString nextCancellationId() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("orbo-%1-%2").arg(getpid()).arg(++counter);
}

} // namespace

// The static initialiser runs the registrations once per process, and thread-safely by C++ rules,
// however many contexts are built.
void registerPolkitWireTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<PolkitSubject>();
        qDBusRegisterMetaType<PolkitAuthorizationResult>();
        return true;
    }();
    (void)once;
}

// pid and start-time together identify the process, so a reused pid is not taken for it; the
// explicit integer widths fix the D-Bus type each detail is sent with.
PolkitSubject ownProcessSubject() {
    PolkitSubject subject;
    subject.kind = QStringLiteral("unix-process");
    subject.details.insert(QStringLiteral("pid"),
                           QVariant::fromValue<quint32>(static_cast<quint32>(getpid())));
    subject.details.insert(QStringLiteral("start-time"), QVariant::fromValue<quint64>(ownStartTime()));
    subject.details.insert(QStringLiteral("uid"), QVariant::fromValue<qint32>(static_cast<qint32>(getuid())));
    return subject;
}

SystemAuthContext::SystemAuthContext(QObject* parent)
    : SystemAuthContext(QDBusConnection::systemBus(), parent) {}

SystemAuthContext::SystemAuthContext(const QDBusConnection& bus, QObject* parent)
    : SystemAuthBox(parent), bus_(bus) {
    registerPolkitWireTypes();
}

// Withdraws any open question, so polkit's dialog does not outlive the context and no answer
// reaches a destroyed object.
SystemAuthContext::~SystemAuthContext() {
    invalidate();
}

bool SystemAuthContext::canEvaluate(SystemAuthError* error) const {
    QString why;
    // A disconnected bus is reported with its last error appended when there is one; a connected
    // bus goes on to the name check, which writes its reason into why.
    if (!bus_.isConnected()) {
        why = QStringLiteral("no system bus");
        if (bus_.lastError().isValid()) why += QStringLiteral(": ") + bus_.lastError().message();
    } else if (busNameAvailable(bus_, QString::fromLatin1(polkitService), &why)) {
        return true;
    }
    if (error) *error = SystemAuthError{SystemAuthCode::notAvailable, why};
    return false;
}

void SystemAuthContext::evaluate(const QString& reason, Reply reply) {
    // A second evaluate is answered with invalidContext through replyLater; after invalidate,
    // replyLater drops even that answer.
    if (used_ || invalidated_) {
        replyLater(std::move(reply),
                   SystemAuthError{SystemAuthCode::invalidContext,
                                   QStringLiteral("this authentication context was already used")});
        return;
    }
    // Set before the availability check, so a context whose first evaluate found polkit missing
    // cannot be asked again.
    used_ = true;
    SystemAuthError why;
    if (!canEvaluate(&why)) {
        replyLater(std::move(reply), why);
        return;
    }
    // reply_ holds the callback only for a real call; the early answers above keep theirs inside
    // the timer lambda.
    reply_ = std::move(reply);
    cancellationId_ = nextCancellationId();
    qCInfo(lcAuth) << "asking polkit for" << unlockActionId << "to" << reason;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(polkitService), QString::fromLatin1(polkitPath),
        QString::fromLatin1(polkitInterface), QStringLiteral("CheckAuthorization"));
    // Arguments in the order of CheckAuthorization's signature: subject, action id, details map,
    // interaction flags, cancellation id.
    call << QVariant::fromValue(ownProcessSubject()) << QString::fromLatin1(unlockActionId)
         << QVariant::fromValue(QMap<QString, QString>()) << polkitAllowUserInteraction << cancellationId_;
    // With no time-out the call stays pending as long as the dialog is open; the watcher is a
    // child of this context, so it goes when the context goes.
    watcher_ = new QDBusPendingCallWatcher(bus_.asyncCall(call, noTimeout), this);
    connect(watcher_, &QDBusPendingCallWatcher::finished, this, &SystemAuthContext::answer);
}

// The context is marked dead and the callback dropped first, so neither answer nor a queued
// replyLater can call it; with a question pending, deleting the watcher stops its finished signal,
// and polkit is asked to close the dialog without waiting for that reply.
void SystemAuthContext::invalidate() {
    invalidated_ = true;
    reply_ = nullptr;
    if (!watcher_) return;
    delete watcher_.data();
    QDBusMessage cancel = QDBusMessage::createMethodCall(
        QString::fromLatin1(polkitService), QString::fromLatin1(polkitPath),
        QString::fromLatin1(polkitInterface), QStringLiteral("CancelCheckAuthorization"));
    cancel << cancellationId_;
    bus_.asyncCall(cancel);
    qCInfo(lcAuth) << "withdrew the polkit question" << cancellationId_;
}

// The watcher is freed with deleteLater because it sent the signal now being handled; the callback
// is moved out before it runs, so reply_ is already empty if the callback calls back into this
// context.
void SystemAuthContext::answer(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    watcher_ = nullptr;
    Reply reply = std::move(reply_);
    reply_ = nullptr;
    // An answer arriving after invalidate, or with no stored callback, is dropped without any
    // call.
    if (invalidated_ || !reply) return;
    QDBusPendingReply<PolkitAuthorizationResult> result = *watcher;
    if (result.isError()) {
        reply(false, errorFromDBus(result.error()));
        return;
    }
    std::optional<SystemAuthError> error = errorFromResult(result.value());
    // Success is exactly the absence of an error: an authorized result gives reply(true, nullopt).
    reply(!error, error);
}

// Answers that are known at once still arrive later, as the dialog's would, so callers never see
// their callback run inside evaluate.
void SystemAuthContext::replyLater(Reply reply, SystemAuthError error) {
    // A zero-delay timer bound to this object runs the lambda on a later pass of its event loop
    // and never after the context is destroyed; invalidated_ is read at that point, not now.
    QTimer::singleShot(0, this, [this, reply = std::move(reply), error] {
        if (reply && !invalidated_) reply(false, error);
    });
}

} // namespace orbo::auth
