// The idle sources behind the display model: while the screen saver shows and no audio has
// been heard for 4 s, learned clips (or, with fewer than two, generated scenes) replace the
// live spectrum and a slow swell replaces the level; while music plays, clips are learned.
#pragma once

#include "patterns/ClipLibrary.h"
#include "patterns/PatternGenerator.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace orbo {

class IdleTakeOver {
public:
    IdleTakeOver(const QString& clipFilePath, double now, RandomSource& random);

    PatternGenerator& patterns() { return *patterns_; }
    ClipLibrary& library() { return *library_; }
    bool patternActive() const { return patternActive_; }
    double lastAudioTime() const { return lastAudioTime_; }

    // One tick: the presence test, then the take-over. Each switch-on starts the clips afresh.
    void step(double now, bool audible, bool allowed);
    // Learning is due while music played within the last second, a recording is running or
    // may begin, and the last frame was offered at least 0.09 s ago.
    bool learningDue(double now) const;

    // Picture level, spectrum and samples while the patterns show.
    static double syntheticLevel(double now);
    std::vector<double> spectrum(double now);
    std::vector<float> samples(double now, double sampleRate);

private:
    std::unique_ptr<PatternGenerator> patterns_;
    std::unique_ptr<ClipLibrary> library_;
    double lastAudioTime_;
    bool patternActive_ = false;
};

} // namespace orbo
