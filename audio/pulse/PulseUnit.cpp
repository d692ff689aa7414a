/*
 * Drives one PulseAudio stream, record or playback, through the unit calls. Setup runs in order:
 * enableIO picks the direction, setCurrentDevice must match it, then come the format and a
 * callback, initialize creates the stream, and start connects it and waits until it is ready. For
 * capture, the server's read callback hands data to deliver, which calls the input callback once
 * per block, and that callback pulls its samples through render. For playback, each write request
 * goes to fill, which runs the render callback into two planes and interleaves them into the
 * server's buffer. Server callbacks run under the threaded main loop's lock, which stop and
 * uninitialize also take.
 */
#include "audio/pulse/PulseUnit.h"

#include "audio/AudioLog.h"
#include "audio/CaptureState.h"
#include "audio/pulse/PulseLoopLock.h"

#include <algorithm>
#include <cmath>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace orbo {

namespace {
// The largest block handed to a callback, and the length in floats of each of the two playback
// planes.
constexpr std::uint32_t maxBlock = CaptureState::maxFrames;
} // namespace

PulseUnit::PulseUnit(PulsePlatform& platform, std::uint64_t serial) : platform_(platform), serial_(serial) {}

PulseUnit::~PulseUnit() {
    stop();
    uninitialize();
}

// Only the input scope counts; other scopes and the element are ignored. This must run before
// setCurrentDevice, which checks the device's direction against this flag.
OSStatus PulseUnit::enableIO(Scope scope, std::uint32_t, bool enable) {
    if (scope == Scope::Input) inputEnabled_ = enable;
    return noErr;
}

OSStatus PulseUnit::setCurrentDevice(AudioObjectId id) {
    PulseDevice device;
    if (const OSStatus status = platform_.lookUp(id, device); status != noErr) return status;
    // A capture unit reads a source, a playback unit feeds a sink.
    if (device.source != inputEnabled_) return PA_ERR_INVALID;
    device_ = device;
    hasDevice_ = true;
    return noErr;
}

// Scope and element are ignored, so one format serves the whole stream. Only planar float PCM is
// taken, and the negated rate test also rejects a NaN rate.
OSStatus PulseUnit::setStreamFormat(Scope, std::uint32_t, const AudioStreamFormat& format) {
    if (format.formatId != kAudioFormatLinearPCM ||
        format.formatFlags != kFormatFlagsFloatPackedNonInterleaved || format.channelsPerFrame == 0 ||
        format.channelsPerFrame > PA_CHANNELS_MAX || !(format.sampleRate > 0) ||
        format.sampleRate > PA_RATE_MAX)
        return PA_ERR_NOTSUPPORTED;
    format_ = format;
    channels_ = format.channelsPerFrame;
    return noErr;
}

// The input and render callbacks share one slot: the last one set wins, and the direction comes
// from inputEnabled_ alone.
OSStatus PulseUnit::setInputCallback(AudioCallback callback, void* context) {
    callback_ = callback;
    context_ = context;
    return noErr;
}

OSStatus PulseUnit::setRenderCallback(AudioCallback callback, void* context) {
    callback_ = callback;
    context_ = context;
    return noErr;
}

// Needs a device, a callback and a format. For playback the cycle length is fixed here: at 48000
// Hz, 0.010 × 48000 gives 480 frames a cycle.
OSStatus PulseUnit::initialize() {
    if (!hasDevice_ || !callback_ || format_.channelsPerFrame == 0) return PA_ERR_BADSTATE;
    if (!capturing()) {
        playbackCycleFrames_ = std::size_t(std::lround(captureFragmentSeconds * format_.sampleRate));
        // pcm 2 × 8192 floats = 64 KiB, allocated here, never on the audio thread
        playback_.reset(new float[2 * maxBlock]());
        playbackList_.numberBuffers = 2;
        // Each plane is one channel of maxBlock floats; fill resets the byte size to the cycle's
        // frames each time.
        playbackList_.buffers[0] = {1, 4 * maxBlock, playback_.get()};
        playbackList_.buffers[1] = {1, 4 * maxBlock, playback_.get() + maxBlock};
    }

    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    // The rate is rounded to whole hertz. The channel count fits a byte because setStreamFormat
    // caps it at PA_CHANNELS_MAX.
    spec.rate = std::uint32_t(std::lround(format_.sampleRate));
    spec.channels = std::uint8_t(channels_);
    pa_channel_map map;
    // Capture with the source's own channel map so that the server never remixes: channel
    // k of the stream is channel k of the device.
    if (capturing() && device_.map.channels == channels_)
        map = device_.map;
    else
        pa_channel_map_init_extend(&map, channels_, PA_CHANNEL_MAP_DEFAULT);

    PulseLoopLock lock(platform_.loop_);
    // A missing context or a lost server gives a connection error instead of a stream that could
    // never connect.
    if (!platform_.context_ || !platform_.serverAvailable()) return PA_ERR_CONNECTIONTERMINATED;
    stream_ =
        pa_stream_new(platform_.context_,
                      capturing() ? "Orbo Visualizer input" : "Orbo Visualizer play-through", &spec, &map);
    if (!stream_) return platform_.lastError();
    // The callbacks carry this pointer, so the unit must stay alive until stop or uninitialize
    // clears them.
    pa_stream_set_state_callback(stream_, &PulseUnit::streamState, this);
    if (capturing())
        pa_stream_set_read_callback(stream_, &PulseUnit::readable, this);
    else
        pa_stream_set_write_callback(stream_, &PulseUnit::writable, this);
    return noErr;
}

