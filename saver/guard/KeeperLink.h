// The guard's side of its keeper (Keeper.h): starts it at take-over, keeps its covers right
// beneath the guard's, starts a new one should it die, and tells it "unlocked" at the end.
#pragma once

#include "saver/guard/Cover.h"
#include "saver/guard/PeerLink.h"

#include <sys/types.h>
#include <vector>

namespace orbo::guard {

class KeeperLink {
public:
    explicit KeeperLink(Cover& cover) : cover_(cover) {}

    // A new keeper beneath our covers.
    void start();
    // The keeper that started this guard: its socket and its windows. Says "ready", so that it
    // lets go of the grabs.
    void adopt(int fd, pid_t keeper, std::vector<Window> windows);
    int fd() const { return peer_.fd(); }
    // Its messages; a keeper that died is replaced (at most once a second, on later ticks).
    void read();
    void tick();
    // The lock ends: the keeper takes its covers down and exits (waited for up to a second).
    void unlocked();

private:
    Cover& cover_;
    PeerLink peer_;
    pid_t keeper_ = -1;
    long long nextStart_ = 0;
};

} // namespace orbo::guard
