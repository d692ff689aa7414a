// The zero-time-stamp clock against a hand-moved host clock of one tick per nanosecond.
#include "driver/DriverEntryPoints.h"
#include "tests/driver/DriverTestHost.h"
#include "tests/driver/FakeHostClock.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace orbo::driver::test {
namespace {

// Tests how GetZeroTimeStamp advances against FakeHost's clock, which the tests move by setting
// fakeHostTime, one tick per nanosecond. SetUp creates the driver through its factory and
// initializes it with the fake host. It then performs configuration change 1, the 48 kHz these
// figures assume, and starts IO with the clock at anchor, so that start takes anchor as time zero.
// zeroTimeStampAt moves the clock and returns the sample time and the host time relative to
// anchor, and TearDown stops IO until the device reads idle.
class DriverClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver.ref = static_cast<DriverRef>(OrboVirtualAudio_Create(nullptr, &plugInTypeUUID));
        ASSERT_NE(driver.ref, nullptr);
        ASSERT_EQ(driver.table().Initialize(driver.ref, host.interface()), status::ok);
        ASSERT_EQ(driver.table().PerformDeviceConfigurationChange(driver.ref, kDevice, 1, nullptr),
                  status::ok);
        fakeHostTime = anchor;
        ASSERT_EQ(driver.table().StartIO(driver.ref, kDevice, 1), status::ok);
    }
    void TearDown() override {
        // Back to idle, so the next test's start re-anchors the clock.
        while (driver.value<uint32_t>(kDevice, address("goin")) != 0)
            driver.table().StopIO(driver.ref, kDevice, 1);
    }
    std::pair<double, uint64_t> zeroTimeStampAt(uint64_t ticksAfterAnchor) {
        fakeHostTime = anchor + ticksAfterAnchor;
        double sampleTime = -1;
        uint64_t hostTime = 0, seed = 0;
        EXPECT_EQ(driver.table().GetZeroTimeStamp(driver.ref, kDevice, 1, &sampleTime, &hostTime, &seed),
                  status::ok);
        EXPECT_EQ(seed, 1u);
        // Host time comes back relative to anchor, so the expectations read as ticks since the
        // start.
        return {sampleTime, hostTime - anchor};
    }

    static constexpr uint64_t anchor = 5'000'000'000;
    FakeHost host;
    DriverCalls driver;
};

TEST_F(DriverClockTest, FiguresAt48kHz) {
    // 10⁹ / 48000 = 20 833.33… ticks per frame; one period is 341 333 333.3 ticks.
    EXPECT_EQ(zeroTimeStampAt(0), std::make_pair(0.0, uint64_t(0)));
    EXPECT_EQ(zeroTimeStampAt(341'333'333), std::make_pair(0.0, uint64_t(0))) << "just short of a period";
    // 400 000 000 is past the first boundary at 341 333 333.3, so the stamp steps one period of
    // 16384 frames, and its host time is truncated to 341 333 333.
    EXPECT_EQ(zeroTimeStampAt(400'000'000), std::make_pair(16384.0, uint64_t(341'333'333)));
    EXPECT_EQ(zeroTimeStampAt(400'000'000), std::make_pair(16384.0, uint64_t(341'333'333)))
        << "no second step";
    // Two periods end at 682 666 666.7, so one tick later the stamp steps again, and its host time
    // is again truncated down.
    EXPECT_EQ(zeroTimeStampAt(682'666'667), std::make_pair(32768.0, uint64_t(682'666'666)));
}

TEST_F(DriverClockTest, MovesAtMostOnePeriodPerCall) {
    // Ten periods plus 10 ticks: 3 413 333 340 is past the tenth boundary at 3 413 333 333.3, so
    // calls 1 to 10 each step one period and calls 11 and 12 stay at 163840.
    const uint64_t farAway = 10 * 341'333'334ull;
    for (int n = 1; n <= 12; ++n) {
        const double expected = 16384.0 * std::min(n, 10);
        EXPECT_EQ(zeroTimeStampAt(farAway).first, expected) << "call " << n;
    }
}

TEST_F(DriverClockTest, RateChangeKeepsTheAnchorUntilTheNextStartFromIdle) {
    EXPECT_EQ(zeroTimeStampAt(400'000'000).first, 16384.0);
    // The stamp keeps its one period and its anchor. With 96 kHz periods of 170 666 666.7 ticks,
    // the second boundary at 341 333 333 has already passed at 400 000 000, so the next call
    // reports 32768.
    ASSERT_EQ(driver.table().PerformDeviceConfigurationChange(driver.ref, kDevice, 3, nullptr), status::ok);
    // At 96 kHz one period is 170 666 666.7 ticks, counted from the same anchor.
    EXPECT_EQ(zeroTimeStampAt(400'000'000), std::make_pair(32768.0, uint64_t(341'333'333)));
    // The third 96 kHz boundary is 3 × 170 666 666.7 = 512 000 000, and 520 000 000 is past it.
    EXPECT_EQ(zeroTimeStampAt(520'000'000), std::make_pair(49152.0, uint64_t(512'000'000)));

    fakeHostTime = anchor + 900'000'000;
    ASSERT_EQ(driver.table().StartIO(driver.ref, kDevice, 2), status::ok);
    EXPECT_EQ(zeroTimeStampAt(520'000'000).first, 49152.0) << "a second client does not re-anchor";

    driver.table().StopIO(driver.ref, kDevice, 2);
    driver.table().StopIO(driver.ref, kDevice, 1);
    // The clock is set before the start so that the new anchor lands 900 000 000 ticks after the
    // old one.
    fakeHostTime = anchor + 900'000'000;
    ASSERT_EQ(driver.table().StartIO(driver.ref, kDevice, 1), status::ok);
    EXPECT_EQ(zeroTimeStampAt(900'000'000), std::make_pair(0.0, uint64_t(900'000'000)));
}

} // namespace
} // namespace orbo::driver::test
