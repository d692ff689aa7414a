// CLOCK_MONOTONIC in nanoseconds: one tick is one nanosecond.
#include "driver/HostClock.h"

#include <time.h>

namespace orbo::driver {

uint64_t hostTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

HostTimebase hostTimebase() {
    return {1, 1};
}

} // namespace orbo::driver
