// Module-level state of the loopback driver "Orbo Stereo": one static instance, its fixed
// object tree, the loopback ring and the two mutexes. When both mutexes are needed,
// gStateMutex is taken first and released last; host callbacks are made with neither held.
#pragma once

#include "driver/PlugInTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace orbo::driver {

using namespace orbo::plugin;

// Object tree.
inline constexpr ObjectID kPlugInID = plugInObjectID;
inline constexpr ObjectID kDeviceID = 2;
inline constexpr ObjectID kInputStreamID = 3;
inline constexpr ObjectID kOutputStreamID = 4;

// The index into this list is the configuration-change action number.
inline constexpr std::array<double, 4> kSampleRates{44100.0, 48000.0, 88200.0, 96000.0};
inline constexpr double kDefaultSampleRate = 48000.0;

inline constexpr uint32_t kChannels = 2;
inline constexpr uint32_t kRingFrames = 16384; // also the zero-time-stamp period
inline constexpr uint32_t kRingMask = kRingFrames - 1;
static_assert((kRingFrames & kRingMask) == 0, "the ring is indexed with a mask");

extern DriverInterface gDriverInterface;
extern DriverInterface* gDriverInterfacePtr;
inline DriverRef driverReference() {
    return &gDriverInterfacePtr;
}
inline bool isDriver(const void* driver) {
    return driver == static_cast<const void*>(&gDriverInterfacePtr);
}

extern std::mutex gStateMutex;
extern std::mutex gIOMutex;

// Guarded by gStateMutex.
extern uint32_t gRefCount;
extern double gSampleRate;
extern uint32_t gIORunning;
extern bool gInputActive;
extern bool gOutputActive;

// Guarded by gIOMutex.
extern double gHostTicksPerFrame;
extern uint64_t gNumberTimeStamps;
extern uint64_t gAnchorHostTime;

// Set by Initialize before the server starts using the device.
extern std::atomic<const HostInterface*> gHost;

// Interleaved stereo; slot T mod kRingFrames holds the frame of sample time T. Touched
// only by the IO thread while IO runs, and cleared under gIOMutex when IO starts from idle.
extern float gRing[kRingFrames * kChannels];

double ticksPerFrame(double sampleRate);
int sampleRateIndex(double rate); // -1 when the rate is not one of kSampleRates
StreamBasicDescription streamFormat(double sampleRate);

// Asks the host to schedule a change to `rate` (one of kSampleRates); 0 when already there.
OSStatus requestSampleRate(double rate);

} // namespace orbo::driver
