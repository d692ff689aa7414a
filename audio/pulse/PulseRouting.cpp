/*
 * Routing over the platform's libpulse connection: it reads and sets the default sink, lists
 * playback streams (sink inputs) and moves them between sinks, and records a level meter. Every
 * query goes through the platform's run(), so the caller blocks until the server answers. Ids are
 * the platform's sourceId and sinkId values. The meter is a record stream whose read callback, on
 * the loop's thread, raises the atomic peak_; stopMeter sets peak_ back to zero.
 */
#include "audio/pulse/PulseRouting.h"

#include "audio/AudioLog.h"
#include "audio/pulse/PulseLoopLock.h"
#include "audio/pulse/PulsePlatform.h"

#include <cmath>
#include <optional>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

namespace orbo {

namespace {

// The answer of an operation that only says whether it worked.
void answered(pa_context*, int success, void* worked) {
    PulseCallbackScope scope;
    *static_cast<bool*>(worked) = success != 0;
}

QString programName(const pa_sink_input_info& info) {
    const char* app = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_NAME);
    // Prefers the application-name property, then the stream's own name, then an empty string.
    return QString::fromUtf8(app ? app : info.name ? info.name : "");
}

} // namespace

PulseRouting::~PulseRouting() {
    stopMeter();
}

OSStatus PulseRouting::defaultOutput(AudioObjectId& id) {
    id = 0;
    // Refreshing first makes the default's name current. An empty default sink is success with id
    // 0.
    if (const OSStatus status = platform_.refreshServerInfo(); status != noErr) return status;
    if (platform_.defaultSink_.empty()) return noErr;
    std::optional<std::uint32_t> index;
    const std::string name = platform_.defaultSink_;
    const bool ok = platform_.run([&] {
        return pa_context_get_sink_info_by_name(
            platform_.context_, name.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* found) {
                PulseCallbackScope scope;
                if (eol == 0 && info) *static_cast<std::optional<std::uint32_t>*>(found) = info->index;
            },
            &index);
    });
    // A failed lookup while connected leaves id at 0 and still succeeds, for example when the
    // default sink was just removed.
    if (!ok && !platform_.serverAvailable()) return PA_ERR_CONNECTIONTERMINATED;
    if (index) id = PulsePlatform::sinkId(*index);
    return noErr;
}

OSStatus PulseRouting::setDefaultOutput(AudioObjectId id) {
    PulseDevice sink;
    // lookUp asks the server, so the sink must still exist. A source id is refused with
    // PA_ERR_INVALID.
    if (const OSStatus status = platform_.lookUp(id, sink); status != noErr) return status;
    if (sink.source) return PA_ERR_INVALID;
    bool worked = false;
    const bool ok = platform_.run([&] {
        return pa_context_set_default_sink(platform_.context_, sink.name.c_str(), &answered, &worked);
    });
    // Both must hold: ok only means the operation completed, and worked means the server accepted
    // it.
    if (!ok || !worked) return platform_.lastError();
    qCInfo(lcAudioPulse) << "default output is now" << sink.name.c_str();
    return noErr;
}

OSStatus PulseRouting::playingStreams(std::vector<PlayingStream>& streams) {
    streams.clear();
    struct Found {
        std::uint32_t ours = PA_INVALID_INDEX;
        std::vector<PlayingStream>* streams;
    } found{PA_INVALID_INDEX, &streams};
    const bool ok = platform_.run([&] {
        // This connection's own client index is read under the loop's lock, before the list is
        // requested. The callback uses it to skip the streams this program plays.
        found.ours = pa_context_get_index(platform_.context_);
        return pa_context_get_sink_input_info_list(
            platform_.context_,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                PulseCallbackScope scope;
                auto* f = static_cast<Found*>(data);
                // Streams not attached to any sink are left out.
                if (eol != 0 || !info || info->sink == PA_INVALID_INDEX) return;
                if (f->ours != PA_INVALID_INDEX && info->client == f->ours) return; // our play-through
                f->streams->push_back({info->index, PulsePlatform::sinkId(info->sink), programName(*info)});
            },
            &found);
    });
    if (!ok) {
        // A failure discards any partial list.
        streams.clear();
        return platform_.lastError();
    }
    return noErr;
}

OSStatus PulseRouting::moveStream(std::uint32_t stream, AudioObjectId output) {
    PulseDevice sink;
    if (const OSStatus status = platform_.lookUp(output, sink); status != noErr) return status;
    if (sink.source) return PA_ERR_INVALID;
    bool worked = false;
    const bool ok = platform_.run([&] {
        return pa_context_move_sink_input_by_index(platform_.context_, stream, sink.index, &answered,
                                                   &worked);
    });
    if (!ok || !worked) return platform_.lastError();
    return noErr;
}

