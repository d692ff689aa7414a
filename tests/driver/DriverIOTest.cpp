// The loaded plug-in's IO path: the loopback ring, IO start and stop counting, and the
// requests the driver skips.
#include "tests/driver/LoadedDriver.h"

#include <vector>

namespace orbo::driver::test {
namespace {

// Tests the loaded driver's loopback through DoIOOperation: writeMix puts output frames into a
// ring of kRing frames at slot sample time mod kRing, readInput hands them back from the same
// slots, and a read zeroes what it hands back. Each sample names its frame, and read pre-fills its
// buffer, so a slot the driver leaves untouched shows up. The fixture initializes the driver and
// starts IO once, so every test begins with one unmatched start. The tests cover wrapping,
// overwriting, skipped requests, start and stop counting, the time stamp after a start, and which
// operations the driver takes.
constexpr uint32_t kRing = 16384;

// Interleaved stereo frames whose samples name their frame: left = base + i, right = -(base + i).
std::vector<float> frames(uint32_t count, float base) {
    std::vector<float> out(count * 2);
    for (uint32_t i = 0; i < count; ++i) {
        // Frame i holds base + i on the left and its negation on the right, so a swapped channel
        // or a shifted frame shows as a wrong value.
        out[2 * i] = base + float(i);
        out[2 * i + 1] = -(base + float(i));
    }
    return out;
}

class DriverIOTest : public LoadedDriverTest {
protected:
    void SetUp() override {
        LoadedDriverTest::SetUp();
        initialize();
        ASSERT_EQ(driver.table().StartIO(driver.ref, kDevice, 1), status::ok);
    }
    uint32_t running() const { return driver.value<uint32_t>(kDevice, address("goin")); }
    std::vector<float> read(uint32_t count, double sampleTime) {
        // Pre-filled so that any sample the read does not write stays at 12345.
        std::vector<float> out(count * 2, 12345.0f);
        EXPECT_EQ(driver.readInput(count, sampleTime, out.data()), status::ok);
        return out;
    }
};

TEST_F(DriverIOTest, WrittenFramesComeBackOnceAcrossTheRingEnd) {
    const auto written = frames(512, 1000);
    // 512 frames from slot 16000: frames 0..383 fill slots 16000..16383, and frames 384..511 wrap
    // to slots 0..127.
    ASSERT_EQ(driver.writeMix(512, 16000, written.data()), status::ok);

    // Frames 384..511 landed in slots 0..127: one period later they are read there.
    const auto wrapped = read(128, kRing);
    EXPECT_EQ(wrapped, std::vector<float>(written.begin() + 384 * 2, written.end()));

    // Reading from 16000 again finds slots 16000..16383 still holding their frames, while slots
    // 0..127 were zeroed by the read above.
    const auto again = read(512, 16000);
    EXPECT_EQ(std::vector<float>(again.begin(), again.begin() + 384 * 2),
              std::vector<float>(written.begin(), written.begin() + 384 * 2));
    EXPECT_EQ(std::vector<float>(again.begin() + 384 * 2, again.end()), std::vector<float>(128 * 2, 0.0f))
        << "frames already delivered come back as zeros";
    // The previous read zeroed every slot it returned, so a second read of the same span is
    // silence.
    EXPECT_EQ(read(512, 16000), std::vector<float>(512 * 2, 0.0f));
}

TEST_F(DriverIOTest, WritesOverwriteAndFractionalTimesUseTheirWholePart) {
    const auto first = frames(64, 1), second = frames(64, 5000);
    driver.writeMix(64, 100, first.data());
    // 100.75 truncates to slot 100 too, so the second write replaces the first; the read at 100.5
    // + 3 × 16384 reaches slot 100 again after three wraps.
    driver.writeMix(64, 100.75, second.data());
    EXPECT_EQ(read(64, 100.5 + kRing * 3), second) << "overwritten, not mixed; slot = T mod ring";
}

TEST_F(DriverIOTest, UnusableRequestsAreSkippedWithSuccess) {
    const auto written = frames(kRing, 1);
    // The ring is filled completely first so that the final read can show that none of the skipped
    // requests wrote into it.
    ASSERT_EQ(driver.writeMix(kRing, 0, written.data()), status::ok) << "a full ring is the largest request";
    auto& t = driver.table();
    // One frame larger than the ring, so even the oversized cases have a buffer big enough and are
    // still expected to leave it unchanged.
    std::vector<float> buffer((kRing + 1) * 2, 7.0f);
    const auto untouched = buffer;
    IOCycleInfo cycle{};
    struct Skipped {
        const char* why;
        uint32_t operation;
        ObjectID stream;
        uint32_t frames;
        double sampleTime;
        bool withCycle;
        bool withBuffer;
    };
    const Skipped cases[] = {
        {"oversized read", operation::readInput, kInput, kRing + 1, 0, true, true},
        {"oversized write", operation::writeMix, kOutput, kRing + 1, 0, true, true},
        {"negative read", operation::readInput, kInput, 16, -1, true, true},
        {"negative write", operation::writeMix, kOutput, 16, -1, true, true},
        {"no cycle info", operation::readInput, kInput, 16, 0, false, true},
        {"no buffer", operation::readInput, kInput, 16, 0, true, false},
        {"read on the output stream", operation::readInput, kOutput, 16, 0, true, true},
        {"write on the input stream", operation::writeMix, kInput, 16, 0, true, true},
        {"other operation", fourCC("cycl"), kInput, 16, 0, true, true},
        {"zero frames", operation::readInput, kInput, 0, 0, true, true},
    };
    for (const Skipped& c : cases) {
        // Both times carry the case's sample time, whichever one the operation reads.
        cycle.inputTime.sampleTime = cycle.outputTime.sampleTime = c.sampleTime;
        EXPECT_EQ(t.DoIOOperation(driver.ref, kDevice, c.stream, 0, c.operation, c.frames,
                                  c.withCycle ? &cycle : nullptr, c.withBuffer ? buffer.data() : nullptr,
                                  nullptr),
                  status::ok)
            << c.why;
        EXPECT_EQ(buffer, untouched) << c.why;
    }
    // The device argument here is the input stream's ID, which is refused as badObject rather than
    // skipped.
    EXPECT_EQ(t.DoIOOperation(driver.ref, kInput, kInput, 0, operation::readInput, 16, &cycle, buffer.data(),
                              nullptr),
              status::badObject);
    EXPECT_EQ(read(kRing, 0), written) << "the ring kept everything";
}

TEST_F(DriverIOTest, OnlyTheFirstStartFromIdleClearsTheRing) {
    auto& t = driver.table();
    const auto written = frames(32, 1);
    // The fixture's start was the one from idle, so this write lands after any clearing.
    driver.writeMix(32, 0, written.data());
    // A second start while running raises the count to 2 and keeps the ring.
    ASSERT_EQ(t.StartIO(driver.ref, kDevice, 2), status::ok);
    ASSERT_EQ(t.StopIO(driver.ref, kDevice, 2), status::ok);
    EXPECT_EQ(running(), 1u) << "one start is still unmatched";
    EXPECT_EQ(read(32, 0), written) << "the second start did not clear the ring";

    // Written again because the read above zeroed these slots.
    driver.writeMix(32, 0, written.data());
    ASSERT_EQ(t.StopIO(driver.ref, kDevice, 1), status::ok);
    EXPECT_EQ(running(), 0u);
    EXPECT_EQ(t.StopIO(driver.ref, kDevice, 1), status::ok);
    EXPECT_EQ(running(), 0u) << "stops never go below idle";
    EXPECT_EQ(read(32, 0), written) << "stopping keeps the ring";

    driver.writeMix(32, 0, written.data());
    // The count goes from 0 to 1, which is the case that clears the ring.
    ASSERT_EQ(t.StartIO(driver.ref, kDevice, 1), status::ok);
    EXPECT_EQ(running(), 1u);
    EXPECT_EQ(read(32, 0), std::vector<float>(64, 0.0f)) << "a start from idle clears the ring";
}

TEST_F(DriverIOTest, ZeroTimeStampRightAfterStartIsTheAnchor) {
    auto& t = driver.table();
    // Back to idle first, so that the next start takes a fresh anchor.
    ASSERT_EQ(t.StopIO(driver.ref, kDevice, 1), status::ok);
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    ASSERT_EQ(t.StartIO(driver.ref, kDevice, 1), status::ok);
    clock_gettime(CLOCK_MONOTONIC, &after);
    double sampleTime = -1;
    uint64_t hostTime = 0, seed = 0;
    ASSERT_EQ(t.GetZeroTimeStamp(driver.ref, kDevice, 1, &sampleTime, &hostTime, &seed), status::ok);
    EXPECT_EQ(sampleTime, 0.0);
    EXPECT_EQ(seed, 1u);
    // The anchor is the monotonic clock in nanoseconds read during StartIO, so it lies between the
    // two readings taken around the call.
    EXPECT_GE(hostTime, uint64_t(before.tv_sec) * 1000000000u + uint64_t(before.tv_nsec));
    EXPECT_LE(hostTime, uint64_t(after.tv_sec) * 1000000000u + uint64_t(after.tv_nsec));
    // A missing sample-time pointer fails the whole call.
    EXPECT_EQ(t.GetZeroTimeStamp(driver.ref, kDevice, 1, nullptr, &hostTime, &seed),
              status::illegalOperation);
}

TEST_F(DriverIOTest, WillDoOnlyReadAndWrite) {
    auto& t = driver.table();
    const std::pair<uint32_t, bool> cases[] = {{operation::readInput, true},
                                               {operation::writeMix, true},
                                               {fourCC("cycl"), false},
                                               {fourCC("mix "), false}};
    for (auto [op, expected] : cases) {
        // willDo starts at the opposite of the expected answer, so a call that does not write it
        // fails the check.
        bool willDo = !expected, inPlace = false;
        EXPECT_EQ(t.WillDoIOOperation(driver.ref, kDevice, 1, op, &willDo, &inPlace), status::ok);
        EXPECT_EQ(willDo, expected);
        // inPlace is reported true for every operation, whether taken or not.
        EXPECT_TRUE(inPlace);
    }
    // Null result pointers are accepted.
    EXPECT_EQ(t.WillDoIOOperation(driver.ref, kDevice, 1, operation::readInput, nullptr, nullptr),
              status::ok);
    IOCycleInfo cycle{};
    EXPECT_EQ(t.BeginIOOperation(driver.ref, kDevice, kInput, 1, operation::readInput, 16, &cycle),
              status::ok);
    EXPECT_EQ(t.EndIOOperation(driver.ref, kDevice, kInput, 1, operation::readInput, 16, &cycle), status::ok);
    // Object 5 is not the device, so BeginIOOperation refuses it.
    EXPECT_EQ(t.BeginIOOperation(driver.ref, 5, kInput, 1, operation::readInput, 16, &cycle),
              status::badObject);
}

} // namespace
} // namespace orbo::driver::test
