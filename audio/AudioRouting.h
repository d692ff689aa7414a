// What the audio server can do beyond the device model: which output other programs play to
// by default, the streams they are playing and where each goes, and a light level meter on an
// input. "Send all sound through Orbo Stereo" and the silence advice are built on it.
// Implementations: PulseAudio (audio/pulse/PulseRouting.h) and an in-memory one for tests
// (audio/sim/SimulatedRouting.h).
//
// Every call runs on the main thread and returns a status: 0 is success, anything else the
// backend's error code (AudioPlatform::statusText puts it in words).
#pragma once

#include "audio/AudioPlatform.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace orbo {

// A stream another program is playing (ours are never listed).
struct PlayingStream {
    std::uint32_t id = 0;
    AudioObjectId output = 0; // the output it plays to
    QString name;             // the program's name, for the log
    bool operator==(const PlayingStream&) const = default;
};

class AudioRouting {
public:
    virtual ~AudioRouting() = default;

    // The output new streams go to (0 = none).
    virtual OSStatus defaultOutput(AudioObjectId& id) = 0;
    virtual OSStatus setDefaultOutput(AudioObjectId id) = 0;
    virtual OSStatus playingStreams(std::vector<PlayingStream>& streams) = 0;
    virtual OSStatus moveStream(std::uint32_t stream, AudioObjectId output) = 0;

    // A level meter on one input at a time: starting it again moves it to the new input.
    // meterPeak gives the highest absolute sample value since the last call (0 … 1) and
    // starts afresh; 0 while no meter runs. A meter ends by itself with the server's
    // connection or when its input goes; meterRunning says whether it still runs.
    virtual OSStatus startMeter(AudioObjectId input) = 0;
    virtual void stopMeter() = 0;
    virtual float meterPeak() = 0;
    virtual bool meterRunning() = 0;
};

} // namespace orbo
