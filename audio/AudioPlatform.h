// The audio platform layer: hardware objects (device lists, names, stream layouts, rates,
// transport), the hardware input/output unit (a capture or playback stream with callbacks)
// and the microphone permission. Two implementations: PulseAudio (audio/pulse) and an
// in-memory simulation for tests and offline tools (audio/sim).
//
// Every call returns a status: 0 is success, anything else is the backend's error code.
// statusText puts a status in words for the user; the number itself goes only to the log.
#pragma once

#include "audio/FourCharCode.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace orbo {

using AudioObjectId = std::uint32_t;
inline constexpr std::uint32_t kTransportTypeAirPlay = fourCharCode("airp");
inline constexpr std::uint32_t kAudioFormatLinearPCM = fourCharCode("lpcm");
// float | packed | non-interleaved
inline constexpr std::uint32_t kFormatFlagsFloatPackedNonInterleaved = 0x29;

enum class Scope { Global, Input, Output };

struct AudioStreamFormat {
    double sampleRate = 0;
    std::uint32_t formatId = kAudioFormatLinearPCM;
    std::uint32_t formatFlags = kFormatFlagsFloatPackedNonInterleaved;
    std::uint32_t bytesPerPacket = 4;
    std::uint32_t framesPerPacket = 1;
    std::uint32_t bytesPerFrame = 4;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 32;
};

struct AudioBuffer {
    std::uint32_t numberChannels = 1;
    std::uint32_t dataByteSize = 0;
    void* data = nullptr;
};

// A list of non-interleaved buffers, one per channel. Fixed capacity so that it can be
// allocated once before a stream starts and never resized on an audio thread.
struct AudioBufferList {
    static constexpr std::uint32_t capacity = 64;
    std::uint32_t numberBuffers = 0;
    AudioBuffer buffers[capacity];
};

struct AudioTimeStamp {
    double sampleTime = 0;
    std::uint64_t hostTime = 0;
};

using RenderActionFlags = std::uint32_t;

// The signature of both real-time callbacks. For the input callback `data` is unused (the
// callback renders into its own buffers); for the output callback it is the list to fill.
using AudioCallback = OSStatus (*)(void* context, RenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                   std::uint32_t bus, std::uint32_t frames, AudioBufferList* data);

// One capture or playback stream. Configured and driven on the main thread; only render()
// is called on the audio thread, from inside the input callback.
class AudioUnit {
public:
    virtual ~AudioUnit() = default;
    virtual OSStatus enableIO(Scope scope, std::uint32_t element, bool enable) = 0;
    virtual OSStatus setCurrentDevice(AudioObjectId device) = 0;
    virtual OSStatus setStreamFormat(Scope scope, std::uint32_t element, const AudioStreamFormat& format) = 0;
    virtual OSStatus setInputCallback(AudioCallback callback, void* context) = 0;
    virtual OSStatus setRenderCallback(AudioCallback callback, void* context) = 0;
    virtual OSStatus initialize() = 0;
    virtual OSStatus start() = 0;
    virtual OSStatus stop() = 0;
    virtual OSStatus uninitialize() = 0;
    // Real-time: copies the block being delivered (frames per channel) into data.
    virtual OSStatus render(RenderActionFlags* flags, const AudioTimeStamp* timeStamp, std::uint32_t bus,
                            std::uint32_t frames, AudioBufferList* data) = 0;
};

// What the platform tells its user about the audio server, always on the main thread.
class AudioPlatformObserver {
public:
    virtual ~AudioPlatformObserver() = default;
    // The connection to the audio server is gone; every open unit has stopped delivering.
    virtual void audioServerLost(OSStatus status) = 0;
    // The server can be reached again (the device ids may all have changed).
    virtual void audioServerBack() = 0;
    // The server's list of devices changed.
    virtual void audioDevicesChanged() = 0;
    // A running unit was ended by the server (for example its device went away).
    virtual void audioUnitFailed(AudioUnit* unit, OSStatus status) = 0;
};

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class AudioPlatform {
public:
    virtual ~AudioPlatform() = default;

    // Hardware objects.
    virtual OSStatus deviceList(std::vector<AudioObjectId>& ids) = 0;
    virtual OSStatus defaultInputDevice(AudioObjectId& id) = 0; // 0 = none
    // The input that carries what the default output plays (0 = none).
    virtual OSStatus defaultOutputMonitor(AudioObjectId& id) = 0;
    // The output whose sound the given input carries (0 = none): playing the input through
    // to that output would feed the speakers back into themselves.
    virtual OSStatus monitoredOutput(AudioObjectId input, AudioObjectId& output) = 0;
    // Channel count of each stream of the device in the given scope (empty: no such streams).
    virtual OSStatus streamConfiguration(AudioObjectId id, Scope scope,
                                         std::vector<std::uint32_t>& channels) = 0;
    virtual OSStatus deviceName(AudioObjectId id, QString& name) = 0;
    virtual OSStatus transportType(AudioObjectId id, std::uint32_t& transport) = 0;
    virtual OSStatus nominalSampleRate(AudioObjectId id, double& rate) = 0;

    // Hardware input/output units.
    virtual bool findHalComponent() = 0;
    virtual OSStatus newInstance(AudioUnit*& unit) = 0;
    virtual void dispose(AudioUnit* unit) = 0;

    // Microphone permission. The completion may run on any thread.
    virtual AuthorizationStatus authorizationStatus() = 0;
    virtual void requestAccess(std::function<void(bool granted)> completion) = 0;

    // Whether the audio server can be reached right now.
    virtual bool serverAvailable() const = 0;
    // The backend's own words for a status ("Connection terminated"); empty when it has none
    // (success, or a status of ours such as -1). Status texts show these, logs the number.
    virtual QString statusText(OSStatus) const { return {}; }
    void setObserver(AudioPlatformObserver* observer) { observer_ = observer; }
    AudioPlatformObserver* observer() const { return observer_; }

private:
    AudioPlatformObserver* observer_ = nullptr;
};

} // namespace orbo
