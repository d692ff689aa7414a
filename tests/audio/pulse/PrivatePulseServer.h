// A PulseAudio server of the test's own, in a private folder, that the test starts, kills
// (-9) and starts again. Constructing one points this process's PULSE_SERVER at it, so a
// PulsePlatform made afterwards connects to it and to nothing else.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace orbo::test {

class PrivatePulseServer {
public:
    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Starts the server with the given modules loaded before any client can connect; true
    // once its socket answers (within 10 s).
    bool start(const QStringList& modules);
    // Kills the server with SIGKILL and waits for it to be gone.
    void kill();
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // What the server logged, for failure messages.
    QString log() const;

    // A null sink ("Monitor of <description>" is its monitor source).
    static QString nullSink(const QString& name, const QString& description);

private:
    bool answers() const;

    QTemporaryDir dir_;
    QProcess process_;
};

} // namespace orbo::test
