// Starting, following and ending the keeper.
#include "saver/guard/KeeperLink.h"

#include "saver/guard/GuardLog.h"

#include <csignal>
#include <string>
#include <unistd.h>

namespace orbo::guard {
namespace {

constexpr int keeperRestartGapMs = 1000;
constexpr int keeperExitWaitMs = 1000;

} // namespace

// nextStart_ is set before spawning, so tick retries a failed start only after 1 s; the keeper is
// given our pid and our window ids.
void KeeperLink::start() {
    nextStart_ = monotonicMs() + keeperRestartGapMs;
    int fd = -1;
    pid_t pid = spawnPeer({"orbo-lock-guard", "--keeper", "--guard", std::to_string(getpid()), "--beneath",
                           windowList(cover_.windowIds())},
                          &fd);
    if (pid < 0) {
        logLine("cannot start a keeper; trying again in %d ms", keeperRestartGapMs);
        return;
    }
    peer_.adopt(fd);
    keeper_ = pid;
}

// Sends our window ids so the keeper stacks beneath us, then ready, which makes it release its
// grabs and answer released.
void KeeperLink::adopt(int fd, pid_t keeper, std::vector<Window> windows) {
    peer_.adopt(fd);
    keeper_ = keeper;
    cover_.setPartnerWindows(std::move(windows), Cover::Partner::below);
    peer_.send(windowsMessage(cover_.windowIds()));
    peer_.send("ready");
}

void KeeperLink::read() {
    bool closed = false;
    for (const std::string& line : peer_.receive(&closed)) {
        if (line.rfind("windows ", 0) == 0) {
            cover_.setPartnerWindows(parseWindows(line.substr(8)), Cover::Partner::below);
        } else if (line == "released") {
            // The keeper has let go, so the grabs are asked for now instead of on the next tick.
            cover_.tryGrab();
        }
    }
    if (!closed) return;
    // A dead keeper's windows are dropped as partners and a still-running one is killed; tick
    // starts a new one once nextStart_ has passed.
    peer_.close();
    cover_.setPartnerWindows({}, Cover::Partner::below);
    std::string how = reapPeer(keeper_);
    if (how == "running") kill(keeper_, SIGKILL);
    logLine("the keeper %d ended (%s); starting a new one", keeper_, how.c_str());
    keeper_ = -1;
}

void KeeperLink::tick() {
    if (!peer_.connected() && monotonicMs() >= nextStart_) start();
}

void KeeperLink::unlocked() {
    // Waits up to a second for the keeper to close its socket before reaping it.
    if (!peer_.connected()) return;
    peer_.send("unlocked");
    if (!peer_.waitForClose(keeperExitWaitMs)) logLine("the keeper %d did not end in time", keeper_);
    peer_.close();
    reapPeer(keeper_);
}

} // namespace orbo::guard