OSStatus PulseUnit::start() {
    if (!stream_) return PA_ERR_BADSTATE;
    PulseLoopLock lock(platform_.loop_);
    const std::size_t frameBytes = sizeof(float) * channels_;
    // Converts a duration to bytes of whole frames: 0.010 s at 48000 Hz in stereo is 480 frames ×
    // 8 bytes = 3840 bytes.
    const auto bytesFor = [&](double seconds) {
        return std::uint32_t(std::lround(seconds * format_.sampleRate)) * std::uint32_t(frameBytes);
    };
    pa_buffer_attr attr;
    // Minus one leaves a field to the server; only the fields set below are asked for.
    attr.maxlength = std::uint32_t(-1);
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.tlength = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(-1);
    // ADJUST_LATENCY has the server size its own buffering to these requests; DONT_MOVE keeps the
    // stream on the chosen device instead of letting it follow another.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    int result;
    if (capturing()) {
        attr.fragsize = bytesFor(captureFragmentSeconds);
        result = pa_stream_connect_record(stream_, device_.name.c_str(), &attr, flags);
    } else {
        // For the same stereo stream at 48000 Hz, this asks for 9600 frames (76800 bytes) queued,
        // refilled in steps of 3840 bytes.
        attr.tlength = bytesFor(playbackBufferSeconds);
        attr.minreq = bytesFor(captureFragmentSeconds);
        result = pa_stream_connect_playback(stream_, device_.name.c_str(), &attr, flags, nullptr, nullptr);
    }
    if (result < 0) return platform_.lastError();
    pa_stream_state_t state;
    // streamState signals the loop on every state change, which ends each wait here.
    while ((state = pa_stream_get_state(stream_)) == PA_STREAM_CREATING)
        waitOnLoop(platform_.loop_);
    // A failed or terminated stream returns the context's last error, and started_ stays false.
    if (state != PA_STREAM_READY) return platform_.lastError();
    // From here on, a failure of the stream is reported through the observer instead of being
    // returned.
    started_ = true;
    return noErr;
}

OSStatus PulseUnit::stop() {
    if (!stream_) return noErr;
    PulseLoopLock lock(platform_.loop_);
    // Holding the loop's lock, no callback of this stream is running, and none will run
    // once they are cleared: the buffers can go as soon as this returns.
    started_ = false;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    // A stream that has already failed or terminated has nothing to disconnect. The stream object
    // itself stays until uninitialize drops it.
    if (state == PA_STREAM_READY || state == PA_STREAM_CREATING) pa_stream_disconnect(stream_);
    return noErr;
}

OSStatus PulseUnit::uninitialize() {
    // The callbacks are cleared here too, for a stream that was never stopped. Nulling stream_
    // makes later stop and uninitialize calls, such as the destructor's, return at once.
    if (!stream_) return noErr;
    PulseLoopLock lock(platform_.loop_);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    return noErr;
}

// Main-loop thread ------------------------------------------------------------------------

void PulseUnit::streamState(pa_stream* stream, void* self) {
    PulseCallbackScope scope;
    auto* unit = static_cast<PulseUnit*>(self);
    // Wakes start's wait on every state change, whether or not anything is reported.
    pa_threaded_mainloop_signal(unit->platform_.loop_, 0);
    // Only a failure after a completed start is reported; a failure during start is returned by
    // start itself.
    if (pa_stream_get_state(stream) != PA_STREAM_FAILED || !unit->started_) return;
    // A lost connection is reported once for the whole platform, not per stream.
    pa_context* context = pa_stream_get_context(stream);
    if (pa_context_get_state(context) != PA_CONTEXT_READY) return;
    const OSStatus status = pa_context_errno(context);
    PulsePlatform& platform = unit->platform_;
    // The task captures the serial and looks the unit up again when it runs, so a unit disposed of
    // in the meantime is never touched.
    const std::uint64_t serial = unit->serial_;
    platform.post([&platform, serial, status] {
        const auto it = platform.units_.find(serial);
        if (it != platform.units_.end() && platform.observer())
            platform.observer()->audioUnitFailed(it->second, status);
    });
}

