// The display gain, the limiter and the picture delay of the display mix. The limiter's
// gain is the only state the drawing and the tick both move, so it has its own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace orbo {

class SettingsStore;

class DisplayMixer {
public:
    static constexpr std::int64_t maxDelaySamples = 504288; // the ring less a 20000 margin

    // The picture delay for the "displayDelayMs" setting at the given rate, in samples.
    static std::int64_t delaySamples(const SettingsStore& settings, double sampleRate);

    // Applies the display gain and the limiter to the block, as the settings stand now. The
    // limiter moves by the time since the last call (at most 0.1 s; nothing on the first):
    // fast (0.25 s) when the music gets louder, slowly (2 s) when it gets quieter, back to
    // 0 dB (0.3 s) when it is off. Near silence (below -75 dB) holds it where it is.
    void apply(std::vector<float>& block, const SettingsStore& settings, double now);

    double limiterGainDb() const;
    // Display gain plus limiter gain of the last block, as an amplitude factor.
    float lastTotalGain() const { return lastTotalGain_; }

private:
    double steerLimiter(double measuredDb, double strength, double targetDb, double now);

    mutable std::mutex lock_; // guards limiterGainDb_ and lastLimiterTime_
    double limiterGainDb_ = 0;
    double lastLimiterTime_ = 0; // 0: never
    float lastTotalGain_ = 1.0f;
};

} // namespace orbo
