/*
 * Scales each display block by the display gain and a slowly moving limiter gain, and turns the
 * delay setting into samples. apply measures the block's tail after the display gain and passes
 * that level to steerLimiter, which moves the limiter gain one smoothing step toward its goal
 * under the lock. apply then multiplies the block by both gains together.
 */
#include "audio/DisplayMixer.h"

#include "store/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace orbo {

std::int64_t DisplayMixer::delaySamples(const SettingsStore& settings, double sampleRate) {
    const double ms = settings.finiteReal(keys::displayDelayMs);
    // Example: 200 ms at 48000 Hz gives 9600 samples. The fraction is dropped, and a negative
    // setting clamps to 0.
    const double d = std::trunc(ms / 1000.0 * sampleRate);
    return std::int64_t(std::clamp(d, 0.0, double(maxDelaySamples)));
}

void DisplayMixer::apply(std::vector<float>& block, const SettingsStore& settings, double now) {
    if (block.empty()) return;
    const double gainDb = settings.finiteReal(keys::displayGainDb);
    const double strength = std::clamp(settings.finiteReal(keys::displayLimiter), 0.0, 1.0);
    const double targetDb = settings.finiteReal(keys::displayTargetDb);

    // The level the limiter steers by: the last 1024 samples after the display gain.
    const auto g = float(std::pow(10.0, gainDb / 20.0));
    const std::size_t count = block.size(), m = std::min<std::size_t>(count, 1024);
    double sum = 0;
    for (std::size_t i = count - m; i < count; ++i) {
        const double s = block[i] * g;
        sum += s * s;
    }
    // The floor, 1e-12 or -120 dB, keeps a silent tail away from log10 of zero.
    const double measuredDb = 10.0 * std::log10(std::max(1e-12, sum / double(m)));

    const double totalDb = gainDb + steerLimiter(measuredDb, strength, targetDb, now);
    const auto a = float(std::pow(10.0, totalDb / 20.0));
    lastTotalGain_ = a;
    // Gains within 1e-4 of unity leave the block untouched.
    if (std::abs(a - 1.0f) > 1e-4f)
        for (float& s : block)
            s *= a;
}

double DisplayMixer::steerLimiter(double measuredDb, double strength, double targetDb, double now) {
    std::lock_guard guard(lock_);
    // dt is 0 on the first call, so the gain does not jump. After a long gap it is capped at 0.1
    // s, which limits how far one call can move the gain.
    const double dt = lastLimiterTime_ == 0 ? 0.0 : std::min(0.1, now - lastLimiterTime_);
    lastLimiterTime_ = now;
    double goal;
    double tau;
    if (strength > 0.001) {
        goal =
            measuredDb < -75.0 ? limiterGainDb_ : std::clamp(strength * (targetDb - measuredDb), -30.0, 30.0);
        tau = limiterGainDb_ > goal ? 0.25 : 2.0;
    } else {
        goal = 0.0;
        tau = 0.3;
    }
    // One-pole smoothing: each call covers the fraction 1 − exp(−dt/tau) of the remaining gap.
    // With dt = 1/30 s and tau = 0.25 s, that is about 12.5%.
    limiterGainDb_ += (goal - limiterGainDb_) * (1.0 - std::exp(-dt / tau));
    return limiterGainDb_;
}

double DisplayMixer::limiterGainDb() const {
    std::lock_guard guard(lock_);
    return limiterGainDb_;
}

} // namespace orbo
