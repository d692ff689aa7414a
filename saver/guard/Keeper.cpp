// The keeper's loop: standing by beneath the guard, and holding the lock between two guards.
#include "saver/guard/Keeper.h"

#include "saver/guard/Cover.h"
#include "saver/guard/GuardLog.h"
#include "saver/guard/GuardProtocol.h"
#include "saver/guard/PeerLink.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <utility>

namespace orbo::guard {
namespace {

constexpr int holdTickMs = 20;          // grab retries while no guard holds the lock
constexpr int guardRestartGapMs = 1000; // a guard that cannot run is started at most once a second

// holding_ is true while the keeper itself holds the lock between two guards, and false while it
// stands by beneath one.
class Keeper {
public:
    // Tells the guard our window ids at once, so it can restack our covers directly beneath its
    // own.
    Keeper(Cover& cover, int peerFd, pid_t guard) : cover_(cover), guard_(guard) {
        peer_.adopt(peerFd);
        peer_.send(windowsMessage(cover_.windowIds()));
    }

    [[noreturn]] void run() {
        for (;;) {
            drainEvents();
            // While standing by, only an X event or a byte from the guard wakes the loop; while
            // holding, it wakes every 20 ms to retry the grabs.
            int timeout = holding_ ? holdTickMs : -1;
            if (holding_ && !peer_.connected()) {
                // With no guard, the wait is cut short to meet the next start: a start due in 7 ms
                // gives 7, and one already due gives 0.
                long long wait = nextStart_ - monotonicMs();
                timeout = static_cast<int>(std::clamp<long long>(wait, 0, holdTickMs));
            }
            pollfd fds[2] = {{cover_.connectionFd(), POLLIN, 0}, {peer_.fd(), POLLIN, 0}};
            // The socket is polled only while a guard is connected; a hangup also sets revents, so
            // a closed socket reaches readGuard.
            poll(fds, peer_.connected() ? 2 : 1, timeout);
            if (peer_.connected() && fds[1].revents) readGuard();
            if (holding_) hold();
        }
    }

private:
    void drainEvents() {
        // Xlib may hold events already read off the socket, which poll would not report, so the
        // queue is emptied before each wait; key events are dropped.
        while (XPending(cover_.display())) {
            XEvent event;
            XNextEvent(cover_.display(), &event);
            if (event.type != KeyPress && event.type != KeyRelease) cover_.handle(event);
        }
    }

    void readGuard() {
        bool closed = false;
        for (const std::string& line : peer_.receive(&closed)) {
            if (line == "unlocked") {
                logLine("keeper: guard %d says unlocked; taking the covers down", guard_);
                cover_.release();
                std::exit(0);
            }
            if (line.rfind("windows ", 0) == 0) {
                cover_.setPartnerWindows(parseWindows(line.substr(8)), Cover::Partner::above);
            } else if (line == "ready" && holding_) {
                cover_.releaseGrabs();
                holding_ = false;
                cover_.setStandby(true);
                peer_.send("released");
                logLine("keeper: guard %d covers; standing by beneath it", guard_);
            }
        }
        // The close is handled after the lines, so an unlocked that came just before it still
        // wins.
        if (closed) guardDied();
    }

    // The guard's socket closed without "unlocked": cover and grab at once, then see how it ended;
    // the next turn of the loop starts a new guard.
    void guardDied() {
        // Covering and grabbing come before reapPeer, so the screen is held while the keeper
        // learns how the guard ended.
        peer_.close();
        const pid_t died = std::exchange(guard_, -1);
        diedGuard_ = died;
        cover_.setPartnerWindows({}, Cover::Partner::above);
        cover_.setStandby(false);
        cover_.raise();
        cover_.focus();
        holding_ = true;
        grab();
        std::string how = reapPeer(died);
        if (how == "running") { // alive but silent: it must not fight the next one for the grabs
            kill(died, SIGKILL);
            how = "killed, its socket closed while it ran";
        }
        logLine("keeper: guard %d ended (%s); holding the lock", died, how.c_str());
    }

    void grab() {
        bool had = cover_.grabbed();
        // Logs the first failure and every 50th after it (1, 51, 101, ...); the count restarts
        // once both grabs are held.
        if (!cover_.tryGrab() && ++grabAttempts_ % 50 == 1)
            logLine("keeper: another client holds a grab; retrying");
        if (cover_.grabbed() && !had) {
            logLine("keeper: keyboard and pointer held");
            grabAttempts_ = 0;
        }
    }

    void hold() {
        grab();
        long long now = monotonicMs();
        // hold runs on every 20 ms turn, but the covers are raised at most every 100 ms.
        if (now >= nextRaise_) {
            cover_.raise();
            nextRaise_ = now + 100;
        }
        if (!peer_.connected() && now >= nextStart_) startGuard();
    }

    void startGuard() {
        // This is set before spawning, so a failed start is retried no sooner than a second later.
        nextStart_ = monotonicMs() + guardRestartGapMs;
        int fd = -1;
        std::vector<std::string> args = {"orbo-lock-guard", "--take-over", "--keeper-windows",
                                         windowList(cover_.windowIds())};
        pid_t pid = spawnPeer(args, &fd);
        if (pid < 0) {
            logLine("keeper: cannot start a guard; holding the lock and trying again");
            return;
        }
        peer_.adopt(fd);
        guard_ = pid;
        logLine("keeper: started guard %d after guard %d", pid, diedGuard_);
    }

    Cover& cover_;
    PeerLink peer_;
    pid_t guard_;
    pid_t diedGuard_ = -1;
    bool holding_ = false;
    int grabAttempts_ = 0;
    long long nextRaise_ = 0;
    long long nextStart_ = 0;
};

} // namespace

void runKeeper(int peerFd, pid_t guard, const std::vector<Window>& beneath) {
    Cover cover;
    std::string error;
    if (!cover.open(&error)) {
        logLine("keeper: %s", error.c_str());
        std::exit(exitSetupFailed);
    }
    // The covers are mapped beneath the guard's and put on standby, with the guard's windows as
    // partners above, so the keeper never raises over them.
    cover.showBeneath(beneath);
    cover.setPartnerWindows(beneath, Cover::Partner::above);
    Keeper keeper(cover, peerFd, guard);
    logLine("keeper: covering beneath guard %d", guard);
    keeper.run();
}

} // namespace orbo::guard
