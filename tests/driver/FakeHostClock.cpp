// A host clock the test moves by hand, with one tick per nanosecond.
#include "tests/driver/FakeHostClock.h"

#include "driver/HostClock.h"

namespace orbo::driver {

std::atomic<uint64_t> test::fakeHostTime{1'000'000'000};

uint64_t hostTimeNow() {
    return test::fakeHostTime.load();
}
HostTimebase hostTimebase() {
    return {1, 1};
}

} // namespace orbo::driver
