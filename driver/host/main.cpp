// orbo-loopback: loads the "Orbo Stereo" plug-in, publishes its device on the running
// audio server as a sink and a source, and moves the audio between them through the
// driver until SIGINT or SIGTERM. With --wait-for-server (as the systemd user unit runs
// it) it waits for the audio server and publishes the device again whenever the server
// comes back; run by hand it stops when the server goes away.
#include "common/CommandLine.h"
#include "driver/host/HostSession.h"
#include "driver/host/LoopbackLog.h"
#include "driver/host/PlugInHost.h"
#include "driver/host/PulsePipes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLoopback, "orbo.loopback", QtInfoMsg)

namespace {

using namespace orbo::loopback;

constexpr int kExitFailure = 1;
// How often a host waiting for the audio server tries to reach it.
constexpr long kServerPollMs = 500;

struct HostOptions {
    std::optional<double> rate;
    QString plugInPath;
    bool waitForServer = false;
};

QString defaultPlugInPath() {
    const QString here = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        here + QStringLiteral("/../libOrboVirtualStereo.so"),
        here + QStringLiteral("/../lib/orbo-visualizer/plugins/libOrboVirtualStereo.so"),
        here + QStringLiteral("/libOrboVirtualStereo.so")};
    for (const QString& path : candidates)
        if (QFileInfo::exists(path)) return QFileInfo(path).canonicalFilePath();
    return QStringLiteral("libOrboVirtualStereo.so"); // the system's library search path
}

// Reads the command line; returns the exit code when the program ends here.
std::optional<int> readOptions(const QStringList& arguments, HostOptions& options) {
    const QString program = QStringLiteral("orbo-loopback");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Publishes the \"Orbo Stereo\" loopback device: what is "
                                                    "played to its sink comes back on its source."));
    orbo::cli::addStandardOptions(parser);
    parser.addOptions({
        {QStringLiteral("rate"), QStringLiteral("Device sample rate: 44100, 48000, 88200 or 96000."),
         QStringLiteral("hz")},
        {QStringLiteral("plugin"), QStringLiteral("Path of the plug-in library."), QStringLiteral("path")},
        {QStringLiteral("wait-for-server"),
         QStringLiteral("Wait for the audio server, and publish the device again whenever the server "
                        "restarts, instead of stopping.")},
    });
    if (const auto exitCode = orbo::cli::parse(parser, arguments, program)) return exitCode;
    if (!parser.positionalArguments().isEmpty())
        return orbo::cli::usageError(
            program, QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    if (parser.isSet(QStringLiteral("rate"))) {
        bool ok = false;
        const QString text = parser.value(QStringLiteral("rate"));
        const double rate = text.toDouble(&ok);
        if (!ok || !(rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000))
            return orbo::cli::usageError(
                program, QStringLiteral("--rate must be 44100, 48000, 88200 or 96000, not '%1'").arg(text));
        options.rate = rate;
    }
    options.plugInPath =
        parser.isSet(QStringLiteral("plugin")) ? parser.value(QStringLiteral("plugin")) : defaultPlugInPath();
    options.waitForServer = parser.isSet(QStringLiteral("wait-for-server"));
    return std::nullopt;
}

// Private folder for the lock and the pipes: the user's runtime folder.
QString pipeFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) base = QDir::tempPath() + QStringLiteral("/orbo-loopback-%1").arg(getuid());
    const QString folder = base + QStringLiteral("/orbo-loopback");
    QDir().mkpath(folder);
    chmod(folder.toLocal8Bit().constData(), 0700);
    return folder;
}

// Holds an exclusive lock for the life of the process (released when it ends, also when it
// is killed). Returns an empty string on success, else why not.
QString lockSingleInstance(const QString& path) {
    const int fd = open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("cannot create the lock file %1: %2")
            .arg(path, QString::fromLocal8Bit(strerror(errno)));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return QStringLiteral("orbo-loopback is already running (it holds %1)").arg(path);
    return {};
}

// Publishes the device on each connection to the server until a stop signal or a failure.
int serve(const HostOptions& options, PlugInHost& plugIn, const SessionPaths& paths,
          const sigset_t& stopSignals) {
    bool waitingSaid = false;
    for (;;) {
        PulsePipes pulse;
        if (!pulse.connect()) {
            if (!options.waitForServer) {
                qCCritical(lcLoopback).noquote() << pulse.errorString();
                return kExitFailure;
            }
            if (!waitingSaid) qCInfo(lcLoopback).noquote() << "waiting:" << pulse.errorString();
            waitingSaid = true;
            if (stopSignalWithin(stopSignals, kServerPollMs)) return 0;
            continue;
        }
        waitingSaid = false;
        switch (runSession(pulse, plugIn, paths, stopSignals)) {
        case SessionEnd::Stopped:
            return 0;
        case SessionEnd::Failed:
            return kExitFailure;
        case SessionEnd::ServerLost:
            if (!options.waitForServer) {
                qCCritical(lcLoopback) << "the audio server went away; stopping";
                return kExitFailure;
            }
            qCWarning(lcLoopback) << "the audio server went away; waiting for it to come back";
            waitingSaid = true;
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Block the stop signals before any thread starts, so only sigtimedwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orbo-loopback"));
    HostOptions options;
    if (const auto exitCode = readOptions(app.arguments().mid(1), options)) return *exitCode;

    const QString folder = pipeFolder();
    if (const QString refusal = lockSingleInstance(folder + QStringLiteral("/lock")); !refusal.isEmpty()) {
        qCCritical(lcLoopback).noquote() << refusal;
        return kExitFailure;
    }

    PlugInHost plugIn;
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/orbo-loopback");
    QDir().mkpath(configFolder);
    if (!plugIn.load(options.plugInPath, configFolder + QStringLiteral("/plugin-storage.ini"))) {
        qCCritical(lcLoopback).noquote() << plugIn.errorString();
        return kExitFailure;
    }
    if (options.rate && !plugIn.setSampleRate(*options.rate)) {
        qCCritical(lcLoopback).noquote() << plugIn.errorString();
        return kExitFailure;
    }
    const SessionPaths paths{folder + QStringLiteral("/sink.fifo"), folder + QStringLiteral("/source.fifo")};
    return serve(options, plugIn, paths, stopSignals);
}
