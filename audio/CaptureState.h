// The state shared by the main thread and the two real-time callbacks: the mono input
// ring, the stereo play-through ring and the single-writer words between them.
//
// Real-time rules: the callbacks take no lock, allocate nothing and call nothing but the
// unit's render. Every buffer they touch is allocated on the main thread before the unit
// starts and freed only after it has been stopped and disposed of.
#pragma once

#include "audio/AudioPlatform.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

namespace orbo {

struct CaptureError {
    QString what;
    OSStatus status = 0;
    // "<what> failed (<status>)"
    QString text() const;
};

struct CaptureState {
    static constexpr std::int64_t ringSize = 524288; // 2^19 mono samples, 2 MiB
    static constexpr std::int64_t ringMask = 0x7ffff;
    static constexpr std::int64_t outRingFrames = 262144; // stereo frames in outRing
    static constexpr std::uint32_t maxFrames = 8192;      // per callback
    static constexpr std::int64_t maxChannels = 64;
    static constexpr double overFillFrames = 209715.2; // 0.8 of outRing

    CaptureState();
    CaptureState(const CaptureState&) = delete;
    CaptureState& operator=(const CaptureState&) = delete;

    // Written on the main thread only while no callback can run.
    AudioUnit* unit = nullptr;
    std::int64_t channels = 0;
    float* scratch = nullptr; // channels × 8192 floats
    AudioBufferList* abl = nullptr;

    std::atomic<std::int64_t> pairOffset{0}; // main thread writes, input callback reads
    std::unique_ptr<float[]> ring;           // mono, zeroed; through storeMono() and mono()
    std::atomic<std::int64_t> writeIndex{0}; // input callback writes (release) after the samples
    std::atomic<float> meanSquare{0};        // input callback writes

    std::unique_ptr<float[]> outRing;      // interleaved stereo, zeroed
    std::atomic<bool> outEnabled{false};   // main thread writes
    AudioUnit* outUnit = nullptr;          // main thread only
    std::atomic<std::int64_t> outWrite{0}; // input callback writes
    std::atomic<double> outRead{0};        // output callback writes once the unit runs
    std::atomic<bool> outPrimed{false};    // output callback writes once the unit runs
    double outRate = 48000;                // set before the output unit starts

    // The mono ring's slots. The input callback writes a slot and the main thread reads it a
    // window behind; the callback comes back to it only a whole ring (about 10 s) later, with
    // nothing in between to order the two. Relaxed atomic access makes that sharing well
    // defined, and compiles to the same plain loads and stores.
    void storeMono(std::int64_t index, float value) {
        std::atomic_ref<float>(ring[index & ringMask]).store(value, std::memory_order_relaxed);
    }
    float mono(std::int64_t index) const {
        return std::atomic_ref<float>(ring[index & ringMask]).load(std::memory_order_relaxed);
    }
};

// The input unit's callback; context is the CaptureState.
OSStatus inputCallback(void* context, RenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                       std::uint32_t bus, std::uint32_t frames, AudioBufferList* data);
// The play-through unit's render callback; context is the CaptureState.
OSStatus outputCallback(void* context, RenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                        std::uint32_t bus, std::uint32_t frames, AudioBufferList* data);

// Frames the output keeps buffered before and while it plays: a quarter second, or three
// callback blocks when those are longer.
double outputTargetFrames(double outRate, std::uint32_t frames);
// The resampling step that steers the fill level toward the target (0.99 … 1.01).
double outputDriftStep(double avail, double target, double outRate);

} // namespace orbo
