// The driver instance: its state, the entry-point table, the factory, reference counting,
// initialisation from the host's storage and the sample-rate change protocol.
#include "driver/DriverEntryPoints.h"
#include "driver/DriverState.h"
#include "driver/HostClock.h"

#include <cstring>
#include <limits>

namespace orbo::driver {

// The entries are positional, so their order must follow DriverInterface's fields.
DriverInterface gDriverInterface{
    nullptr,
    OrboAudio_QueryInterface,
    OrboAudio_AddRef,
    OrboAudio_Release,
    OrboAudio_Initialize,
    OrboAudio_CreateDevice,
    OrboAudio_DestroyDevice,
    OrboAudio_AddDeviceClient,
    OrboAudio_RemoveDeviceClient,
    OrboAudio_PerformDeviceConfigurationChange,
    OrboAudio_AbortDeviceConfigurationChange,
    OrboAudio_HasProperty,
    OrboAudio_IsPropertySettable,
    OrboAudio_GetPropertyDataSize,
    OrboAudio_GetPropertyData,
    OrboAudio_SetPropertyData,
    OrboAudio_StartIO,
    OrboAudio_StopIO,
    OrboAudio_GetZeroTimeStamp,
    OrboAudio_WillDoIOOperation,
    OrboAudio_BeginIOOperation,
    OrboAudio_DoIOOperation,
    OrboAudio_EndIOOperation,
};
DriverInterface* gDriverInterfacePtr = &gDriverInterface;

// gStateMutex guards the rate, the reference and IO counts and the stream flags; gIOMutex guards
// the clock fields. When both are held, gStateMutex is always taken first.
std::mutex gStateMutex;
std::mutex gIOMutex;

uint32_t gRefCount = 0;
double gSampleRate = kDefaultSampleRate;
uint32_t gIORunning = 0;
// Both streams start active; setStreamActive changes them and notifies the host.
bool gInputActive = true;
bool gOutputActive = true;

// Set by Initialize and by each sample-rate change, and read by GetZeroTimeStamp.
double gHostTicksPerFrame = 0.0;
uint64_t gNumberTimeStamps = 0;
uint64_t gAnchorHostTime = 0;

// Atomic so the property and rate paths can read the host without a lock. The release store in
// Initialize pairs with their acquire loads.
std::atomic<const HostInterface*> gHost{nullptr};

// The loopback ring of kRingFrames interleaved frames, shared by writeRing, readRing and StartIO's
// clear.
alignas(64) float gRing[kRingFrames * kChannels] = {};

namespace {

constexpr uint32_t kMaxCount = std::numeric_limits<uint32_t>::max();

constexpr char kSampleRateKeyText[] = "SampleRate";
// The length excludes the terminating null.
const PlugInString kSampleRateKey{
    {objectKind::string, nullptr}, kSampleRateKeyText, uint32_t(sizeof(kSampleRateKeyText) - 1)};

// The stored rate, or 0 when there is none or it is not one of kSampleRates.
double storedSampleRate(const HostInterface* host) {
    // Every failure gives 0: no storage callback, a failed copy, a value that is not a number, or
    // a rate that is not listed. The copied object is released after it is read.
    if (!host->CopyFromStorage) return 0.0;
    const PlugInObject* stored = nullptr;
    const OSStatus result = host->CopyFromStorage(host, &kSampleRateKey, &stored);
    double rate = 0.0;
    if (result == status::ok && stored && stored->kind == objectKind::number) {
        const double value = reinterpret_cast<const PlugInNumber*>(stored)->value;
        if (sampleRateIndex(value) >= 0) rate = value;
    }
    releaseObject(stored);
    return rate;
}

} // namespace

double ticksPerFrame(double sampleRate) {
    const HostTimebase timebase = hostTimebase();
    // Converts a second's nanoseconds to host ticks through the timebase, then divides by the
    // rate. With a 1/1 timebase and a rate of 48000, this gives 1e9/48000 ≈ 20833.3 ticks per
    // frame.
    return double(timebase.denominator) * 1.0e9 / double(timebase.numerator) / sampleRate;
}

int sampleRateIndex(double rate) {
    for (size_t i = 0; i < kSampleRates.size(); ++i)
        if (kSampleRates[i] == rate) return int(i);
    return -1;
}

StreamBasicDescription streamFormat(double sampleRate) {
    return StreamBasicDescription{sampleRate,
                                  formatLinearPCM,
                                  formatFlagIsFloat | formatFlagIsPacked,
                                  kChannels * sizeof(float),
                                  1,
                                  kChannels * sizeof(float),
                                  kChannels,
                                  32,
                                  0};
}

OSStatus requestSampleRate(double rate) {
    const int action = sampleRateIndex(rate);
    if (action < 0) return status::illegalOperation;
    {
        std::lock_guard state(gStateMutex);
        // The rate is not applied here. The host is asked, and applies it through
        // PerformDeviceConfigurationChange with the index. The lock is released before that call,
        // so a callback on this thread would not block on it.
        if (gSampleRate == rate) return status::ok;
    }
    const HostInterface* host = gHost.load(std::memory_order_acquire);
    if (!host || !host->RequestDeviceConfigurationChange) return status::illegalOperation;
    return host->RequestDeviceConfigurationChange(host, kDeviceID, uint64_t(action), nullptr);
}

HRESULT OrboAudio_QueryInterface(void* driver, UUIDBytes interfaceID, void** outInterface) {
    if (!isDriver(driver) || !outInterface) return status::badObject;
    if (!(interfaceID == unknownInterfaceUUID) && !(interfaceID == driverInterfaceUUID))
        return status::noInterface;
    {
        std::lock_guard state(gStateMutex);
        // Saturates at the maximum instead of wrapping.
        if (gRefCount < kMaxCount) ++gRefCount;
    }
    *outInterface = driverReference();
    return status::ok;
}

uint32_t OrboAudio_AddRef(void* driver) {
    if (!isDriver(driver)) return 0;
    std::lock_guard state(gStateMutex);
    if (gRefCount < kMaxCount) ++gRefCount;
    return gRefCount;
}

uint32_t OrboAudio_Release(void* driver) {
    if (!isDriver(driver)) return 0;
    std::lock_guard state(gStateMutex);
    if (gRefCount > 0) --gRefCount;
    return gRefCount; // the single instance is never torn down
}

OSStatus OrboAudio_Initialize(DriverRef driver, const HostInterface* host) {
    if (!isDriver(driver)) return status::badObject;
    if (!host) return status::illegalOperation;
    // Published first, because storedSampleRate and later calls reach the host through it.
    gHost.store(host, std::memory_order_release);
    const double stored = storedSampleRate(host);
    std::lock_guard state(gStateMutex);
    // A valid stored rate replaces the default; otherwise the current rate stays.
    if (stored > 0.0) gSampleRate = stored;
    std::lock_guard io(gIOMutex);
    gHostTicksPerFrame = ticksPerFrame(gSampleRate);
    return status::ok;
}

OSStatus OrboAudio_CreateDevice(DriverRef, StringRef, const ClientInfo*, ObjectID*) {
    return status::unsupportedOperation;
}

OSStatus OrboAudio_DestroyDevice(DriverRef, ObjectID) {
    return status::unsupportedOperation;
}

OSStatus OrboAudio_AddDeviceClient(DriverRef driver, ObjectID device, const ClientInfo*) {
    return isDriver(driver) && device == kDeviceID ? status::ok : status::badObject;
}

OSStatus OrboAudio_RemoveDeviceClient(DriverRef driver, ObjectID device, const ClientInfo*) {
    return isDriver(driver) && device == kDeviceID ? status::ok : status::badObject;
}

OSStatus OrboAudio_PerformDeviceConfigurationChange(DriverRef driver, ObjectID device, uint64_t action,
                                                    void*) {
    if (!isDriver(driver) || device != kDeviceID) return status::badObject;
    // An action beyond the list is refused before any state changes.
    if (action >= kSampleRates.size()) return status::badDevice;
    const double rate = kSampleRates[action];
    {
        std::lock_guard state(gStateMutex);
        gSampleRate = rate;
        std::lock_guard io(gIOMutex);
        gHostTicksPerFrame = ticksPerFrame(rate);
    }
    // The clock keeps its anchor; it is re-anchored when IO next starts from idle.
    const HostInterface* host = gHost.load(std::memory_order_acquire);
    // Persisted so the next Initialize restores this rate; the write's result is not checked.
    if (host && host->WriteToStorage) {
        const PlugInNumber value{{objectKind::number, nullptr}, rate};
        host->WriteToStorage(host, &kSampleRateKey, &value.header);
    }
    return status::ok;
}

OSStatus OrboAudio_AbortDeviceConfigurationChange(DriverRef, ObjectID, uint64_t, void*) {
    return status::ok;
}

} // namespace orbo::driver

extern "C" void* OrboVirtualAudio_Create(const void*, const orbo::plugin::UUIDBytes* requestedType) {
    using namespace orbo::driver;
    // Hands out the driver reference only for the plug-in type UUID, and null otherwise; the
    // allocator is ignored.
    if (!requestedType || !(*requestedType == plugInTypeUUID)) return nullptr;
    return driverReference();
}
