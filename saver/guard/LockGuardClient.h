// The visualizer's side of orbo-lock-guard: starts the guard when the locked kiosk presentation
// begins, keeps it quiet with a heartbeat every 0.5 s from the GUI thread (a GUI thread stuck
// for 2 s counts as hung), and tells it "unlocked" when the user unlocked normally.
//
//   guard_ = new LockGuardClient(this);
//   guard_->start();          // entering the kiosk; false (logged) when it cannot be started
//   ...
//   guard_->unlocked();       // stop(): the guard exits without covering
//
// Destroying the client, or this process ending, without unlocked() closes the socket: the
// guard then covers the screens and asks for the password itself. That is the point of it.
// The guard runs in its own session (no terminal's Ctrl+C or hang-up reaches it) and writes its
// log lines to our stderr.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <sys/types.h>

namespace orbo::guard {

class LockGuardClient : public QObject {
    Q_OBJECT
public:
    explicit LockGuardClient(QObject* parent = nullptr);
    ~LockGuardClient() override;

    // The guard program; by default the first of: beside the application, the installed
    // libexec path, the build tree.
    void setProgram(const QString& path) { program_ = path; }
    QString program() const;

    bool start();
    void unlocked();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

signals:
    // The guard ended on its own: exitUnlockedByPassword after it took over and the user typed
    // the password into it, or anything else if it failed or was killed (-1: by a signal).
    void guardExited(int exitCode);

private:
    void beat();
    bool reap(bool wait);
    void closeSocket();

    QString program_;
    QTimer heartbeat_;
    pid_t pid_ = -1;
    int socket_ = -1;
    bool toldUnlocked_ = false;
};

} // namespace orbo::guard
