// The start and reference counts at their limits, set directly in the driver's state.
#include "driver/DriverEntryPoints.h"
#include "driver/DriverState.h"
#include "tests/driver/DriverTestHost.h"

#include <gtest/gtest.h>
#include <limits>

namespace orbo::driver::test {
namespace {

// Drives the IO start count and the reference count to the top of uint32_t by writing gIORunning
// and gRefCount under gStateMutex. It then checks that StartIO refuses to pass the limit while
// AddRef stays there. These globals outlive each test, so each test puts its counter back to zero
// before returning.
constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

TEST(DriverCountersTest, StartCountRefusesToOverflow) {
    DriverCalls driver{static_cast<DriverRef>(OrboVirtualAudio_Create(nullptr, &plugInTypeUUID))};
    {
        std::lock_guard state(gStateMutex);
        gIORunning = kMax - 1;
    }
    EXPECT_EQ(driver.table().StartIO(driver.ref, kDevice, 1), status::ok);
    EXPECT_EQ(driver.table().StartIO(driver.ref, kDevice, 1), status::illegalOperation);
    std::lock_guard state(gStateMutex);
    EXPECT_EQ(gIORunning, kMax);
    gIORunning = 0;
}

TEST(DriverCountersTest, ReferenceCountSaturates) {
    DriverCalls driver{static_cast<DriverRef>(OrboVirtualAudio_Create(nullptr, &plugInTypeUUID))};
    {
        std::lock_guard state(gStateMutex);
        gRefCount = kMax - 1;
    }
    EXPECT_EQ(driver.table().AddRef(driver.ref), kMax);
    EXPECT_EQ(driver.table().AddRef(driver.ref), kMax);
    void* out = nullptr;
    EXPECT_EQ(driver.table().QueryInterface(driver.ref, driverInterfaceUUID, &out), status::ok);
    // The second AddRef and the query leave the count at the top, so one Release brings it to kMax
    // − 1.
    EXPECT_EQ(driver.table().Release(driver.ref), kMax - 1);
    std::lock_guard state(gStateMutex);
    gRefCount = 0;
}

} // namespace
} // namespace orbo::driver::test
