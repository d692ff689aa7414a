// One capture or playback stream on the PulseAudio server, behind the AudioUnit interface.
// Capture: the read callback hands each chunk to the input callback in blocks of at most
// 8192 frames; render() de-interleaves the block being delivered. Playback: each write
// request is filled through the render callback into two non-interleaved buffers.
#pragma once

#include "audio/AudioPlatform.h"
#include "audio/pulse/PulsePlatform.h"

#include <cstdint>
#include <memory>

struct pa_stream;

namespace orbo {

class PulseUnit : public AudioUnit {
public:
    PulseUnit(PulsePlatform& platform, std::uint64_t serial);
    ~PulseUnit() override;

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

    std::uint64_t serial() const { return serial_; }

    // Real-time (the read callback's work): hands interleaved frames in the stream format to
    // the input callback in blocks of at most 8192 frames, so that a large read after a
    // stall loses nothing.
    void deliver(const float* data, std::size_t frames);

    // Capture fragments of about 10 ms. Playback keeps about 200 ms queued in the server,
    // refilled every 10 ms: play-through latency matters little (the picture delay absorbs
    // it), a stall of the writer does, and 200 ms rides out a busy machine.
    static constexpr double captureFragmentSeconds = 0.010;
    static constexpr double playbackBufferSeconds = 0.200;

private:
    bool capturing() const { return inputEnabled_; }
    void fill(pa_stream* stream, std::size_t bytes);
    static void streamState(pa_stream* stream, void* self);
    static void readable(pa_stream* stream, std::size_t bytes, void* self);
    static void writable(pa_stream* stream, std::size_t bytes, void* self);

    PulsePlatform& platform_;
    std::uint64_t serial_;
    bool inputEnabled_ = false;
    PulseDevice device_;
    bool hasDevice_ = false;
    AudioStreamFormat format_;
    AudioCallback callback_ = nullptr;
    void* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool started_ = false;

    // Audio-thread state: the block being delivered, and the playback buffers (2 × 8192).
    const float* block_ = nullptr;
    std::uint32_t blockFrames_ = 0;
    std::uint32_t channels_ = 0;
    double sampleTime_ = 0;
    std::size_t playbackCycleFrames_ = 480;
    std::unique_ptr<float[]> playback_;
    AudioBufferList playbackList_;
};

} // namespace orbo
