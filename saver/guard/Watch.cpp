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

void drainEvents(Cover& cover) {
    while (XPending(cover.display())) {
        XEvent event;
        XNextEvent(cover.display(), &event);
        if (event.type != KeyPress) cover.handle(event);
    }
}

} // namespace

TakeOver watchVisualizer(int socketFd, Cover& cover) {
    long long heartbeatDeadline = monotonicMs() + kHeartbeatTimeoutMs;
    long long progressDeadline = monotonicMs() + kProgressTimeoutMs;
    for (;;) {
        drainEvents(cover);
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
            if (bytes[i] == kUnlocked) {
                logLine("unlocked by the visualizer; exiting without covering");
                cover.release();
                std::exit(exitToldUnlocked);
            }
            if (bytes[i] == kHeartbeat || bytes[i] == kProgress)
                heartbeatDeadline = now + kHeartbeatTimeoutMs;
            if (bytes[i] == kProgress) progressDeadline = now + kProgressTimeoutMs;
        }
    }
}

} // namespace orbo::guard
