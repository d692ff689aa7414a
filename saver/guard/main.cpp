// orbo-lock-guard: keeps a password-locked screen locked when the visualizer cannot.
//
// Contract. OrboDisplay starts this guard when the locked kiosk presentation begins and keeps a
// socket to it (fd 3 here), writing a heartbeat byte every 0.5 s and "unlocked" when the user
// unlocked normally (GuardProtocol.h). While heartbeats come, the guard only watches. When the
// socket closes (the visualizer died) or no heartbeat comes for 2 s (it hangs), the guard at
// once maps its own black override-redirect window over every X screen, keeps it on top, closes
// the X connection of a hung visualizer (so its grabs and windows cannot stand in the way), takes
// the keyboard and pointer grabs (retrying every 100 ms until it has them) and asks for the
// account password itself, checked by PAM (service "orbo-visualizer") in a child process. From
// then on only the right password ends the guard and the lock: it ignores the socket, SIGTERM,
// SIGINT, SIGHUP and every other catchable signal that would end it, re-maps and re-raises its
// windows when others cover them, and follows screens being added. A crash of the visualizer, of
// a PAM module or of the window manager therefore never unlocks; what can still end the lock is
// SIGKILL of the guard, its own crash, or the X server going away, all needing the user's own
// rights or ending the session anyway. The guard lowers its OOM score as far as it may and locks
// its memory where allowed, so the kernel's out-of-memory killer picks the visualizer first.
//
// Usage: orbo-lock-guard [--fd N]   (N defaults to 3; DISPLAY names the X server)
#include "saver/auth/SecretBuffer.h"
#include "saver/guard/AuthCheck.h"
#include "saver/guard/Cover.h"
#include "saver/guard/GuardLog.h"
#include "saver/guard/GuardProtocol.h"
#include "saver/guard/Hardening.h"
#include "saver/guard/PromptView.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace orbo::guard;
using orbo::auth::SecretBuffer;
using orbo::auth::VerifyResult;

namespace {

constexpr int kTickMs = 100;          // grab retries and the periodic raise
constexpr int kReassertGrabMs = 1000; // ask again for grabs we believe we hold
constexpr std::size_t kMaxPasswordBytes = 1024;

struct TakeOver {
    const char* reason;
    bool parentHangs;
};

void drainEvents(Cover& cover) {
    while (XPending(cover.display())) {
        XEvent event;
        XNextEvent(cover.display(), &event);
        if (event.type != KeyPress) cover.handle(event);
    }
}

// Watching: returns when the guard must take over; exits on "unlocked".
TakeOver watch(int socketFd, Cover& cover) {
    long long deadline = monotonicMs() + kHeartbeatTimeoutMs;
    for (;;) {
        drainEvents(cover);
        long long wait = deadline - monotonicMs();
        if (wait <= 0) return {"no heartbeat for 2 s: the visualizer hangs", true};
        pollfd fds[2] = {{socketFd, POLLIN, 0}, {cover.connectionFd(), POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(wait)) < 0 && errno != EINTR) return {"poll failed", false};
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char bytes[64];
        ssize_t n = read(socketFd, bytes, sizeof bytes);
        if (n == 0) return {"the visualizer's end of the socket closed: it ended", false};
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return {"the socket to the visualizer failed", false};
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == kUnlocked) {
                logLine("unlocked by the visualizer; exiting without covering");
                cover.release();
                std::exit(exitToldUnlocked);
            }
            if (bytes[i] == kHeartbeat) deadline = monotonicMs() + kHeartbeatTimeoutMs;
        }
    }
}

class Lock {
public:
    Lock(Cover& cover, PromptView& prompt) : cover_(cover), prompt_(prompt) {}

    [[noreturn]] void run() {
        long long nextTick = monotonicMs();
        long long nextReassert = nextTick + kReassertGrabMs;
        for (;;) {
            handleEvents();
            long long now = monotonicMs();
            if (now >= nextTick) {
                tick(now >= nextReassert);
                if (now >= nextReassert) nextReassert = now + kReassertGrabMs;
                nextTick = now + kTickMs;
            }
            pollfd fds[2] = {{cover_.connectionFd(), POLLIN, 0}, {check_.resultFd(), POLLIN, 0}};
            int count = check_.running() ? 2 : 1;
            poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::max(0LL, nextTick - monotonicMs())));
            if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) finishCheck();
        }
    }