// The meter ----------------------------------------------------------------------------------

OSStatus PulseRouting::startMeter(AudioObjectId input) {
    // Any earlier meter is stopped first, so at most one exists.
    stopMeter();
    PulseDevice source;
    if (const OSStatus status = platform_.lookUp(input, source); status != noErr) return status;
    if (!source.source) return PA_ERR_INVALID;

    PulseLoopLock lock(platform_.loop_);
    // Checked again under the lock, because the connection may have gone since lookUp.
    if (!platform_.context_ || !platform_.serverAvailable()) return PA_ERR_CONNECTIONTERMINATED;
    // One float channel at meterRate. With PA_STREAM_PEAK_DETECT the server delivers peak values
    // rather than samples.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, meterRate, 1};
    meter_ = pa_stream_new(platform_.context_, "Orbo Visualizer level meter", &spec, nullptr);
    if (!meter_) return platform_.lastError();
    pa_stream_set_read_callback(meter_, &PulseRouting::readMeter, this);
    pa_buffer_attr attr;
    // A value of (uint32_t)-1 lets the server choose that size.
    attr.maxlength = std::uint32_t(-1);
    attr.fragsize = sizeof(float); // one peak at a time
    attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
    // PA_STREAM_DONT_MOVE keeps the meter on this source, and PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND
    // keeps it from holding the source awake.
    const auto flags = pa_stream_flags_t(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY |
                                         PA_STREAM_DONT_MOVE | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
    if (pa_stream_connect_record(meter_, source.name.c_str(), &attr, flags) < 0) {
        const OSStatus status = platform_.lastError();
        // The half-made stream is let go and meter_ cleared, so stopMeter and meterRunning see no
        // meter.
        pa_stream_set_read_callback(meter_, nullptr, nullptr);
        pa_stream_unref(meter_);
        meter_ = nullptr;
        return status;
    }
    return noErr;
}

void PulseRouting::stopMeter() {
    // Reset even when there is no meter, so a stopped meter reads as silent.
    peak_.store(0.0f, std::memory_order_release);
    if (!meter_) return;
    PulseLoopLock lock(platform_.loop_);
    // Holding the loop's lock no read callback runs, and none will once it is cleared. A
    // meter of an earlier connection has already ended with it; it is only let go.
    pa_stream_set_read_callback(meter_, nullptr, nullptr);
    const pa_stream_state_t state = pa_stream_get_state(meter_);
    if (state == PA_STREAM_READY) {
        pa_stream_disconnect(meter_);
    } else if (state == PA_STREAM_CREATING) {
        // The server has not answered yet and refuses a disconnect until it has: the meter
        // ends as soon as it is made. The connection keeps the stream until then.
        pa_stream_set_state_callback(meter_, &PulseRouting::endOnceMade, nullptr);
    }
    pa_stream_unref(meter_);
    meter_ = nullptr;
}

bool PulseRouting::meterRunning() {
    if (!meter_) return false;
    PulseLoopLock lock(platform_.loop_);
    const pa_stream_state_t state = pa_stream_get_state(meter_);
    // CREATING counts as running, since the server just has not answered yet. A failed or
    // terminated meter, for example after the server went away, reads false.
    return state == PA_STREAM_CREATING || state == PA_STREAM_READY;
}

void PulseRouting::endOnceMade(pa_stream* stream, void*) {
    PulseCallbackScope scope;
    // Installed with no user data, so it touches only the stream. Other states need nothing.
    if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
}

// The server loop's thread: keeps the highest peak until meterPeak takes it.
void PulseRouting::readMeter(pa_stream* stream, std::size_t, void* self) {
    PulseCallbackScope scope;
    auto* routing = static_cast<PulseRouting*>(self);
    // Drains every fragment available, one per peek, and drop releases each one. A peek error or
    // zero bytes ends the loop. Null data with a size is a hole: it is dropped without raising the
    // peak.
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        float highest = 0.0f;
        if (data) {
            const auto* peaks = static_cast<const float*>(data);
            for (std::size_t i = 0; i < bytes / sizeof(float); ++i)
                highest = std::max(highest, std::fabs(peaks[i]));
        }
        pa_stream_drop(stream);
        // Only ever raises peak_. compare_exchange_weak reloads seen on failure, and the loop
        // stops once the stored value is at least highest. Example: with 0.3 stored, a highest of
        // 0.5 stores 0.5, and a highest of 0.2 leaves 0.3.
        float seen = routing->peak_.load(std::memory_order_relaxed);
        while (highest > seen &&
               !routing->peak_.compare_exchange_weak(seen, highest, std::memory_order_acq_rel)) {
        }
    }
}

} // namespace orbo
