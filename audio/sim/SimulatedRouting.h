// The audio server's routing in memory, for tests: a default output, streams of other
// programs with the output each plays to, a level meter whose peaks the test sets, and a
// failure with a chosen status at any operation. The meter ends with the server, as a real
// one does. Outputs and inputs are the simulated platform's devices; making an output the
// default also makes its monitor the platform's default-output monitor, as a real server does.
#pragma once

#include "audio/AudioRouting.h"
#include "audio/sim/SimulatedPlatform.h"

#include <map>
#include <optional>
#include <vector>

namespace orbo {

enum class RoutingStep { DefaultOutput, SetDefaultOutput, PlayingStreams, MoveStream, StartMeter };

class SimulatedRouting : public AudioRouting {
public:
    explicit SimulatedRouting(SimulatedPlatform& platform) : platform_(platform) {}

    // The default output as the server starts with it (no operation is counted).
    void setInitialDefault(AudioObjectId output);
    AudioObjectId currentDefault() const { return default_; }
    void addStream(PlayingStream stream) { streams_.push_back(std::move(stream)); }
    void removeStream(std::uint32_t id);
    // Where the stream plays now (0 when there is no such stream).
    AudioObjectId outputOf(std::uint32_t stream) const;

    // The peak the meter reports while it runs on the input (until set again).
    void setPeak(AudioObjectId input, float peak) { peaks_[input] = peak; }
    // The input of the meter started last, running or ended (0 once it is stopped).
    AudioObjectId meteredInput() const { return metered_; }

    void failAt(RoutingStep step, OSStatus status) { failures_[step] = status; }
    void clearFailures() { failures_.clear(); }

    OSStatus defaultOutput(AudioObjectId& id) override;
    OSStatus setDefaultOutput(AudioObjectId id) override;
    OSStatus playingStreams(std::vector<PlayingStream>& streams) override;
    OSStatus moveStream(std::uint32_t stream, AudioObjectId output) override;
    OSStatus startMeter(AudioObjectId input) override;
    void stopMeter() override { metered_ = 0; }
    float meterPeak() override;
    bool meterRunning() override;

private:
    std::optional<OSStatus> failure(RoutingStep step) const;
    bool isOutput(AudioObjectId id) const;

    SimulatedPlatform& platform_;
    AudioObjectId default_ = 0;
    std::vector<PlayingStream> streams_;
    std::map<AudioObjectId, float> peaks_;
    AudioObjectId metered_ = 0;
    int meterServerLosses_ = 0; // the platform's count of losses when the meter started
    std::map<RoutingStep, OSStatus> failures_;
};

} // namespace orbo
