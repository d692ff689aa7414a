// The hand-moved host clock linked into tests that build the driver sources themselves.
#pragma once

#include <atomic>
#include <cstdint>

namespace orbo::driver::test {
extern std::atomic<uint64_t> fakeHostTime;
}
