// The visualizer's side of orbo-lock-guard: starts the guard when the locked kiosk presentation
// begins, keeps it quiet with a heartbeat every 0.1 s from a small thread of its own, which also
// says whether the GUI thread has made progress (a timer there marks it every 0.25 s), and tells
// it "unlocked" when the user unlocked normally. So a GUI thread that is only slow for a few
// seconds on a busy machine keeps its saver; one that hangs for 10 s, or a stopped or dead
// process, does not.
//
//   guard_ = new LockGuardClient(this);
//   guard_->start(":0");      // entering the kiosk; false (logged) when it cannot be started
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
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <thread>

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

    // Starts the guard on the given X display (its DISPLAY; the rest of its environment is ours).
    bool start(const QByteArray& display);
    void unlocked();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

signals:
    // The guard ended on its own: exitUnlockedByPassword after it took over and the user typed
    // the password into it, or anything else if it failed or was killed (-1: by a signal).
    void guardExited(int exitCode);

private:
    void markProgress();
    bool reap(bool wait);
    void closeSocket();
    void startBeating();
    void stopBeating();
    void beatLoop(int socket);

    QString program_;
    QTimer progress_; // GUI thread: marks its progress and reaps a guard that ended
    pid_t pid_ = -1;
    int socket_ = -1;
    bool toldUnlocked_ = false;

    // The heartbeat thread and what it shares with the GUI thread.
    std::thread beater_;
    std::mutex beatMutex_;
    std::condition_variable beatWake_;
    bool beatStop_ = false;
    std::atomic<quint64> progressMarks_{0};
};

} // namespace orbo::guard
