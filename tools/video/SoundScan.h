// A first pass over the stretch of the file a video shows, before anything is drawn or
// written: it must decode to its end, and must not be silent (a video of silence shows
// nothing). Reading a three-minute song costs a fraction of a second.
#pragma once

#include <QString>

namespace orbo::tool {

class SoundStream;

struct SoundScan {
    long long frames = 0; // frames read from the first
    float peak = 0;       // largest magnitude of any sample
};

// The smallest step of 16-bit audio: a file whose every sample stays below it is silent.
inline constexpr float silenceBelow = 1.0f / 32768.0f;

// Reads frames first … first + count − 1 (count < 0: to the end) and leaves the stream
// where it began.
SoundScan scanSound(SoundStream& stream, long long first, long long count);

} // namespace orbo::tool
