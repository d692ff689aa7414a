/*
 * Tracks when audio was last heard and, once idle content is allowed and more than 4 s pass
 * without audio, switches to idle content. Spectra come from learned clips when the library gives
 * one, else from generated patterns; samples always come from the pattern generator. step() sets
 * the activity flag and last-audio time that the other queries read, so it runs first on each
 * tick. Both sources share the RandomSource.
 */
#include "audio/IdleTakeOver.h"

#include <cmath>

namespace orbo {

IdleTakeOver::IdleTakeOver(const QString& clipFilePath, double now, RandomSource& random)
    : patterns_(std::make_unique<PatternGenerator>(random)),
      library_(std::make_unique<ClipLibrary>(clipFilePath, now, random)), lastAudioTime_(now) {}

void IdleTakeOver::step(double now, bool audible, bool allowed) {
    if (audible) lastAudioTime_ = now;
    if (!allowed) {
        patternActive_ = false;
        return;
    }
    const bool was = patternActive_;
    // The test is strictly greater than: exactly 4.0 s after the last audible tick, patterns are
    // still off.
    patternActive_ = now - lastAudioTime_ > 4.0;
    if (patternActive_ && !was) library_->resetPlayback();
}

bool IdleTakeOver::learningDue(double now) const {
    return !patternActive_ && now - lastAudioTime_ < 1.0 &&
           (library_->recording() || now >= library_->nextStart()) && now - library_->lastFrameTime() >= 0.09;
}

double IdleTakeOver::syntheticLevel(double now) {
    return 0.35 + 0.2 * std::sin(1.3 * now) + 0.1 * std::sin(0.37 * now);
}

std::vector<double> IdleTakeOver::spectrum(double now) {
    if (auto learned = library_->spectrum(now)) return std::move(*learned);
    return patterns_->spectrum(now);
}

std::vector<float> IdleTakeOver::samples(double now, double sampleRate) {
    return patterns_->samples(now, sampleRate, 4096);
}

} // namespace orbo
