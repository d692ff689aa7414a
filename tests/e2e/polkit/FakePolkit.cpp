// A stand-in for polkitd in tests: owns org.freedesktop.PolicyKit1 on the bus it is given (the
// system bus, i.e. DBUS_SYSTEM_BUS_ADDRESS, or --address) and answers CheckAuthorization as the
// answer file says at the moment of each call, so one test can change the answer between calls:
//   yes        authorized
//   no         not authorized (the agent's password was wrong too often)
//   noagent    not authorized, challenge: what polkit says when no agent is registered
//   cancel     not authorized, polkit.dismissed=true: the user closed the dialog
//   error      the D-Bus error org.freedesktop.PolicyKit1.Error.Failed
//   slow MS X  answer X after MS milliseconds (a CancelCheckAuthorization answers it at once
//              with org.freedesktop.PolicyKit1.Error.Cancelled, as polkitd does)
//   late MS X  the same, but deaf to cancellation: the answer comes anyway, late
//   box PASSWORD       an agent's box comes up on the X display ($DISPLAY) and takes typed keys:
//                      PASSWORD and Return answer yes, Escape answers dismissed (FakeAgentBox.h)
//   stranger PASSWORD  the same box with a class no agent has
// Every call, answer and cancellation is a line in the log; "ready" is written once the name is owned.
// Usage: fake-polkit [--address ADDR] [--answer-file FILE] [--log FILE]
#include "FakeAgentBox.h"
#include "saver/auth/PolkitWire.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <cstdio>

using orbo::auth::PolkitAuthorizationResult;
using orbo::auth::PolkitSubject;

namespace {

class FakeAuthority : public QDBusVirtualObject {
public:
    FakeAuthority(QDBusConnection bus, QString answerFile, QString logFile)
        : bus_(bus), answerFile_(std::move(answerFile)), logFile_(std::move(logFile)) {}

