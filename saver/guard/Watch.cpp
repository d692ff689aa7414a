// The watching loop over the visualizer's socket.
#include "saver/guard/Watch.h"

#include "saver/guard/GuardLog.h"
#include "saver/guard/GuardProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace orbo::guard {
namespace {

// While the visualizer's GUI thread stands still, nothing pushes a window that comes up over the
// saver back under it: should one come (a notification, a window raising itself) once the GUI
// thread has made no progress for this long, the guard maps its covers over everything as a
// shield, without grabs (the visualizer still holds them), until the GUI thread has moved again
// for a second (time for its own stacking watch to catch up with what happened meanwhile).
constexpr int shieldAfterMs = 2000;
constexpr int shieldLingerMs = 1000;

class Shield {
public:
    explicit Shield(Cover& cover) : cover_(cover) {}

    void drainEvents(long long lastProgress) {
        while (XPending(cover_.display())) {
            XEvent event;
            XNextEvent(cover_.display(), &event);
            if (event.type == KeyPress) continue;
            Cover::EventEffect effect = cover_.handle(event);
            long long still = monotonicMs() - lastProgress;
            if (effect.strangerMoved && !up_ && still >= shieldAfterMs) {
                cover_.show();
                up_ = true;
                movingSince_ = 0;
                logLine(
                    "a window came up while the visualizer's GUI thread stood still for %lld ms; shielding",
                    still);
            }
        }
    }

    // A progress byte came at `now`, `gap` ms after the one before.
    void progress(long long now, long long gap) {
        if (!up_) return;
        if (movingSince_ == 0 || gap >= shieldAfterMs) movingSince_ = now;
        if (now - movingSince_ < shieldLingerMs) return;
        cover_.hide();
        up_ = false;
        logLine("the visualizer's GUI thread moves again; shield lowered");
    }

private:
    Cover& cover_;
    bool up_ = false;
    long long movingSince_ = 0;
};

} // namespace

TakeOver watchVisualizer(int socketFd, Cover& cover) {
    long long heartbeatDeadline = monotonicMs() + heartbeatTimeoutMs;
    long long progressDeadline = monotonicMs() + progressTimeoutMs;
    long long lastProgress = monotonicMs();
    Shield shield(cover);
    for (;;) {
        shield.drainEvents(lastProgress);
        long long now = monotonicMs();
        if (now >= heartbeatDeadline)
            return {"no heartbeat for 2 s: the visualizer is stopped or hangs", true};
        if (now >= progressDeadline)
            return {"no progress on the visualizer's GUI thread for 10 s: it hangs", true};
        int wait = static_cast<int>(std::min(heartbeatDeadline, progressDeadline) - now);
        pollfd fds[2] = {{socketFd, POLLIN, 0}, {cover.connectionFd(), POLLIN, 0}};
        if (poll(fds, 2, wait) < 0 && errno != EINTR) return {"poll failed", false};
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char bytes[64];
        ssize_t n = read(socketFd, bytes, sizeof bytes);
        if (n == 0) return {"the visualizer's end of the socket closed: it ended", false};
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return {"the socket to the visualizer failed", false};
        }
        now = monotonicMs();
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == unlockedByte) {
                logLine("unlocked by the visualizer; exiting without covering");
                cover.release();
                std::exit(exitToldUnlocked);
            }
            if (bytes[i] == heartbeatByte || bytes[i] == progressByte)
                heartbeatDeadline = now + heartbeatTimeoutMs;
            if (bytes[i] == progressByte) {
                progressDeadline = now + progressTimeoutMs;
                shield.progress(now, now - lastProgress);
                lastProgress = now;
            }
        }
    }
}

} // namespace orbo::guard
