// The audio server's routing on PulseAudio (or PipeWire's pulse server), on the platform's
// own connection: the default sink, the sink inputs of other programs and their moves, and
// a peak meter on one source (25 peaks a second, worked out by the server, so it costs next
// to nothing and never keeps a suspended sink awake).
#pragma once

#include "audio/AudioRouting.h"

#include <atomic>

struct pa_stream;

namespace orbo {

class PulsePlatform;

class PulseRouting : public AudioRouting {
public:
    // The platform must outlive the routing.
    explicit PulseRouting(PulsePlatform& platform) : platform_(platform) {}
    ~PulseRouting() override;
    PulseRouting(const PulseRouting&) = delete;
    PulseRouting& operator=(const PulseRouting&) = delete;

    OSStatus defaultOutput(AudioObjectId& id) override;
    OSStatus setDefaultOutput(AudioObjectId id) override;
    OSStatus playingStreams(std::vector<PlayingStream>& streams) override;
    OSStatus moveStream(std::uint32_t stream, AudioObjectId output) override;
    OSStatus startMeter(AudioObjectId input) override;
    void stopMeter() override;
    float meterPeak() override { return peak_.exchange(0.0f, std::memory_order_acq_rel); }
    bool meterRunning() override;

    static constexpr std::uint32_t meterRate = 25; // peaks a second

private:
    static void readMeter(pa_stream* stream, std::size_t bytes, void* self);
    // The state callback of a meter stopped while the server was still making it.
    static void endOnceMade(pa_stream* stream, void*);

    PulsePlatform& platform_;
    pa_stream* meter_ = nullptr;
    std::atomic<float> peak_{0.0f}; // written on the server loop's thread
};

} // namespace orbo
