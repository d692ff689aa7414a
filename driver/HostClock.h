// The host clock the driver's time stamps are expressed in: a monotonic tick counter and
// the ratio that turns ticks into nanoseconds.
#pragma once

#include <cstdint>

namespace orbo::driver {

struct HostTimebase {
    uint32_t numerator; // nanoseconds = ticks × numerator / denominator
    uint32_t denominator;
};

uint64_t hostTimeNow();
HostTimebase hostTimebase();

} // namespace orbo::driver
