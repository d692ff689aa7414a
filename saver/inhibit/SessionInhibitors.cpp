/*
 * holder() asks three D-Bus services in a fixed order and returns the first that reports a hold:
 * logind on the system bus, then GNOME's session manager and the power-management service on the
 * session bus. Every call goes through ask(), which blocks for at most callTimeoutMs. After a
 * timeout, ask() skips that service until its quietUntil passes on the injected clock.
 */
#include "saver/inhibit/SessionInhibitors.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QLoggingCategory>

namespace orbo::inhibit {

namespace {

Q_LOGGING_CATEGORY(lcInhibit, "orbo.saver.inhibit")

constexpr uint gnomeIdleFlag = 8; // GSM_INHIBITOR_FLAG_IDLE

// The fields follow the order of one ListInhibitors entry: four strings, then two unsigned
// integers.
struct LogindInhibitor {
    QString what, who, why, mode;
    uint uid = 0, pid = 0;
};

std::vector<LogindInhibitor> readInhibitors(const QDBusMessage& reply) {
    std::vector<LogindInhibitor> list;
    // An empty or non-array reply yields an empty list, so logind() then names no holder.
    if (reply.arguments().isEmpty()) return list;
    const auto array = reply.arguments().first().value<QDBusArgument>();
    if (array.currentType() != QDBusArgument::ArrayType) return list;
    array.beginArray();
    while (!array.atEnd()) {
        LogindInhibitor i;
        array.beginStructure();
        // The extraction order must match the entry's signature; any other order would misread
        // every field.
        array >> i.what >> i.who >> i.why >> i.mode >> i.uid >> i.pid;
        array.endStructure();
        list.push_back(i);
    }
    array.endArray();
    return list;
}

// An empty or non-boolean reply counts as no hold.
bool firstBool(const QDBusMessage& reply) {
    return !reply.arguments().isEmpty() && reply.arguments().first().toBool();
}

} // namespace

SessionInhibitors::SessionInhibitors(QDBusConnection systemBus, QDBusConnection sessionBus, pid_t ownPid,
                                     std::function<double()> now)
    : system_(std::move(systemBus)), session_(std::move(sessionBus)), ownPid_(ownPid), now_(std::move(now)) {}

std::optional<QString> SessionInhibitors::holder() {
    // A later service is asked only when an earlier one found no hold, so one check makes up to
    // three blocking calls. If all three time out, that is 900 ms, and the quiet period then skips
    // them.
    if (auto who = logind()) return who;
    if (auto who = gnomeSession()) return who;
    return powerManagement();
}

std::optional<QDBusMessage> SessionInhibitors::ask(Service& service, QDBusConnection& bus,
                                                   QDBusMessage call) {
    // quietUntil starts at 0, so each service is asked on the first check. After a timeout at 12.0
    // s, the service is skipped until 312.0 s.
    if (!bus.isConnected() || now_() < service.quietUntil) return std::nullopt;
    call.setAutoStartService(false); // a service that is not running holds nothing
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return reply;
    // Only a missing reply or a timeout starts a quiet period. Other errors, such as an absent
    // service or an unknown method, are asked again at the next check.
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        qCWarning(lcInhibit).noquote()
            << service.name << "did not answer within" << callTimeoutMs
            << "ms; its idle inhibitors are not asked for" << quietAfterTimeout << "s";
        service.quietUntil = now_() + quietAfterTimeout;
    }
    return std::nullopt; // not there, or it refused: it holds nothing
}

std::optional<QString> SessionInhibitors::logind() {
    const auto reply =
        ask(logind_, system_,
            QDBusMessage::createMethodCall(logind_.name, QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                           QStringLiteral("ListInhibitors")));
    if (!reply) return std::nullopt;
    // what is a colon-separated list such as "sleep:idle"; splitting it matches whole entries
    // only.
    for (const LogindInhibitor& i : readInhibitors(*reply)) {
        // Idle inhibitors block; "delay" applies to sleep and shutdown only.
        if (!i.what.split(QLatin1Char(':')).contains(QLatin1String("idle")) ||
            i.mode != QLatin1String("block"))
            continue;
        // An idle block taken by this process is passed over, and the loop looks at the next
        // entry.
        if (pid_t(i.pid) == ownPid_) continue;
        return QStringLiteral("logind: %1 (%2)").arg(i.who, i.why);
    }
    return std::nullopt;
}

std::optional<QString> SessionInhibitors::gnomeSession() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        gnome_.name, QStringLiteral("/org/gnome/SessionManager"), gnome_.name, QStringLiteral("IsInhibited"));
    call << gnomeIdleFlag;
    const auto reply = ask(gnome_, session_, call);
    // A true reply means some client holds an inhibitor with the idle flag.
    if (!reply || !firstBool(*reply)) return std::nullopt;
    return QStringLiteral("the GNOME session");
}

std::optional<QString> SessionInhibitors::powerManagement() {
    const auto reply =
        ask(power_, session_,
            QDBusMessage::createMethodCall(
                power_.name, QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("HasInhibit")));
    if (!reply || !firstBool(*reply)) return std::nullopt;
    return QStringLiteral("the desktop's power management");
}

} // namespace orbo::inhibit
