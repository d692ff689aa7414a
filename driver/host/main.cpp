// orbo-loopback: loads the "Orbo Stereo" plug-in, publishes its device on the running
// audio server as a sink and a source, and moves the audio between them through the
// driver until SIGINT or SIGTERM.
#include "driver/host/LoopbackEngine.h"
#include "driver/host/LoopbackLog.h"
#include "driver/host/PlugInHost.h"
#include "driver/host/PulsePipes.h"

#include <QCommandLineParser>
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
constexpr int kExitUsage = 2;

QString defaultPlugInPath() {
    const QString here = QCoreApplication::applicationDirPath();
    const QStringList candidates = {here + QStringLiteral("/../libOrboVirtualStereo.so"),
                                    here + QStringLiteral("/../lib/orbo/libOrboVirtualStereo.so"),
                                    here + QStringLiteral("/libOrboVirtualStereo.so")};
    for (const QString& path : candidates)
        if (QFileInfo::exists(path)) return QFileInfo(path).canonicalFilePath();
    return QStringLiteral("libOrboVirtualStereo.so"); // the system's library search path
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

// Holds an exclusive lock for the life of the process (released when it ends). Returns an
// empty string on success, else why not.
QString lockSingleInstance(const QString& path) {
    const int fd = open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("cannot create the lock file %1: %2")
            .arg(path, QString::fromLocal8Bit(strerror(errno)));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return QStringLiteral("orbo-loopback is already running (it holds %1)").arg(path);
    return {};
}

// A pipe left behind by a host that crashed: ours to remove, since we hold the lock.
void removeStalePipe(const QString& path) {
    struct stat info {};
    if (lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISFIFO(info.st_mode))
        unlink(path.toLocal8Bit().constData());
}

int waitForStop(const sigset_t& stopSignals, const LoopbackEngine& engine, const PulsePipes& pulse) {
    const timespec tick{0, 200'000'000};
    for (;;) {
        const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal > 0) {
            qCInfo(lcLoopback) << "stopping on signal" << signal;
            return 0;
        }
        if (engine.failed() || !pulse.connected()) {
            qCCritical(lcLoopback) << "the audio server went away; stopping";
            return kExitFailure;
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
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Publishes the \"Orbo Stereo\" loopback device: what is "
                                                    "played to its sink comes back on its source."));
    parser.addHelpOption();
    const QCommandLineOption rateOption(QStringLiteral("rate"),
                                        QStringLiteral("Device sample rate: 44100, 48000, 88200 or 96000."),
                                        QStringLiteral("hz"));
    const QCommandLineOption plugInOption(
        QStringLiteral("plugin"), QStringLiteral("Path of the plug-in library."), QStringLiteral("path"));
    parser.addOption(rateOption);
    parser.addOption(plugInOption);
    parser.process(app);

    std::optional<double> requestedRate;
    if (parser.isSet(rateOption)) {
        bool ok = false;
        const double rate = parser.value(rateOption).toDouble(&ok);
        if (!ok || !(rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000)) {
            qCCritical(lcLoopback) << "--rate must be 44100, 48000, 88200 or 96000, not"
                                   << parser.value(rateOption);
            return kExitUsage;
        }
        requestedRate = rate;
    }

    const QString folder = pipeFolder();
    if (const QString refusal = lockSingleInstance(folder + QStringLiteral("/lock")); !refusal.isEmpty()) {
        qCCritical(lcLoopback).noquote() << refusal;
        return kExitFailure;
    }

    PulsePipes pulse;
    if (!pulse.connect()) {
        qCCritical(lcLoopback).noquote() << pulse.errorString();
        return kExitFailure;
    }
    bool exists = false;
    if (!pulse.deviceExists(exists)) {
        qCCritical(lcLoopback).noquote() << pulse.errorString();
        return kExitFailure;
    }
    if (exists) {
        qCCritical(lcLoopback).noquote()
            << QStringLiteral("the audio server already has a sink %1 or a source %2, from another "
                              "orbo-loopback or one that was killed; `pactl list short modules` shows them, "
                              "`pactl unload-module` removes them")
                   .arg(QLatin1String(PulsePipes::sinkName), QLatin1String(PulsePipes::sourceName));
        return kExitFailure;
    }

    PlugInHost plugIn;
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/orbo-loopback");
    QDir().mkpath(configFolder);
    const QString plugInPath = parser.isSet(plugInOption) ? parser.value(plugInOption) : defaultPlugInPath();
    if (!plugIn.load(plugInPath, configFolder + QStringLiteral("/plugin-storage.ini"))) {
        qCCritical(lcLoopback).noquote() << plugIn.errorString();
        return kExitFailure;
    }
    if (requestedRate && !plugIn.setSampleRate(*requestedRate)) {
        qCCritical(lcLoopback).noquote() << plugIn.errorString();
        return kExitFailure;
    }
    const QString name = plugIn.deviceName();
    const double rate = plugIn.sampleRate();

    const QString sinkFifo = folder + QStringLiteral("/sink.fifo");
    const QString sourceFifo = folder + QStringLiteral("/source.fifo");
    removeStalePipe(sinkFifo);
    removeStalePipe(sourceFifo);
    if (!pulse.publish(name, sinkFifo, sourceFifo, uint32_t(rate))) {
        qCCritical(lcLoopback).noquote() << pulse.errorString();
        return kExitFailure;
    }

    int exitCode = kExitFailure;
    {
        LoopbackEngine engine(plugIn);
        if (!engine.open(sinkFifo, sourceFifo) || !engine.start()) {
            qCCritical(lcLoopback).noquote() << engine.errorString();
        } else {
            qCInfo(lcLoopback).noquote()
                << QStringLiteral("publishing \"%1\" at %2 Hz (sink %3, source %4)")
                       .arg(name)
                       .arg(rate)
                       .arg(QLatin1String(PulsePipes::sinkName), QLatin1String(PulsePipes::sourceName));
            exitCode = waitForStop(stopSignals, engine, pulse);
            engine.stop();
            const LoopbackEngine::Stats stats = engine.stats();
            qCInfo(lcLoopback).noquote()
                << QStringLiteral("%1 cycles, %2 frames from the sink, %3 short cycles, %4 frames dropped, "
                                  "%5 resyncs")
                       .arg(stats.cycles)
                       .arg(stats.framesFromSink)
                       .arg(stats.shortCycles)
                       .arg(stats.framesDropped)
                       .arg(stats.resyncs);
        }
    }
    pulse.unpublish();
    removeStalePipe(sinkFifo);
    removeStalePipe(sourceFifo);
    return exitCode;
}
