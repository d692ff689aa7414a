// The child process that asks PAM, and the pipe its answer comes back through.
#include "saver/guard/AuthCheck.h"

#include "saver/guard/GuardLog.h"
#include "saver/guard/Hardening.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace orbo::guard {
namespace {

char kindByte(auth::VerifyResult::Kind kind) {
    switch (kind) {
    case auth::VerifyResult::Kind::ok:
        return 'o';
    case auth::VerifyResult::Kind::wrong:
        return 'w';
    case auth::VerifyResult::Kind::unavailable:
        break;
    }
    return 'u';
}

// The answer on the pipe: the kind's letter, '1' when the password has expired, the reason, and
// one more line per message of the stack (none of them holds a line feed).
[[noreturn]] void runChild(int out, auth::SecretBuffer& password) {
    auth::VerifyResult result = auth::checkAccountPassword(password);
    password.clear();
    std::string message(1, kindByte(result.kind));
    message += result.expired ? '1' : '0';
    message += result.reason;
    for (const std::string& line : result.messages)
        message += "\n" + line;
    const char* p = message.data();
    std::size_t left = message.size();
    while (left > 0) {
        ssize_t n = write(out, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    _exit(0); // no atexit handlers: they belong to the guard (Xlib's among them)
}

} // namespace

AuthCheck::~AuthCheck() {
    if (resultFd_ >= 0) close(resultFd_);
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
}

long long AuthCheck::runningFor() const {
    return running() ? monotonicMs() - startedAt_ : 0;
}

void AuthCheck::abandon() {
    if (!running()) return;
    kill(child_, SIGKILL);
    close(resultFd_);
    resultFd_ = -1;
    abandoned_.push_back(child_);
    child_ = -1;
    reapAbandoned();
}

void AuthCheck::reapAbandoned() {
    std::erase_if(abandoned_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool AuthCheck::start(auth::SecretBuffer& password) {
    reapAbandoned();
    if (running() || abandoned_.size() >= maxAbandoned) {
        password.clear();
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        password.clear();
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // Nothing of the guard's: a child stuck in PAM must not keep the guard's X connection (its
        // grabs and windows) or the keeper's socket open after the guard died, or the keeper
        // would not notice the death until PAM returns.
        closeOtherDescriptors(fds[1]);
        runChild(fds[1], password);
    }
    password.clear();
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    child_ = pid;
    resultFd_ = fds[0];
    startedAt_ = monotonicMs();
    return true;
}

auth::VerifyResult AuthCheck::collect() {
    std::string message;
    char chunk[256];
    for (;;) {
        ssize_t n = read(resultFd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        message.append(chunk, static_cast<std::size_t>(n));
    }
    close(resultFd_);
    resultFd_ = -1;
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    if (message.size() < 2 || !WIFEXITED(status))
        return auth::VerifyResult::unavailable("the password check ended without an answer");
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start <= message.size(); start = end + 1) {
        end = std::min(message.find('\n', start), message.size());
        lines.push_back(message.substr(start, end - start));
    }
    auth::VerifyResult result = message[0] == 'o'   ? auth::VerifyResult::ok()
                                : message[0] == 'w' ? auth::VerifyResult::wrong()
                                                    : auth::VerifyResult::unavailable(lines[0].substr(2));
    result.expired = message[1] == '1';
    result.messages.assign(lines.begin() + 1, lines.end());
    return result;
}

} // namespace orbo::guard
