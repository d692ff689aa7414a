/*
 * Runs one publication of the loopback device against the audio server. runSession first clears
 * modules and pipes an earlier host left behind and refuses to go on when another program already
 * owns the sink or source names. publishAndRun then publishes the device, starts the engine and
 * blocks in waitForEnd. Whatever publishAndRun returns, the device is unpublished and the pipes
 * removed afterwards, so a failed publish or engine start leaves nothing behind. In this file,
 * stop signals are taken only through stopSignalWithin, which every wait loop polls.
 */
#include "driver/host/HostSession.h"

#include "driver/host/LoopbackEngine.h"
#include "driver/host/LoopbackLog.h"
#include "driver/host/PlugInHost.h"
#include "driver/host/PulsePipes.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orbo::loopback {

namespace {

// A pipe left behind by a host that was killed: ours to remove, since we hold the lock.
void removeStalePipe(const QString& path) {
    struct stat info {};
    // lstat does not follow a symlink at the path, and only a FIFO is unlinked; any other file is
    // left alone.
    if (lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISFIFO(info.st_mode))
        unlink(path.toLocal8Bit().constData());
}

// When the engine loses its pipes, the server may have gone or only our modules (someone
// unloaded them). The connection tells which, once it has noticed: give it two seconds.
bool serverWentAway(const PulsePipes& pulse, const sigset_t& stopSignals) {
    // Twenty polls of 100 ms make the two seconds. A stop signal during this wait returns false,
    // so waitForEnd then ends as Failed.
    for (int i = 0; i < 20 && pulse.connected(); ++i)
        if (stopSignalWithin(stopSignals, 100)) return false;
    return !pulse.connected();
}

SessionEnd waitForEnd(const sigset_t& stopSignals, const LoopbackEngine& engine, const PulsePipes& pulse) {
    for (;;) {
        // The stop signal is checked before the connection, so a signal that comes along with a
        // lost server ends as Stopped.
        if (stopSignalWithin(stopSignals, 200)) return SessionEnd::Stopped;
        if (!pulse.connected()) return SessionEnd::ServerLost;
        if (engine.failed()) {
            if (serverWentAway(pulse, stopSignals)) return SessionEnd::ServerLost;
            qCCritical(lcLoopback) << "the device's pipes were closed by the audio server; stopping";
            return SessionEnd::Failed;
        }
    }
}

// The end of a step that failed: the server's going away, or the step's own error.
SessionEnd failure(const PulsePipes& pulse, const QString& error) {
    // A lost connection takes precedence over the step's own error, which is then not logged.
    if (!pulse.connected()) return SessionEnd::ServerLost;
    qCCritical(lcLoopback).noquote() << error;
    return SessionEnd::Failed;
}

SessionEnd publishAndRun(PulsePipes& pulse, PlugInHost& plugIn, const SessionPaths& paths,
                         const sigset_t& stopSignals) {
    const QString name = plugIn.deviceName();
    const double rate = plugIn.sampleRate();
    if (!pulse.publish(name, paths.sinkFifo, paths.sourceFifo, uint32_t(rate)))
        return failure(pulse, pulse.errorString());

    LoopbackEngine engine(plugIn);
    // When open succeeds but start fails, the engine's destructor closes the pipes on return.
    if (!engine.open(paths.sinkFifo, paths.sourceFifo) || !engine.start())
        return failure(pulse, engine.errorString());
    qCInfo(lcLoopback).noquote() << QStringLiteral("publishing \"%1\" at %2 Hz (sink %3, source %4)")
                                        .arg(name)
                                        .arg(rate)
                                        .arg(QLatin1String(PulsePipes::sinkName),
                                             QLatin1String(PulsePipes::sourceName));
    const SessionEnd end = waitForEnd(stopSignals, engine, pulse);
    // Stopping first joins the IO thread, so the counters read below are final.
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
    return end;
}

} // namespace

bool stopSignalWithin(const sigset_t& stopSignals, long milliseconds) {
    // Splits the wait into seconds and nanoseconds, for example 1500 ms becomes {1, 500000000}.
    const timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
    // sigtimedwait only sees signals the calling thread has blocked; it consumes the signal it
    // returns.
    const int signal = sigtimedwait(&stopSignals, nullptr, &wait);
    // A timeout or an interruption returns -1, and both count as no stop signal.
    if (signal <= 0) return false;
    qCInfo(lcLoopback) << "stopping on signal" << signal;
    return true;
}

SessionEnd runSession(PulsePipes& pulse, PlugInHost& plugIn, const SessionPaths& paths,
                      const sigset_t& stopSignals) {
    int removed = 0;
    if (!pulse.removeStaleModules({paths.sinkFifo, paths.sourceFifo}, removed))
        return failure(pulse, pulse.errorString());
    bool exists = false;
    if (!pulse.deviceExists(exists)) return failure(pulse, pulse.errorString());
    if (exists) {
        qCCritical(lcLoopback).noquote()
            << QStringLiteral("the audio server already has a sink %1 or a source %2 that another program "
                              "published; `pactl list short modules` shows them, `pactl unload-module` "
                              "removes them")
                   .arg(QLatin1String(PulsePipes::sinkName), QLatin1String(PulsePipes::sourceName));
        return SessionEnd::Failed;
    }
    // Clearing the paths before publishing means the publication starts from fresh pipes; the same
    // calls after unpublish leave the folder empty again.
    removeStalePipe(paths.sinkFifo);
    removeStalePipe(paths.sourceFifo);
    const SessionEnd end = publishAndRun(pulse, plugIn, paths, stopSignals);
    pulse.unpublish();
    removeStalePipe(paths.sinkFifo);
    removeStalePipe(paths.sourceFifo);
    return end;
}

} // namespace orbo::loopback
