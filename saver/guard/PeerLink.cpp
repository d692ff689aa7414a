// Lines over the guard-keeper socket, and starting the other process.
#include "saver/guard/PeerLink.h"

#include "saver/guard/GuardLog.h"
#include "saver/guard/GuardProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orbo::guard {

// Closes any descriptor held before and drops its unfinished line, then takes the new one. It is
// made non-blocking so that receive can drain it until EAGAIN, and close-on-exec so that no
// process spawned later inherits it.
void PeerLink::adopt(int fd) {
    close();
    fd_ = fd;
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
}

void PeerLink::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

// Appends the newline and loops until every byte is written, because a socket may accept only part
// of a line. On EAGAIN it waits up to 100 ms for room and retries, so a full buffer delays a line
// rather than cutting it. Any other error, or a write of zero bytes, returns false. MSG_NOSIGNAL
// keeps a closed peer from raising SIGPIPE.
bool PeerLink::send(const std::string& line) {
    if (fd_ < 0) return false;
    std::string text = line + "\n";
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd out{fd_, POLLOUT, 0};
            poll(&out, 1, 100);
            continue;
        }
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the socket has nothing more (EAGAIN). Bytes collect in pending_, so a line split
// across reads stays whole: pending "rea" plus a chunk "dy\nwin" gives ["ready"] and keeps "win".
// At end of file or on an error, *closed is set, but the complete lines already read are still
// returned.
std::vector<std::string> PeerLink::receive(bool* closed) {
    *closed = false;
    std::vector<std::string> lines;
    if (fd_ < 0) {
        *closed = true;
        return lines;
    }
    char chunk[256];
    for (;;) {
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            pending_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) *closed = true;
        break;
    }
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        lines.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return lines;
}

// Any lines that arrive in the meantime are discarded. Between drains it polls for input for the
// time that is left, so it returns as soon as the other end closes. It returns false once the
// deadline has passed, and true at once if fd_ is already closed.
bool PeerLink::waitForClose(int ms) {
    long long deadline = monotonicMs() + ms;
    while (fd_ >= 0) {
        bool closed = false;
        receive(&closed);
        if (closed) return true;
        long long left = deadline - monotonicMs();
        if (left <= 0) return false;
        pollfd in{fd_, POLLIN, 0};
        poll(&in, 1, static_cast<int>(left));
    }
    return true;
}

// Joins the ids as hexadecimal, with a comma only before the second and later ones: {0x1a, 0x2b}
// gives "0x1a,0x2b", and no windows give "".
std::string windowList(const std::vector<Window>& windows) {
    std::string list;
    char id[32];
    for (Window w : windows) {
        std::snprintf(id, sizeof id, "%s0x%lx", list.empty() ? "" : ",", w);
        list += id;
    }
    return list;
}

std::string windowsMessage(const std::vector<Window>& windows) {
    return "windows " + windowList(windows);
}

// strtoul in base 16 accepts the 0x prefix. An entry that parses to 0, such as an empty or
// non-hexadecimal one, is skipped, so "0x1a,,zz" gives {0x1a}.
std::vector<Window> parseWindows(const std::string& list) {
    std::vector<Window> windows;
    std::stringstream in(list);
    std::string id;
    while (std::getline(in, id, ','))
        if (Window w = std::strtoul(id.c_str(), nullptr, 16)) windows.push_back(w);
    return windows;
}

// Both ends are created close-on-exec. Only the child's end reaches the new process, through the
// dup2 onto protocolFd, because the copy that dup2 makes has close-on-exec cleared. The child
// starts with an empty signal mask and this process's environment. If the spawn fails, our end is
// closed and errno carries posix_spawn's error.
pid_t spawnPeer(const std::vector<std::string>& args, int* ours) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    if (pair[1] == protocolFd) { // dup2 onto the same number would keep close-on-exec
        int moved = fcntl(pair[1], F_DUPFD_CLOEXEC, protocolFd + 1);
        ::close(pair[1]);
        pair[1] = moved;
    }
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, pair[1], protocolFd);
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attrs, &none);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/proc/self/exe", &files, &attrs, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attrs);
    ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        errno = rc;
        return -1;
    }
    *ours = pair[0];
    return pid;
}

// Polls up to 50 times at 10 ms intervals, about half a second in all, before it answers
// "running".
std::string reapPeer(pid_t pid) {
    int status = 0;
    pid_t done = -1;
    for (int i = 0; i < 50; ++i) { // its socket closes a moment before it can be reaped
        done = waitpid(pid, &status, WNOHANG);
        if (done != 0) break;
        usleep(10000);
    }
    if (done == 0) return "running";
    if (done < 0) return "gone"; // not our child: the guard that started us
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

} // namespace orbo::guard