// Drains everything readable in one call. Each peek that returns data is matched by a drop; a peek
// of zero bytes means the buffer is empty and is left without a drop.
void PulseUnit::readable(pa_stream* stream, std::size_t, void* self) {
    PulseCallbackScope scope;
    auto* unit = static_cast<PulseUnit*>(self);
    const std::size_t frameBytes = sizeof(float) * unit->channels_;
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        // A hole (data missing) carries no samples; it is dropped like the server drops it.
        if (data) unit->deliver(static_cast<const float*>(data), bytes / frameBytes);
        pa_stream_drop(stream);
    }
}

// Real-time: no locks of ours, no allocation. Large reads after a stall are split so that
// nothing is lost and no block exceeds 8192 frames.
void PulseUnit::deliver(const float* data, std::size_t frames) {
    // A read of 20000 frames, say, goes out as blocks of 8192, 8192 and 3616, each stamped with
    // the sample time of its first frame.
    while (frames > 0) {
        const auto n = std::uint32_t(std::min<std::size_t>(frames, maxBlock));
        // Published for render, which the input callback calls to fetch this block.
        block_ = data;
        blockFrames_ = n;
        RenderActionFlags flags = 0;
        const AudioTimeStamp stamp{sampleTime_, 0};
        // Bus 1 and no buffer list: the input callback reads the samples itself through render.
        callback_(context_, &flags, &stamp, 1, n, nullptr);
        sampleTime_ += n;
        data += std::size_t(n) * channels_;
        frames -= n;
    }
    // Cleared so that a render outside delivery returns PA_ERR_BADSTATE.
    block_ = nullptr;
    blockFrames_ = 0;
}

OSStatus PulseUnit::render(RenderActionFlags*, const AudioTimeStamp*, std::uint32_t, std::uint32_t frames,
                           AudioBufferList* data) {
    // Works only inside the input callback, and only for the exact frame count being delivered.
    if (!block_ || frames != blockFrames_ || !data) return PA_ERR_BADSTATE;
    // Buffers beyond the stream's channels are left untouched, and channels beyond the buffers are
    // dropped.
    const std::uint32_t count = std::min(data->numberBuffers, channels_);
    for (std::uint32_t c = 0; c < count; ++c) {
        auto* out = static_cast<float*>(data->buffers[c].data);
        if (!out || data->buffers[c].dataByteSize < 4 * frames) return PA_ERR_INVALID;
        // De-interleaves by stride: with 2 channels, buffer 1 gets samples 1, 3, 5 … of the block.
        const float* in = block_ + c;
        for (std::uint32_t i = 0; i < frames; ++i)
            out[i] = in[std::size_t(i) * channels_];
    }
    return noErr;
}

void PulseUnit::writable(pa_stream* stream, std::size_t bytes, void* self) {
    PulseCallbackScope scope;
    static_cast<PulseUnit*>(self)->fill(stream, bytes);
}

// The server's requests are served in cycles of about 10 ms, like a device's IO cycle, so
// that the output keeps one block size and one fill target even when the server asks for
// its whole buffer at once.
void PulseUnit::fill(pa_stream* stream, std::size_t bytes) {
    // Frames are written as stereo pairs taken from the two planes.
    constexpr std::size_t frameBytes = 2 * sizeof(float);
    // 480 cycle frames make 3840 bytes, so a request for the whole 76800-byte buffer is served as
    // 20 cycles.
    const std::size_t cycle = std::clamp<std::size_t>(playbackCycleFrames_, 1, maxBlock) * frameBytes;
    while (bytes >= frameBytes) {
        std::size_t size = std::min(bytes, cycle);
        void* buffer = nullptr;
        // The server may offer a different size than the one asked for; a failure or a missing
        // buffer ends this request.
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer) return;
        // A buffer larger than the cycle is used only up to the cycle, and a partial frame at its
        // end is not written.
        const auto frames = std::uint32_t(std::min(size, cycle) / frameBytes);
        // With less than one frame, the offered buffer is handed back unwritten.
        if (frames == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        // Tells the render callback how many bytes of each plane to fill.
        playbackList_.buffers[0].dataByteSize = 4 * frames;
        playbackList_.buffers[1].dataByteSize = 4 * frames;
        RenderActionFlags flags = 0;
        const AudioTimeStamp stamp{sampleTime_, 0};
        const float* left = playback_.get();
        const float* right = playback_.get() + maxBlock;
        // A failing callback gives silence for the cycle instead of stale or partly written
        // samples.
        if (callback_(context_, &flags, &stamp, 0, frames, &playbackList_) != noErr) {
            std::fill(playback_.get(), playback_.get() + 2 * maxBlock, 0.0f);
        }
        auto* out = static_cast<float*>(buffer);
        for (std::uint32_t i = 0; i < frames; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
        // Writes exactly the frames produced, right after what is already queued.
        pa_stream_write(stream, buffer, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        sampleTime_ += frames;
        // A remainder smaller than one frame ends the loop unwritten.
        bytes -= frames * frameBytes;
    }
}

} // namespace orbo
