/*
 * Real-time half of capture. inputCallback renders each block into per-channel scratch, mixes the
 * chosen pair to mono into the ring, may copy the pair into the stereo out ring and smooths a
 * level. outputCallback plays the out ring after a target backlog builds, resampling slightly to
 * hold it.
 */
#include "audio/CaptureState.h"

#include <algorithm>

namespace orbo {

QString CaptureError::text() const {
    return what + QStringLiteral(" failed (") + QString::number(status) + u')';
}

// The trailing () zero-fills both rings, so they start silent.
CaptureState::CaptureState() : ring(new float[ringSize]()), outRing(new float[2 * outRingFrames]()) {}

OSStatus inputCallback(void* context, RenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                       std::uint32_t bus, std::uint32_t frames, AudioBufferList*) {
    auto* cs = static_cast<CaptureState*>(context);
    // A larger block would overrun a channel's slot in scratch, so it is dropped while the stream
    // keeps running.
    if (!cs->unit || !cs->abl || !cs->scratch || frames > CaptureState::maxFrames) return noErr;

    const std::int64_t channels = cs->channels;
    for (std::int64_t i = 0; i < channels; ++i) {
        cs->abl->buffers[i].dataByteSize = 4 * frames;
        cs->abl->buffers[i].data = cs->scratch + CaptureState::maxFrames * i;
    }
    if (const OSStatus status = cs->unit->render(flags, timeStamp, bus, frames, cs->abl); status != noErr)
        return status;

    // A pair beyond the device falls back to its last channel as a mono source; a negative
    // offset (never written by the model) is read as the first pair rather than out of bounds.
    const std::int64_t left = std::clamp<std::int64_t>(cs->pairOffset.load(std::memory_order_acquire), 0,
                                                       std::max<std::int64_t>(channels - 1, 0));
    // With 2 channels and offset 4, left clamps to 1 and hasRight is false, so channel 1 feeds
    // both sides.
    const bool hasRight = left + 1 < channels;
    const float* l = cs->scratch + CaptureState::maxFrames * left;
    const float* r = hasRight ? l + CaptureState::maxFrames : l;

    const std::int64_t write = cs->writeIndex.load(std::memory_order_relaxed);
    float sum = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float mono = hasRight ? l[i] + r[i] : l[i];
        cs->storeMono(write + i, mono);
        sum += mono * mono;
    }
    // Stored with release after the samples, so a reader that acquires writeIndex sees them.
    cs->writeIndex.store(write + frames, std::memory_order_release);

    if (cs->outEnabled.load(std::memory_order_acquire)) {
        const std::int64_t outWrite = cs->outWrite.load(std::memory_order_relaxed);
        float* out = cs->outRing.get();
        for (std::uint32_t i = 0; i < frames; ++i) {
            const std::int64_t k = (2 * outWrite + 2 * std::int64_t(i)) & CaptureState::ringMask;
            out[k] = l[i];
            out[k + 1] = r[i];
        }
        cs->outWrite.store(outWrite + frames, std::memory_order_release);
    }

    const float meanSquare = cs->meanSquare.load(std::memory_order_relaxed);
    // Each block adds 10% of its mean square: from 0, a block at 0.5 gives 0.05. The max avoids
    // dividing by zero.
    cs->meanSquare.store(0.9f * meanSquare + 0.1f * (sum / float(std::max<std::uint32_t>(frames, 1))),
                         std::memory_order_release);
    return noErr;
}

double outputTargetFrames(double outRate, std::uint32_t frames) {
    // At 48000 Hz with 512-frame blocks: max(12000, 1536) = 12000 frames.
    return std::max(0.25 * outRate, 3.0 * double(frames));
}

double outputDriftStep(double avail, double target, double outRate) {
    // At 48000 Hz, 1920 frames over target gives x = 0.01 and step 1.01, reading 1% faster; the
    // clamp caps it at ±1%.
    const double x = (avail - target) / (4.0 * outRate);
    return 1.0 + std::clamp(x, -0.01, 0.01);
}

OSStatus outputCallback(void* context, RenderActionFlags*, const AudioTimeStamp*, std::uint32_t,
                        std::uint32_t frames, AudioBufferList* data) {
    auto* cs = static_cast<CaptureState*>(context);
    if (!data || data->numberBuffers < 2 || !data->buffers[0].data || !data->buffers[1].data) return noErr;
    auto* left = static_cast<float*>(data->buffers[0].data);
    auto* right = static_cast<float*>(data->buffers[1].data);
    auto silence = [&] {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    };

    const double target = outputTargetFrames(cs->outRate, frames);
    const std::int64_t written = cs->outWrite.load(std::memory_order_acquire);
    double pos = cs->outRead.load(std::memory_order_acquire);
    double avail = double(written) - pos;

    // Until primed, silence plays until the backlog reaches the target.
    if (!cs->outPrimed.load(std::memory_order_acquire)) {
        if (avail < target) {
            silence();
            return noErr;
        }
        cs->outPrimed.store(true, std::memory_order_release);
    }
    if (avail > CaptureState::overFillFrames) {
        // The reader fell too far behind: play from one target's distance behind the writer.
        avail = target;
        pos = double(written) - target;
    }
    // A block reads up to frames × 1.02 plus one neighbour frame; if short, it plays silence and
    // restarts priming from the writer.
    if (double(frames) * 1.02 + 2.0 > avail) {
        silence();
        cs->outPrimed.store(false, std::memory_order_release);
        cs->outRead.store(double(written), std::memory_order_release);
        return noErr;
    }

    const double step = outputDriftStep(avail, target, cs->outRate);
    const float* ring = cs->outRing.get();
    // Masking wraps correctly only while outRingFrames is a power of two.
    constexpr std::int64_t frameMask = CaptureState::outRingFrames - 1;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto k = std::int64_t(pos);
        const float f = float(pos - double(k));
        const std::int64_t a = 2 * (k & frameMask);
        const std::int64_t b = 2 * ((k + 1) & frameMask);
        // Linear interpolation: pos 10.25 gives 75% of frame 10 plus 25% of frame 11.
        left[i] = ring[a] + (ring[b] - ring[a]) * f;
        right[i] = ring[a + 1] + (ring[b + 1] - ring[a + 1]) * f;
        pos += step;
    }
    // The fractional position is kept, so the next block resumes exactly where this one stopped.
    cs->outRead.store(pos, std::memory_order_release);
    return noErr;
}

} // namespace orbo