    void log(const QString& line) {
        QFile f(logFile_);
        if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
        std::fprintf(stderr, "fake-polkit: %s\n", qPrintable(line));
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.interface() != QLatin1String(orbo::auth::polkitInterface)) return false;
        if (message.member() == QLatin1String("CheckAuthorization")) return check(message);
        if (message.member() == QLatin1String("CancelCheckAuthorization")) return cancel(message);
        bus_.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }

private:
    bool check(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        if (args.size() != 5) {
            bus_.send(
                message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected 5 arguments")));
            return true;
        }
        PolkitSubject subject;
        args[0].value<QDBusArgument>() >> subject;
        QMap<QString, QString> details;
        args[2].value<QDBusArgument>() >> details;
        const QString cancelId = args[4].toString();
        const uint senderPid = bus_.interface()->servicePid(message.service()).value();
        log(QStringLiteral("check action=%1 flags=%2 subject=%3 pid=%4 start-time=%5 uid=%6 details=%7 "
                           "cancel-id=%8 sender-pid=%9")
                .arg(args[1].toString())
                .arg(args[3].toUInt())
                .arg(subject.kind)
                .arg(subject.details.value(QStringLiteral("pid")).toUInt())
                .arg(subject.details.value(QStringLiteral("start-time")).toULongLong())
                .arg(subject.details.value(QStringLiteral("uid")).toInt())
                .arg(details.size())
                .arg(cancelId)
                .arg(senderPid));
        QStringList answer = readAnswer();
        if (answer.value(0) == QLatin1String("box") || answer.value(0) == QLatin1String("stranger")) {
            // The rest of the line is the password, spaces and all.
            showBox(message, cancelId, answer.mid(1).join(QLatin1Char(' ')),
                    answer.value(0) == QLatin1String("stranger"));
            return true;
        }
        if (answer.value(0) == QLatin1String("slow") || answer.value(0) == QLatin1String("late")) {
            if (answer.value(0) == QLatin1String("late")) deaf_.insert(cancelId);
            int delayMs = answer.value(1).toInt();
            QString later = answer.value(2, QStringLiteral("yes"));
            pending_.insert(cancelId, message);
            QTimer::singleShot(delayMs, [this, cancelId, later] {
                if (!pending_.contains(cancelId)) return;
                reply(pending_.take(cancelId), later, cancelId);
            });
            return true;
        }
        reply(message, answer.value(0), cancelId);
        return true;
    }

    void showBox(const QDBusMessage& message, const QString& cancelId, const QString& password,
                 bool stranger) {
        pending_.insert(cancelId, message);
        auto* box = new FakeAgentBox(password, stranger, [this](const QString& line) { log(line); });
        boxes_.insert(cancelId, box);
        QObject::connect(box, &FakeAgentBox::answered, box, [this, cancelId](FakeAgentBox::Outcome outcome) {
            closeBox(cancelId);
            if (pending_.contains(cancelId))
                reply(pending_.take(cancelId),
                      outcome == FakeAgentBox::Outcome::yes ? QStringLiteral("yes")
                                                            : QStringLiteral("cancel"),
                      cancelId);
        });
    }

    void closeBox(const QString& cancelId) {
        if (FakeAgentBox* box = boxes_.take(cancelId)) box->deleteLater();
    }

    bool cancel(const QDBusMessage& message) {
        const QString cancelId = message.arguments().value(0).toString();
        log(QStringLiteral("cancel %1").arg(cancelId));
        closeBox(cancelId);
        if (pending_.contains(cancelId) && !deaf_.contains(cancelId)) {
            bus_.send(pending_.take(cancelId).createErrorReply(
                QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled"),
                QStringLiteral("The authentication was cancelled")));
        }
        bus_.send(message.createReply());
        return true;
    }

    void reply(const QDBusMessage& call, const QString& answer, const QString& cancelId) {
        log(QStringLiteral("answer %1 %2").arg(answer, cancelId));
        if (answer == QLatin1String("error")) {
            bus_.send(call.createErrorReply(QStringLiteral("org.freedesktop.PolicyKit1.Error.Failed"),
                                            QStringLiteral("The fake authority was told to fail")));
            return;
        }
        PolkitAuthorizationResult result;
        result.authorized = answer == QLatin1String("yes");
        result.challenge = answer == QLatin1String("noagent");
        if (answer == QLatin1String("cancel"))
            result.details.insert(QStringLiteral("polkit.dismissed"), QStringLiteral("true"));
        QDBusMessage out = call.createReply();
        out << QVariant::fromValue(result);
        bus_.send(out);
    }

    QStringList readAnswer() const {
        QFile f(answerFile_);
        if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("yes")};
        return QString::fromUtf8(f.readAll()).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    QDBusConnection bus_;
    QString answerFile_;
    QString logFile_;
    QHash<QString, QDBusMessage> pending_;
    QSet<QString> deaf_;
    QHash<QString, FakeAgentBox*> boxes_;
};

QString option(const QStringList& args, const QString& name, const char* env) {
    int at = args.indexOf(name);
    if (at >= 0 && at + 1 < args.size()) return args[at + 1];
    return qEnvironmentVariable(env);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    orbo::auth::registerPolkitWireTypes();
    const QStringList args = app.arguments();
    const QString address = option(args, QStringLiteral("--address"), "DBUS_SYSTEM_BUS_ADDRESS");
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-polkit"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake-polkit: cannot connect to %s: %s\n", qPrintable(address),
                     qPrintable(bus.lastError().message()));
        return 2;
    }
    FakeAuthority authority(bus, option(args, QStringLiteral("--answer-file"), "FAKE_POLKIT_ANSWER_FILE"),
                            option(args, QStringLiteral("--log"), "FAKE_POLKIT_LOG"));
    if (!bus.registerVirtualObject(QString::fromLatin1(orbo::auth::polkitPath), &authority) ||
        !bus.registerService(QString::fromLatin1(orbo::auth::polkitService))) {
        std::fprintf(stderr, "fake-polkit: cannot own the name: %s\n", qPrintable(bus.lastError().message()));
        return 2;
    }
    authority.log(QStringLiteral("ready"));
    return app.exec();
}
