// Processor time, which stays meaningful on a busy machine where wall time does not: of
// the whole process (every thread, a GL driver's and an encoder's included) and of the
// calling thread.
#pragma once

#include <time.h>

namespace orbo::tool {

inline double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double processSeconds() {
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

inline double threadSeconds() {
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

} // namespace orbo::tool
