// IO engine: counting IO starts, the zero-time-stamp clock the server follows, and the
// loopback ring that hands each frame written by the mix back to the input once.
#include "driver/DriverEntryPoints.h"
#include "driver/DriverState.h"
#include "driver/HostClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orbo::driver {

namespace {

// Bytes in one interleaved frame of kChannels floats.
constexpr size_t kFrameBytes = kChannels * sizeof(float);

// The driver has a single device; any other ID, or a bad driver reference, makes the IO entry
// points return badObject.
bool isDevice(DriverRef driver, ObjectID device) {
    return isDriver(driver) && device == kDeviceID;
}

// First slot for a sample time: its integer part mod kRingFrames. Negative (and
// non-finite) times have no slot.
bool ringSlot(double sampleTime, uint32_t& slot) {
    // Written as !(x >= 0.0) so that NaN is rejected as well. As an example, a sample time of
    // kRingFrames + 5.7 maps to slot 5.
    if (!(sampleTime >= 0.0) || !std::isfinite(sampleTime)) return false;
    slot = uint32_t(std::fmod(sampleTime, double(kRingFrames)));
    return true;
}

// Real-time thread: no locks, no allocation; at most two copies (and two fills).
void writeRing(uint32_t slot, const float* frames, uint32_t frameCount) {
    // A block that runs past the ring's end is split: frames from slot to the end, then the rest
    // from slot 0. When the block fits, the second memcpy copies zero bytes. frameCount must not
    // exceed kRingFrames, which DoIOOperation checks, so the wrapped part stays inside the ring.
    const uint32_t first = std::min(frameCount, kRingFrames - slot);
    std::memcpy(&gRing[slot * kChannels], frames, first * kFrameBytes);
    std::memcpy(&gRing[0], frames + first * kChannels, (frameCount - first) * kFrameBytes);
}

void readRing(uint32_t slot, float* frames, uint32_t frameCount) {
    const uint32_t first = std::min(frameCount, kRingFrames - slot);
    const uint32_t rest = frameCount - first;
    std::memcpy(frames, &gRing[slot * kChannels], first * kFrameBytes);
    // Each frame is zeroed as it is read, so written audio reaches the input once. A slot not
    // rewritten before its next read yields silence.
    std::memset(&gRing[slot * kChannels], 0, first * kFrameBytes);
    std::memcpy(frames + first * kChannels, &gRing[0], rest * kFrameBytes);
    std::memset(&gRing[0], 0, rest * kFrameBytes);
}

} // namespace

OSStatus OrboAudio_StartIO(DriverRef driver, ObjectID device, uint32_t) {
    if (!isDevice(driver, device)) return status::badObject;
    std::lock_guard state(gStateMutex);
    // The count refuses to wrap rather than roll over to zero.
    if (gIORunning == std::numeric_limits<uint32_t>::max()) return status::illegalOperation;
    // Only a start from idle re-anchors the clock and clears the ring; nested starts share the
    // running clock. gIOMutex is taken inside gStateMutex, the same order Initialize and
    // PerformDeviceConfigurationChange use.
    if (gIORunning == 0) {
        std::lock_guard io(gIOMutex);
        gNumberTimeStamps = 0;
        gAnchorHostTime = hostTimeNow();
        std::memset(gRing, 0, sizeof(gRing));
    }
    ++gIORunning;
    return status::ok;
}

OSStatus OrboAudio_StopIO(DriverRef driver, ObjectID device, uint32_t) {
    if (!isDevice(driver, device)) return status::badObject;
    std::lock_guard state(gStateMutex);
    // A stop at zero leaves the count at zero.
    if (gIORunning > 0) --gIORunning; // the ring keeps its contents
    return status::ok;
}

OSStatus OrboAudio_GetZeroTimeStamp(DriverRef driver, ObjectID device, uint32_t, double* outSampleTime,
                                    uint64_t* outHostTime, uint64_t* outSeed) {
    if (!isDevice(driver, device)) return status::badObject;
    if (!outSampleTime || !outHostTime || !outSeed) return status::illegalOperation;
    std::lock_guard io(gIOMutex);
    const uint64_t now = hostTimeNow();
    // period is the host ticks covering one ring's worth of frames. With anchor A and no stamps
    // yet, a call at A+2.5·period steps to 1 and returns sample time kRingFrames at host time
    // A+period. The next call steps to 2.
    const double period = gHostTicksPerFrame * double(kRingFrames);
    // The announced period moves by at most one per call, however long the caller waited.
    if (now >= gAnchorHostTime && double(now - gAnchorHostTime) >= double(gNumberTimeStamps + 1) * period)
        ++gNumberTimeStamps;
    *outSampleTime = double(gNumberTimeStamps) * double(kRingFrames);
    *outHostTime = gAnchorHostTime + uint64_t(double(gNumberTimeStamps) * period);
    *outSeed = 1;
    return status::ok;
}

OSStatus OrboAudio_WillDoIOOperation(DriverRef driver, ObjectID device, uint32_t, uint32_t operation,
                                     bool* outWillDo, bool* outWillDoInPlace) {
    if (!isDevice(driver, device)) return status::badObject;
    // Every other operation is declined.
    if (outWillDo) *outWillDo = operation == operation::readInput || operation == operation::writeMix;
    if (outWillDoInPlace) *outWillDoInPlace = true;
    return status::ok;
}

OSStatus OrboAudio_BeginIOOperation(DriverRef driver, ObjectID device, ObjectID, uint32_t, uint32_t, uint32_t,
                                    const IOCycleInfo*) {
    return isDevice(driver, device) ? status::ok : status::badObject;
}

OSStatus OrboAudio_EndIOOperation(DriverRef driver, ObjectID device, ObjectID, uint32_t, uint32_t, uint32_t,
                                  const IOCycleInfo*) {
    return isDevice(driver, device) ? status::ok : status::badObject;
}

OSStatus OrboAudio_DoIOOperation(DriverRef driver, ObjectID device, ObjectID stream, uint32_t,
                                 uint32_t operation, uint32_t frameCount, const IOCycleInfo* cycle,
                                 void* mainBuffer, void*) {
    if (!isDevice(driver, device)) return status::badObject;
    // A zero or oversized block, or missing cycle or buffer data, returns ok without touching
    // anything. A block larger than the ring could not fit in it.
    if (frameCount == 0 || frameCount > kRingFrames || !cycle || !mainBuffer) return status::ok;
    uint32_t slot = 0;
    // The mix is stored at the output sample time and read back at the input sample time. Audio
    // written for sample time T therefore comes back when the input reaches T modulo kRingFrames.
    if (operation == operation::writeMix && stream == kOutputStreamID) {
        if (ringSlot(cycle->outputTime.sampleTime, slot))
            writeRing(slot, static_cast<const float*>(mainBuffer), frameCount);
    } else if (operation == operation::readInput && stream == kInputStreamID) {
        if (ringSlot(cycle->inputTime.sampleTime, slot))
            readRing(slot, static_cast<float*>(mainBuffer), frameCount);
    }
    return status::ok;
}

} // namespace orbo::driver
