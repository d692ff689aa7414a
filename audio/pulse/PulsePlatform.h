// The audio platform on a PulseAudio server (or PipeWire's pulse server), through libpulse's
// threaded main loop. Devices are the server's sources (inputs) and sinks (outputs); the
// input callback runs on the main loop's thread with blocks of at most 8192 frames.
//
// When the server goes away the platform reports it to its observer, keeps trying to
// reconnect every half second, and reports the server back once it answers again.
#pragma once

#include "audio/AudioPlatform.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <pulse/channelmap.h>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace orbo {

class PulseUnit;

// What the platform knows of one source or sink, as of the last device list.
struct PulseDevice {
    bool source = true;
    std::uint32_t index = 0;
    std::string name; // the server's name, used to connect streams
    QString description;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    pa_channel_map map{};
    bool airplay = false;
    std::uint32_t monitorSource = 0xffffffffu; // sinks: the index of their monitor source
    std::uint32_t monitorOfSink = 0xffffffffu; // sources: the sink they are the monitor of
};

class PulsePlatform : public QObject, public AudioPlatform {
    Q_OBJECT
public:
    explicit PulsePlatform(QObject* parent = nullptr);
    ~PulsePlatform() override;

    // Object ids keep sources and sinks apart (their indices overlap) and are never 0.
    static AudioObjectId sourceId(std::uint32_t index) { return 0x40000000u + index; }
    static AudioObjectId sinkId(std::uint32_t index) { return 0x80000000u + index; }

    // A sink is a network speaker by its name, its network flag or its RAOP properties.
    static bool isAirPlaySink(const char* name, bool networkFlag,
                              const std::vector<std::string>& propertyKeys);

    bool serverAvailable() const override { return connected_.load(std::memory_order_acquire); }
    QString serverName() const;
    // Why the last connection attempt failed, as the server library words it.
    QString connectionError() const { return connectionError_; }

    OSStatus deviceList(std::vector<AudioObjectId>& ids) override;
    OSStatus defaultInputDevice(AudioObjectId& id) override;
    OSStatus defaultOutputMonitor(AudioObjectId& id) override;
    OSStatus monitoredOutput(AudioObjectId input, AudioObjectId& output) override;
    OSStatus streamConfiguration(AudioObjectId id, Scope scope,
                                 std::vector<std::uint32_t>& channels) override;
    OSStatus deviceName(AudioObjectId id, QString& name) override;
    OSStatus transportType(AudioObjectId id, std::uint32_t& transport) override;
    OSStatus nominalSampleRate(AudioObjectId id, double& rate) override;
    bool findHalComponent() override { return true; }
    OSStatus newInstance(AudioUnit*& unit) override;
    void dispose(AudioUnit* unit) override;
    // Native programs need no microphone permission.
    AuthorizationStatus authorizationStatus() override { return AuthorizationStatus::Authorized; }
    void requestAccess(std::function<void(bool)> completion) override { completion(true); }

    // pa_strerror's words for a server error code; none for success and for codes of ours.
    static QString errorText(OSStatus status);
    QString statusText(OSStatus status) const override { return errorText(status); }

private:
    friend class PulseUnit;
    friend class PulseRouting;

    bool connect();
    void disconnect();
    void scheduleReconnect();
    void onContextReady();
    void onContextLost(int error);
    // Runs one operation to completion; false when the server is away or the call failed.
    bool run(const std::function<pa_operation*()>& issue);
    OSStatus refreshServerInfo();
    const PulseDevice* find(AudioObjectId id) const;
    // The device's current description from the server, checked to exist.
    OSStatus lookUp(AudioObjectId id, PulseDevice& device);
    // Runs fn on the main thread, in the order posted; from any thread.
    void post(std::function<void()> fn);
    void runPosted();
    OSStatus lastError() const;

    static void contextState(pa_context* context, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> connected_{false};
    std::atomic<bool> devicesChangePending_{false};
    QTimer reconnectTimer_;
    std::map<AudioObjectId, PulseDevice> devices_;
    std::string defaultSource_;
    std::string defaultSink_;
    std::string serverName_;
    QString connectionError_;
    std::map<std::uint64_t, PulseUnit*> units_;
    std::uint64_t nextSerial_ = 1;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_; // calls post() queued for the main thread
};

} // namespace orbo
