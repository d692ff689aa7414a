// Starting orbo-lock-guard with posix_spawn, its heartbeat thread, and reaping it.
#include "saver/guard/LockGuardClient.h"

#include "saver/guard/GuardProtocol.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

Q_LOGGING_CATEGORY(lcGuard, "orbo.guard")

namespace orbo::guard {
namespace {

constexpr int reapPollMs = 100;

// This process's environment with DISPLAY set to the guard's display, built before the spawn;
// the process-wide environment stays as it is.
class GuardEnvironment {
public:
    explicit GuardEnvironment(const QByteArray& display) {
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "DISPLAY=", 8) != 0) entries_.emplace_back(*entry);
        if (!display.isEmpty()) entries_.push_back("DISPLAY=" + display.toStdString());
        for (std::string& entry : entries_)
            pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** pointers() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

} // namespace

LockGuardClient::LockGuardClient(QObject* parent) : QObject(parent) {
    progress_.setInterval(progressStampMs);
    connect(&progress_, &QTimer::timeout, this, &LockGuardClient::markProgress);
}

LockGuardClient::~LockGuardClient() {
    // Without unlocked() the socket simply closes and the guard takes over; a guard already told
    // to go is reaped if it is done, else left to init.
    stopBeating();
    closeSocket();
    if (pid_ > 0) reap(false);
}

QString LockGuardClient::program() const {
    if (!program_.isEmpty()) return program_;
    const QString candidates[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/orbo-lock-guard"),
        QStringLiteral(ORBO_GUARD_INSTALL_PATH),
        QStringLiteral(ORBO_GUARD_BUILD_PATH),
    };
    for (const QString& path : candidates)
        if (QFileInfo(path).isExecutable()) return path;
    return {};
}

bool LockGuardClient::start(const QByteArray& display) {
    if (running()) return true;
    const QByteArray path = program().toLocal8Bit();
    if (path.isEmpty()) {
        qCWarning(lcGuard) << "no orbo-lock-guard program found; the lock has no guard";
        return false;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        qCWarning(lcGuard) << "cannot make the guard's socket:" << strerror(errno);
        return false;
    }
    // dup2 onto the same number would keep close-on-exec set.
    if (pair[1] == protocolFd) {
        int moved = fcntl(pair[1], F_DUPFD_CLOEXEC, protocolFd + 1);
        close(pair[1]);
        pair[1] = moved;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, pair[1], protocolFd);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attrs, &none);
    posix_spawnattr_setsigdefault(&attrs, &all);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char fdArg[] = "3";
    char fdFlag[] = "--fd";
    char* argv[] = {const_cast<char*>(path.constData()), fdFlag, fdArg, nullptr};
    GuardEnvironment env(display);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.constData(), &files, &attrs, argv, env.pointers());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attrs);
    close(pair[1]);
    if (rc != 0) {
        close(pair[0]);
        qCWarning(lcGuard) << "cannot start" << path << ":" << strerror(rc);
        return false;
    }
    pid_ = pid;
    socket_ = pair[0];
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK); // a stopped guard must not block us
    toldUnlocked_ = false;
    qCInfo(lcGuard) << "started the lock guard" << pid_;
    markProgress();
    progress_.start();
    startBeating();
    return true;
}

void LockGuardClient::unlocked() {
    progress_.stop();
    stopBeating();
    if (socket_ >= 0) {
        const char byte = unlockedByte;
        send(socket_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    toldUnlocked_ = true;
    closeSocket();
    if (pid_ <= 0) return;
    // The guard exits at once; reap it without blocking the GUI thread.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (!reap(false)) return;
        poll->deleteLater();
    });
    poll->start(reapPollMs);
}

void LockGuardClient::markProgress() {
    if (reap(false)) return;
    progressMarks_.fetch_add(1, std::memory_order_relaxed);
}

void LockGuardClient::startBeating() {
    stopBeating();
    beatStop_ = false;
    beater_ = std::thread(&LockGuardClient::beatLoop, this, socket_);
}

void LockGuardClient::stopBeating() {
    if (!beater_.joinable()) return;
    {
        std::lock_guard lock(beatMutex_);
        beatStop_ = true;
    }
    beatWake_.notify_all();
    beater_.join();
}

// The heartbeat thread: nothing but a byte every 0.1 s, so only a stopped or dead process (or one
// starved for seconds) misses one. 'P' when the GUI thread has marked progress since the last
// byte. It writes to the socket it was given, which stays open until it has been joined.
void LockGuardClient::beatLoop(int socket) {
    quint64 seen = progressMarks_.load(std::memory_order_relaxed);
    std::unique_lock lock(beatMutex_);
    while (!beatWake_.wait_for(lock, std::chrono::milliseconds(heartbeatIntervalMs),
                               [this] { return beatStop_; })) {
        const quint64 marks = progressMarks_.load(std::memory_order_relaxed);
        const char byte = marks != seen ? progressByte : heartbeatByte;
        seen = marks;
        send(socket, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

// True when the guard has ended (and was reaped now or before).
bool LockGuardClient::reap(bool wait) {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t done = waitpid(pid_, &status, wait ? 0 : WNOHANG);
    if (done == 0) return false;
    int code = done < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    progress_.stop();
    stopBeating();
    closeSocket();
    if (toldUnlocked_ && code == exitToldUnlocked) {
        qCInfo(lcGuard) << "the lock guard ended as told";
    } else {
        qCWarning(lcGuard) << "the lock guard ended by itself with" << code;
        emit guardExited(code);
    }
    return true;
}

void LockGuardClient::closeSocket() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
}

} // namespace orbo::guard
