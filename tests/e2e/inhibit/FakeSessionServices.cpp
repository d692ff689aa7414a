// Stand-ins for the desktop's idle-inhibitor services in tests, each answering from a file that
// the test may change between calls:
//   --logind FILE   owns org.freedesktop.login1 on the system bus (DBUS_SYSTEM_BUS_ADDRESS);
//                   ListInhibitors returns one inhibitor per line "what|who|why|mode|uid|pid"
//   --gnome FILE    owns org.gnome.SessionManager on the session bus; IsInhibited(flags) is
//                   true when the number in FILE shares a bit with flags
//   --power FILE    owns org.freedesktop.PowerManagement on the session bus; HasInhibit is
//                   true when FILE says "true"
// A file that says "hang" leaves the call unanswered. Every call is a line in --log FILE
// ("call ListInhibitors", "call IsInhibited 8"); "ready NAME" is written once a name is owned.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One entry of the ListInhibitors reply: four strings and two unsigned 32-bit numbers, marshalled
// as one D-Bus struct in this field order.
struct Inhibitor {
    QString what, who, why, mode;
    uint uid = 0, pid = 0;
};

// The field order here must match operator>> and the struct order callers read back, or every
// field after a mismatch lands in the wrong member.
QDBusArgument& operator<<(QDBusArgument& out, const Inhibitor& i) {
    out.beginStructure();
    out << i.what << i.who << i.why << i.mode << i.uid << i.pid;
    out.endStructure();
    return out;
}
// qDBusRegisterMetaType needs both operators; the reading side must walk the struct in the same
// order as the writing side.
const QDBusArgument& operator>>(const QDBusArgument& in, Inhibitor& i) {
    in.beginStructure();
    in >> i.what >> i.who >> i.why >> i.mode >> i.uid >> i.pid;
    in.endStructure();
    return in;
}

} // namespace

// Lets QVariant::fromValue carry Inhibitor and QList<Inhibitor> in the logind reply.
Q_DECLARE_METATYPE(Inhibitor)

namespace {

// Set once in main from --log, before any service is registered; shared by every service and by
// own().
QString logFile;

// Opens and closes the file for each line, so each line is on disk before the next call is
// handled.
void log(const QString& line) {
    QFile f(logFile);
    if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}

// Re-read at every call so the test can switch answers between calls; trimmed, so a trailing
// newline in the file changes nothing.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

class Service : public QDBusVirtualObject {
public:
    Service(QDBusConnection bus, QString file) : bus_(bus), file_(std::move(file)) {}
    QString introspect(const QString&) const override { return {}; }

    // The log line carries the member and its arguments as text: IsInhibited with flags 8 gives
    // "call IsInhibited 8", and an argument-less call loses its trailing space to trimmed().
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QString answer = readFile(file_);
        QStringList args;
        for (const QVariant& a : message.arguments())
            args << a.toString();
        log(QStringLiteral("call %1 %2").arg(message.member(), args.join(QLatin1Char(' '))).trimmed());
        if (answer == QLatin1String("hang")) {
            // Marking the reply delayed stops Qt from answering on its own; as nothing sends one,
            // the caller waits until its own timeout.
            message.setDelayedReply(true); // and never answered
            return true;
        }
        QDBusMessage reply = message.createReply();
        // A subclass returns false for any member it does not serve, which becomes an
        // UnknownMethod error naming that member.
        if (!answerInto(message, answer, reply))
            reply = message.createErrorReply(QDBusError::UnknownMethod, message.member());
        bus_.send(reply);
        return true;
    }

protected:
    // Fills reply from the current file contents; must not send anything itself, as handleMessage
    // sends the result.
    virtual bool answerInto(const QDBusMessage& call, const QString& answer, QDBusMessage& reply) = 0;

private:
    QDBusConnection bus_;
    QString file_;
};

class Logind : public Service {
    using Service::Service;
    // Lines that do not split into exactly six fields are skipped; a non-numeric uid or pid
    // becomes 0. An empty or unreadable file gives an empty list.
    bool answerInto(const QDBusMessage& call, const QString& answer, QDBusMessage& reply) override {
        if (call.member() != QLatin1String("ListInhibitors")) return false;
        QList<Inhibitor> list;
        for (const QString& line : answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('|'));
            if (f.size() == 6) list.append({f[0], f[1], f[2], f[3], f[4].toUInt(), f[5].toUInt()});
        }
        reply << QVariant::fromValue(list);
        return true;
    }
};

class GnomeSession : public Service {
    using Service::Service;
    bool answerInto(const QDBusMessage& call, const QString& answer, QDBusMessage& reply) override {
        if (call.member() != QLatin1String("IsInhibited")) return false;
        // Example: a file holding 8 and flags 12 gives 8 & 12 = 8, so true; flags 4 gives 0, so
        // false.
        reply << bool(answer.toUInt() & call.arguments().value(0).toUInt());
        return true;
    }
};

class PowerManagement : public Service {
    using Service::Service;
    bool answerInto(const QDBusMessage& call, const QString& answer, QDBusMessage& reply) override {
        if (call.member() != QLatin1String("HasInhibit")) return false;
        // Only the exact word "true" counts; an empty or missing file answers false.
        reply << (answer == QLatin1String("true"));
        return true;
    }
};

// The object is registered before the name, so calls arriving once the name is owned already find
// it; "ready" is logged only after both steps succeed.
bool own(QDBusConnection bus, const char* name, const char* path, QDBusVirtualObject* object) {
    if (!bus.isConnected() || !bus.registerVirtualObject(QString::fromLatin1(path), object) ||
        !bus.registerService(QString::fromLatin1(name))) {
        std::fprintf(stderr, "fake-session-services: cannot own %s: %s\n", name,
                     qPrintable(bus.lastError().message()));
        return false;
    }
    log(QStringLiteral("ready %1").arg(QLatin1String(name)));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Both types must be registered before any reply marshals them.
    qDBusRegisterMetaType<Inhibitor>();
    qDBusRegisterMetaType<QList<Inhibitor>>();
    const QStringList args = app.arguments();
    // Returns the word after the flag; an absent flag, or one given last, yields an empty string,
    // and an empty file option leaves that service unstarted.
    const auto option = [&args](const char* name) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
    };
    logFile = option("--log");
    // Holds the service objects for as long as app.exec() runs, while the buses deliver calls to
    // them.
    std::vector<std::unique_ptr<QDBusVirtualObject>> services;
    if (const QString file = option("--logind"); !file.isEmpty()) {
        QDBusConnection bus = QDBusConnection::systemBus();
        services.push_back(std::make_unique<Logind>(bus, file));
        // Any name that cannot be owned ends the process with status 2, before the event loop
        // starts.
        if (!own(bus, "org.freedesktop.login1", "/org/freedesktop/login1", services.back().get())) return 2;
    }
    if (const QString file = option("--gnome"); !file.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        services.push_back(std::make_unique<GnomeSession>(bus, file));
        if (!own(bus, "org.gnome.SessionManager", "/org/gnome/SessionManager", services.back().get()))
            return 2;
    }
    if (const QString file = option("--power"); !file.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        services.push_back(std::make_unique<PowerManagement>(bus, file));
        if (!own(bus, "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                 services.back().get()))
            return 2;
    }
    return app.exec();
}
