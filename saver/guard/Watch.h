// The guard while the visualizer holds the lock: reads its heartbeats (GuardProtocol.h) and
// decides when to take over. Exits the process on "unlocked".
#pragma once

#include "saver/guard/Cover.h"

namespace orbo::guard {

struct TakeOver {
    const char* reason;
    bool parentHangs; // its windows and grabs are still there: close its X connection
};

TakeOver watchVisualizer(int socketFd, Cover& cover);

} // namespace orbo::guard
