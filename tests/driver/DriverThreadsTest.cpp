// The driver under concurrent use, as a server drives it: one thread writes mixes and
// another reads inputs at the same sample times (ordered by the server's own handshake),
// a third asks for zero time stamps and a fourth reads and sets properties, starts and
// stops extra clients and performs rate changes. Built with ThreadSanitizer.
#include "driver/DriverEntryPoints.h"
#include "tests/driver/DriverTestHost.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace orbo::driver::test {
namespace {

// For example, block 32 covers frames 16000 to 16499 and so crosses 16384.
constexpr uint32_t kBlock = 500; // does not divide the ring, so blocks wrap around its end
// That is 750000 frames, about 45 laps of the ring.
constexpr uint64_t kBlocks = 1500;
constexpr uint32_t kRing = 16384;

// Values stay below 1000000, well under 2^24, so every one is exact in a float and the reader's ==
// comparison is exact. The full run of 750000 frames never reaches the modulus.
float sampleFor(uint64_t t) {
    return float(t % 1'000'000);
}

TEST(DriverThreadsTest, ConcurrentIOClockAndProperties) {
    FakeHost host;
    DriverCalls driver;
    driver.ref = static_cast<DriverRef>(OrboVirtualAudio_Create(nullptr, &plugInTypeUUID));
    ASSERT_NE(driver.ref, nullptr);
    auto& t = driver.table();
    ASSERT_EQ(t.Initialize(driver.ref, host.interface()), status::ok);
    // Client 1 keeps IO running for the whole run, while the property thread starts and stops only
    // client 2.
    ASSERT_EQ(t.StartIO(driver.ref, kDevice, 1), status::ok);

    std::atomic<uint64_t> writtenUpTo{0}, readUpTo{0};
    std::atomic<bool> ioDone{false};
    std::atomic<uint64_t> mismatches{0}, clockFaults{0}, propertyFaults{0};

    std::thread writer([&] {
        std::vector<float> block(kBlock * 2);
        for (uint64_t b = 0; b < kBlocks; ++b) {
            const uint64_t start = b * kBlock;
            // Keeps the writer at most one ring ahead of the reader. For example, start 16000 with
            // readUpTo 0 gives 16500 > 16384, so the writer yields.
            while (start + kBlock - readUpTo.load(std::memory_order_acquire) > kRing)
                std::this_thread::yield();
            for (uint32_t i = 0; i < kBlock; ++i) {
                block[2 * i] = sampleFor(start + i);
                block[2 * i + 1] = -sampleFor(start + i);
            }
            driver.writeMix(kBlock, double(start), block.data());
            // This release store pairs with the reader's acquire load, ordering the mix before the
            // matching read.
            writtenUpTo.store(start + kBlock, std::memory_order_release);
        }
    });
    std::thread reader([&] {
        std::vector<float> block(kBlock * 2);
        for (uint64_t b = 0; b < kBlocks; ++b) {
            const uint64_t start = b * kBlock;
            while (writtenUpTo.load(std::memory_order_acquire) < start + kBlock)
                std::this_thread::yield();
            // This read runs only after the writer has published a complete block.
            driver.readInput(kBlock, double(start), block.data());
            for (uint32_t i = 0; i < kBlock; ++i)
                if (block[2 * i] != sampleFor(start + i) || block[2 * i + 1] != -sampleFor(start + i))
                    ++mismatches;
            readUpTo.store(start + kBlock, std::memory_order_release);
        }
        // Setting this ends the clock and property loops, so they run only while IO is in
        // progress.
        ioDone = true;
    });
    std::thread clock([&] {
        double last = 0;
        while (!ioDone) {
            double sampleTime = -1;
            uint64_t hostTime = 0, seed = 0;
            t.GetZeroTimeStamp(driver.ref, kDevice, 1, &sampleTime, &hostTime, &seed);
            // Every stamp must be a whole multiple of the ring size, must never go backwards, and
            // must carry seed 1. A call that leaves sampleTime at -1 also counts as a fault.
            if (sampleTime < last || std::fmod(sampleTime, kRing) != 0 || seed != 1) ++clockFaults;
            last = sampleTime;
        }
    });
    std::thread properties([&] {
        for (uint32_t n = 0; !ioDone; ++n) {
            if (driver.value<uint32_t>(kDevice, address("goin")) != 1) ++propertyFaults;
            const double rate = driver.sampleRate();
            // Both rates are accepted because rate changes run concurrently with this thread.
            if (rate != 48000 && rate != 96000) ++propertyFaults;
            if (driver.value<StreamBasicDescription>(kInput, address("sfmt")).channelsPerFrame != 2)
                ++propertyFaults;
            const uint32_t active = n % 2;
            driver.set(kOutput, address("sact"), 4, &active);
            t.StartIO(driver.ref, kDevice, 2);
            t.StopIO(driver.ref, kDevice, 2);
            t.AddRef(driver.ref);
            t.Release(driver.ref);
            // Alternates actions 3 and 1 on odd and even iterations.
            t.PerformDeviceConfigurationChange(driver.ref, kDevice, n % 2 ? 3 : 1, nullptr);
        }
    });
    writer.join();
    reader.join();
    clock.join();
    properties.join();

    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(clockFaults, 0u);
    EXPECT_EQ(propertyFaults, 0u);
    EXPECT_EQ(t.StopIO(driver.ref, kDevice, 1), status::ok);
    // With client 1 stopped, the value that read 1 during the run must now read 0.
    EXPECT_EQ(driver.value<uint32_t>(kDevice, address("goin")), 0u);
}

} // namespace
} // namespace orbo::driver::test
