// An in-memory audio platform for tests and offline tools: devices with any name, layout,
// rate and transport; a failure with a chosen status at any named step; a scripted
// permission answer; and a pump that calls the running units' callbacks with given blocks.
// Everything runs on the calling thread; the pump allocates nothing.
#pragma once

#include "audio/AudioPlatform.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace orbo {

struct SimDevice {
    AudioObjectId id = 0;
    QString name;
    std::vector<std::uint32_t> inputStreams;  // channels per input stream
    std::vector<std::uint32_t> outputStreams; // channels per output stream
    double rate = 48000;
    std::uint32_t transport = 0;
    bool nameReadable = true;
    AudioObjectId monitorOf = 0; // an input that carries what this output device plays
};

// The steps a failure can be placed at.
enum class SimStep {
    DeviceList,
    DefaultInput,
    DefaultMonitor,
    StreamConfiguration,
    Name,
    TransportType,
    NominalRate,
    FindComponent, // status ignored: the component is simply not found
    NewInstance,
    NullInstance, // status ignored: the call succeeds without an instance
    EnableInput,
    DisableOutput,
    SetDevice,
    StreamFormat,
    InputCallback,
    RenderCallback,
    Initialize,
    Start,
    Render,
};

class SimulatedPlatform;

class SimUnit : public AudioUnit {
public:
    explicit SimUnit(SimulatedPlatform& platform, int serial) : platform_(platform), serial_(serial) {}
    OSStatus enableIO(Scope scope, std::uint32_t element, bool enable) override;
    OSStatus setCurrentDevice(AudioObjectId device) override;
    OSStatus setStreamFormat(Scope scope, std::uint32_t element, const AudioStreamFormat& format) override;
    OSStatus setInputCallback(AudioCallback callback, void* context) override;
    OSStatus setRenderCallback(AudioCallback callback, void* context) override;
    OSStatus initialize() override;
    OSStatus start() override;
    OSStatus stop() override;
    OSStatus uninitialize() override;
    OSStatus render(RenderActionFlags* flags, const AudioTimeStamp* timeStamp, std::uint32_t bus,
                    std::uint32_t frames, AudioBufferList* data) override;

    int serial() const { return serial_; }
    bool inputEnabled = false;
    bool outputEnabled = true;
    AudioObjectId device = 0;
    AudioStreamFormat format;
    AudioCallback inputCallback = nullptr;
    AudioCallback renderCallback = nullptr;
    void* context = nullptr;
    bool initialized = false;
    bool started = false;

private:
    friend class SimulatedPlatform;
    SimulatedPlatform& platform_;
    int serial_;
    // The block being delivered by pumpInput: one pointer per channel.
    std::span<const float* const> block_;
};

class SimulatedPlatform : public AudioPlatform {
public:
    SimulatedPlatform();
    ~SimulatedPlatform() override;

    // Devices, in platform order.
    void addDevice(SimDevice device);
    void removeDevice(AudioObjectId id);
    void setDefaultInput(AudioObjectId id) { defaultInput_ = id; }
    void setDefaultMonitor(AudioObjectId id) { defaultMonitor_ = id; }
    const std::vector<SimDevice>& devices() const { return devices_; }

    // Makes the step fail with the status (for every device, or only the given one) until
    // cleared. Unit steps count for every unit.
    void failAt(SimStep step, OSStatus status = -50, AudioObjectId onlyDevice = 0);
    void clearFailures() { failures_.clear(); }

    // Permission: the status answered, and the question asked by requestAccess.
    void setAuthorization(AuthorizationStatus status) { authorization_ = status; }
    bool permissionAsked() const { return bool(pendingRequest_); }
    // Answers the open question from another thread, as the system does, and sets the
    // status the answer implies. Returns false when nothing was asked.
    bool answerPermission(bool granted);

    // The words statusText gives for a status (none unless set).
    void setStatusText(OSStatus status, const QString& text) { statusTexts_[status] = text; }

    // The audio server.
    bool serverAvailable() const override { return serverAvailable_; }
    void loseServer(OSStatus status);
    void restoreServer();
    // How often the server was lost so far.
    int serverLosses() const { return serverLosses_; }
    void announceDeviceChange();
    void failUnit(AudioUnit* unit, OSStatus status);

    // The running input unit (started, with an input callback), and the playback one.
    SimUnit* inputUnit() const;
    SimUnit* outputUnit() const;
    // Delivers one block of frames to the running input unit's callback. channels holds one
    // pointer per device channel. Returns the callback's status, or -1 with no running unit.
    OSStatus pumpInput(std::span<const float* const> channels, std::uint32_t frames);
    // Asks the running output unit's callback for frames into left and right.
    OSStatus pullOutput(std::uint32_t frames, float* left, float* right);
    // Calls the output callback with a list of the caller's making (malformed lists too).
    OSStatus pullOutputRaw(std::uint32_t frames, AudioBufferList* list);

    // Every unit operation, in order, as "<serial>:<operation>" (main-thread calls only).
    const std::vector<QString>& log() const { return log_; }
    int liveUnits() const { return int(units_.size()); }

    // AudioPlatform
    OSStatus deviceList(std::vector<AudioObjectId>& ids) override;
    OSStatus defaultInputDevice(AudioObjectId& id) override;
    OSStatus defaultOutputMonitor(AudioObjectId& id) override;
    OSStatus monitoredOutput(AudioObjectId input, AudioObjectId& output) override;
    OSStatus streamConfiguration(AudioObjectId id, Scope scope,
                                 std::vector<std::uint32_t>& channels) override;
    OSStatus deviceName(AudioObjectId id, QString& name) override;
    OSStatus transportType(AudioObjectId id, std::uint32_t& transport) override;
    OSStatus nominalSampleRate(AudioObjectId id, double& rate) override;
    bool findHalComponent() override;
    OSStatus newInstance(AudioUnit*& unit) override;
    void dispose(AudioUnit* unit) override;
    QString statusText(OSStatus status) const override;
    AuthorizationStatus authorizationStatus() override { return authorization_; }
    void requestAccess(std::function<void(bool granted)> completion) override;

private:
    friend class SimUnit;
    std::optional<OSStatus> failure(SimStep step, AudioObjectId device = 0) const;
    const SimDevice* find(AudioObjectId id) const;
    void record(const SimUnit& unit, const char* operation);

    std::vector<SimDevice> devices_;
    AudioObjectId defaultInput_ = 0;
    AudioObjectId defaultMonitor_ = 0;
    std::multimap<SimStep, std::pair<OSStatus, AudioObjectId>> failures_;
    AuthorizationStatus authorization_ = AuthorizationStatus::Authorized;
    std::function<void(bool)> pendingRequest_;
    bool serverAvailable_ = true;
    int serverLosses_ = 0;
    std::vector<std::unique_ptr<SimUnit>> units_;
    int nextSerial_ = 1;
    std::vector<QString> log_;
    std::map<OSStatus, QString> statusTexts_;
};

} // namespace orbo
