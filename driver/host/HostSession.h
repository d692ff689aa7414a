// One publication of the device over one connection to the audio server: takes over the
// modules a killed host left behind, publishes the pipe sink and source, runs the IO engine
// until a stop signal or until the server or the device goes away, and removes the device.
#pragma once

#include <QString>
#include <csignal>

namespace orbo::loopback {

class PlugInHost;
class PulsePipes;

enum class SessionEnd {
    Stopped,    // a stop signal came; the device is removed
    ServerLost, // the audio server went away (or never answered)
    Failed,     // anything else; the reason has been logged
};

struct SessionPaths {
    QString sinkFifo;
    QString sourceFifo;
};

// `pulse` must be connected. The caller holds the lock of the folder the FIFOs are in.
SessionEnd runSession(PulsePipes& pulse, PlugInHost& plugIn, const SessionPaths& paths,
                      const sigset_t& stopSignals);

// Waits up to `milliseconds` for a stop signal; true when one came.
bool stopSignalWithin(const sigset_t& stopSignals, long milliseconds);

} // namespace orbo::loopback
