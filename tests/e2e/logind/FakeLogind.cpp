// A stand-in for systemd-logind in tests: owns org.freedesktop.login1 on the bus it is given (the
// system bus, i.e. DBUS_SYSTEM_BUS_ADDRESS, or --address), with one session "c1" that every
// process belongs to, and answers a request to lock it as the answer file says at that moment:
//   yes        the session is locked
//   refuse     org.freedesktop.DBus.Error.AccessDenied, as logind answers a caller polkit refused
//   nosession  GetSessionByPID and GetSession find no session
// Every call is a line in the log ("lock c1 by Session.Lock sender-pid=N", "session-by-pid N",
// "session-by-id ID", "refused ..."); "ready" is written once the name is owned.
// Usage: fake-logind [--address ADDR] [--answer-file FILE] [--log FILE]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <cstdio>

namespace {

const QString sessionId = QStringLiteral("c1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");

class FakeLogind : public QDBusVirtualObject {
public:
    FakeLogind(QDBusConnection bus, QString answerFile, QString logFile)
        : bus_(bus), answerFile_(std::move(answerFile)), logFile_(std::move(logFile)) {}

    void log(const QString& line) {
        QFile f(logFile_);
        if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
        std::fprintf(stderr, "fake-logind: %s\n", qPrintable(line));
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.login1.Manager")) {
            if (member == QLatin1String("GetSessionByPID")) return findSession(message, true);
            if (member == QLatin1String("GetSession")) return findSession(message, false);
            if (member == QLatin1String("LockSession"))
                return lock(message, message.arguments().value(0).toString(),
                            QStringLiteral("Manager.LockSession"));
        }
        if (message.interface() == QLatin1String("org.freedesktop.login1.Session") &&
            message.path() == sessionPath && member == QLatin1String("Lock"))
            return lock(message, sessionId, QStringLiteral("Session.Lock"));
        bus_.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    bool findSession(const QDBusMessage& message, bool byPid) {
        const QVariant key = message.arguments().value(0);
        log(byPid ? QStringLiteral("session-by-pid %1").arg(key.toUInt())
                  : QStringLiteral("session-by-id %1").arg(key.toString()));
        if (answer() == QLatin1String("nosession") || (!byPid && key.toString() != sessionId)) {
            bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                                               QStringLiteral("the fake logind has no session for it")));
            return true;
        }
        QDBusMessage reply = message.createReply();
        reply << QVariant::fromValue(QDBusObjectPath(sessionPath));
        bus_.send(reply);
        return true;
    }

    bool lock(const QDBusMessage& message, const QString& id, const QString& how) {
        const uint senderPid = bus_.interface()->servicePid(message.service()).value();
        if (answer() == QLatin1String("refuse")) {
            log(QStringLiteral("refused %1 by %2 sender-pid=%3").arg(id, how).arg(senderPid));
            bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                               QStringLiteral("Permission denied")));
            return true;
        }
        log(QStringLiteral("lock %1 by %2 sender-pid=%3").arg(id, how).arg(senderPid));
        bus_.send(message.createReply());
        return true;
    }

    QString answer() const {
        QFile f(answerFile_);
        if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("yes");
        return QString::fromUtf8(f.readAll()).trimmed();
    }

    QDBusConnection bus_;
    QString answerFile_;
    QString logFile_;
};

QString option(const QStringList& args, const QString& name, const char* env) {
    const qsizetype at = args.indexOf(name);
    if (at >= 0 && at + 1 < args.size()) return args[at + 1];
    return qEnvironmentVariable(env);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString address = option(args, QStringLiteral("--address"), "DBUS_SYSTEM_BUS_ADDRESS");
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-logind"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake-logind: cannot connect to %s: %s\n", qPrintable(address),
                     qPrintable(bus.lastError().message()));
        return 2;
    }
    FakeLogind logind(bus, option(args, QStringLiteral("--answer-file"), "FAKE_LOGIND_ANSWER_FILE"),
                      option(args, QStringLiteral("--log"), "FAKE_LOGIND_LOG"));
    if (!bus.registerVirtualObject(managerPath, &logind, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "fake-logind: cannot own the name: %s\n", qPrintable(bus.lastError().message()));
        return 2;
    }
    logind.log(QStringLiteral("ready"));
    return app.exec();
}