private:
    void tick(bool reassert) {
        bool had = cover_.grabbed();
        bool has = cover_.tryGrab(reassert);
        ++grabAttempts_;
        if (has && !had) {
            logLine("keyboard and pointer grabbed after %d attempt(s)", grabAttempts_);
            grabAttempts_ = 0;
        } else if (!has && (grabAttempts_ == 1 || grabAttempts_ % 50 == 0)) {
            logLine("another client holds a grab; retrying every %d ms (attempt %d)", kTickMs, grabAttempts_);
        }
        cover_.raise();
    }

    void handleEvents() {
        while (XPending(cover_.display())) {
            XEvent event;
            XNextEvent(cover_.display(), &event);
            if (event.type == KeyPress) {
                key(event.xkey);
                continue;
            }
            Cover::EventEffect effect = cover_.handle(event);
            if (effect.screensChanged) logLine("the screens changed; covering them again");
            if (effect.redraw) prompt_.draw(state_);
        }
    }

    void key(XKeyEvent& event) {
        char text[64];
        int length = 0;
        PromptView::Key kind = prompt_.translate(event, text, sizeof text, &length);
        if (!check_.running()) {
            switch (kind) {
            case PromptView::Key::text:
                if (typed_.size() + static_cast<std::size_t>(length) <= kMaxPasswordBytes) {
                    typed_.append(text, static_cast<std::size_t>(length));
                    ++state_.typedCharacters;
                }
                break;
            case PromptView::Key::backspace:
                typed_.removeLastCharacter();
                if (state_.typedCharacters > 0) --state_.typedCharacters;
                break;
            case PromptView::Key::clearAll:
                typed_.clear();
                state_.typedCharacters = 0;
                break;
            case PromptView::Key::submit:
                submit();
                break;
            case PromptView::Key::ignored:
                break;
            }
            prompt_.draw(state_);
        }
        orbo::auth::wipeBytes(text, sizeof text);
    }

    void submit() {
        if (typed_.empty()) return;
        state_.typedCharacters = 0;
        if (!check_.start(typed_)) {
            state_.message = "Could not check the password; try again.";
            return;
        }
        state_.message = "Checking...";
    }

    void finishCheck() {
        VerifyResult result = check_.collect();
        switch (result.kind) {
        case VerifyResult::Kind::ok:
            logLine("unlocked by the account password");
            cover_.release();
            std::exit(exitUnlockedByPassword);
        case VerifyResult::Kind::wrong:
            logLine("wrong password");
            state_.message = "That password did not work.";
            break;
        case VerifyResult::Kind::unavailable:
            logLine("cannot check the password here (%s)", result.reason.c_str());
            state_.message = "Cannot check the password here (" + result.reason + ").";
            break;
        }
        prompt_.draw(state_);
    }

    Cover& cover_;
    PromptView& prompt_;
    AuthCheck check_;
    SecretBuffer typed_;
    PromptState state_;
    int grabAttempts_ = 0;
};

int protocolFd(int argc, char** argv) {
    int fd = kProtocolFd;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fd") == 0 && i + 1 < argc)
            fd = std::atoi(argv[++i]);
        else
            return -1;
    }
    return fcntl(fd, F_GETFD) < 0 ? -1 : fd;
}

} // namespace

int main(int argc, char** argv) {
    ignoreEndingSignals();
    std::setlocale(LC_CTYPE, "");
    const pid_t parent = getppid();
    int socketFd = protocolFd(argc, argv);
    if (socketFd < 0) {
        logLine("usage: orbo-lock-guard [--fd N], with N an open descriptor (default 3)");
        return exitSetupFailed;
    }
    fcntl(socketFd, F_SETFD, FD_CLOEXEC); // the PAM child needs none of it
    closeOtherDescriptors(socketFd);

    Cover cover;
    std::string error;
    if (!cover.open(&error)) {
        logLine("%s", error.c_str());
        return exitSetupFailed;
    }
    PromptView prompt;
    prompt.open(cover);
    logLine("%s; %s", lowerOomScore().c_str(), lockMemory().c_str());
    logLine("watching visualizer %d", parent);

    TakeOver why = watch(socketFd, cover);
    close(socketFd);
    long long start = monotonicMs();
    cover.show();
    logLine("covered (%s); took %lld ms", why.reason, monotonicMs() - start);
    if (why.parentHangs) {
        int closed = cover.closeClientsOf(parent);
        logLine("closed the X connection of the hung visualizer (%d window(s))", closed);
    }
    prompt.draw(PromptState{});
    Lock(cover, prompt).run();
}
