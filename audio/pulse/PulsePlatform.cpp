/*
 * Runs the audio platform on a PulseAudio server through libpulse's threaded main loop. The
 * constructor starts the loop's thread and connects. Each query takes the loop's lock in run(),
 * issues one operation and waits until its callback has filled a local result; the callback runs
 * on the loop's thread under PulseCallbackScope. deviceList fills devices_, keyed by the ids from
 * sourceId and sinkId, and the per-device getters read only that cache, so they see what the last
 * list held. Callbacks never call the observer directly: they post() work that runPosted runs on
 * the main thread. A lost connection is retried through the single-shot timer.
 */
#include "audio/pulse/PulsePlatform.h"

#include "audio/AudioLog.h"
#include "audio/pulse/PulseLoopLock.h"
#include "audio/pulse/PulseUnit.h"

#include <cstring>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

namespace orbo {

namespace {
// Delay before each reconnection attempt. The timer is single-shot, so a failed attempt arms it
// again through scheduleReconnect.
constexpr int reconnectMs = 500;

// State callback for the operations run() issues. It wakes the thread waiting in waitOnLoop on
// every state change, so run() checks again whether the operation is still running.
void signalLoop(pa_operation*, void* loop) {
    PulseCallbackScope scope;
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// What sources and sinks have in common; the description falls back to the name.
template <typename Info> PulseDevice fromInfo(const Info& info, bool source) {
    PulseDevice d;
    d.source = source;
    d.index = info.index;
    // A null name is stored as empty, because building a std::string from a null pointer is
    // undefined.
    d.name = info.name ? info.name : "";
    d.description = QString::fromUtf8(info.description ? info.description : info.name ? info.name : "");
    d.channels = info.sample_spec.channels;
    d.rate = info.sample_spec.rate;
    d.map = info.channel_map;
    return d;
}

PulseDevice fromSource(const pa_source_info& info) {
    PulseDevice d = fromInfo(info, true);
    // Only sources carry monitor_of_sink. For a real input it stays PA_INVALID_INDEX, which is how
    // monitoredOutput tells the two apart.
    d.monitorOfSink = info.monitor_of_sink;
    return d;
}

PulseDevice fromSink(const pa_sink_info& info) {
    PulseDevice d = fromInfo(info, false);
    d.monitorSource = info.monitor_source;
    // Collects every property key so isAirPlaySink can look for the raop. prefix. The iterator
    // state starts null, and pa_proplist_iterate returns null after the last key.
    std::vector<std::string> keys;
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(info.proplist, &state))
        keys.emplace_back(key);
    d.airplay = PulsePlatform::isAirPlaySink(info.name, (info.flags & PA_SINK_NETWORK) != 0, keys);
    return d;
}
} // namespace

bool PulsePlatform::isAirPlaySink(const char* name, bool networkFlag,
                                  const std::vector<std::string>& propertyKeys) {
    // Any one of three signs is enough, checked in this order: the network flag, a name starting
    // with raop_client. or raop_sink., or a property key starting with raop. The 12 and 10 are the
    // prefix lengths, so strncmp compares only the prefix. For example, "raop_sink.den" without
    // the flag returns true at the name test, while "alsa_output" with no such keys returns false.
    if (networkFlag) return true;
    if (name && (std::strncmp(name, "raop_client.", 12) == 0 || std::strncmp(name, "raop_sink.", 10) == 0))
        return true;
    for (const std::string& key : propertyKeys)
        if (key.rfind("raop.", 0) == 0) return true;
    return false;
}

PulsePlatform::PulsePlatform(QObject* parent) : QObject(parent) {
    loop_ = pa_threaded_mainloop_new();
    // The loop's thread must run before connect(), because connect() waits on the loop until the
    // context is ready. Only a failed first attempt is logged; the timer's later retries fail
    // silently.
    pa_threaded_mainloop_start(loop_);
    reconnectTimer_.setInterval(reconnectMs);
    reconnectTimer_.setSingleShot(true);
    QObject::connect(&reconnectTimer_, &QTimer::timeout, this, [this] {
        if (!connect()) scheduleReconnect();
    });
    if (!connect()) {
        qCWarning(lcAudioPulse).noquote() << "audio server not reachable:" << connectionError_;
        scheduleReconnect();
    }
}

PulsePlatform::~PulsePlatform() {
    // The order matters. Units go first, while the context and loop still exist. Then the context
    // is dropped under the loop's lock, and only after that is the loop's thread stopped and the
    // loop freed.
    reconnectTimer_.stop();
    for (auto& [serial, unit] : units_)
        delete unit;
    units_.clear();
    disconnect();
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

QString PulsePlatform::serverName() const {
    return QString::fromStdString(serverName_);
}

OSStatus PulsePlatform::lastError() const {
    // An errno of 0 would read as success, so it becomes PA_ERR_UNKNOWN. Without a context, the
    // failure reads as a refused connection.
    const int error = context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONREFUSED;
    return error != 0 ? error : PA_ERR_UNKNOWN;
}

void PulsePlatform::post(std::function<void()> fn) {
    // Qt's event queue orders the call for the program, but not for ThreadSanitizer, which
    // cannot see Qt's locks; so the calls wait in a queue of ours, under a mutex it sees.
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(fn));
    }
    // Queued invocation: runPosted runs later on this object's thread and drains every call queued
    // so far. Several posts may therefore be served by one run, and a later run may find the queue
    // empty.
    QMetaObject::invokeMethod(this, &PulsePlatform::runPosted, Qt::QueuedConnection);
}

void PulsePlatform::runPosted() {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(postedMutex_);
        // Swapping under the mutex lets the calls run without holding it. A call may therefore
        // post() again; that call lands in the next batch.
        calls.swap(posted_);
    }
    // Posted from the loop's thread, inside a callback: what it saw is the main thread's now.
    pulse_loop::acquired();
    for (const auto& call : calls)
        call();
}

// Connection ------------------------------------------------------------------------------

bool PulsePlatform::connect() {
    // Drops any earlier context first, so connect() also serves as the reconnect.
    disconnect();
    PulseLoopLock lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orbo Visualizer");
    if (!context_) return false;
    pa_context_set_state_callback(context_, &PulsePlatform::contextState, this);
    const auto failed = [this] {
        connectionError_ = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
        return false;
    };
    // With no autospawn, a missing server makes the connection fail. The reconnect timer then
    // retries instead of starting a server.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return failed();
    pa_context_state_t state;
    // contextState signals the loop on each state change. The wait ends at READY, or at a failed
    // or terminated state, which PA_CONTEXT_IS_GOOD rejects.
    while ((state = pa_context_get_state(context_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
        waitOnLoop(loop_);
    if (state != PA_CONTEXT_READY) return failed();
    connectionError_.clear();

    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self) {
            PulseCallbackScope scope;
            const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            // Runs on the loop's thread. Change events are dropped, so only added and removed
            // sources and sinks reach the observer.
            if (kind == PA_SUBSCRIPTION_EVENT_CHANGE) return;
            auto* platform = static_cast<PulsePlatform*>(self);
            // Many events arrive together; the observer hears of them once.
            if (platform->devicesChangePending_.exchange(true)) return;
            platform->post([platform] {
                // Cleared on the main thread before the observer runs. Events that arrive while
                // the observer reads the devices then schedule one more notification instead of
                // being lost.
                platform->devicesChangePending_ = false;
                if (platform->observer()) platform->observer()->audioDevicesChanged();
            });
        },
        this);
    // The subscription's answer is not awaited: the operation's reference is let go at once, and
    // the request still goes ahead.
    if (pa_operation* op = pa_context_subscribe(
            context_, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK),
            nullptr, nullptr))
        pa_operation_unref(op);

    // This release store pairs with the acquire load in serverAvailable(). A thread that reads
    // true also sees the context fully set up.
    connected_.store(true, std::memory_order_release);
    serverName_ = pa_context_get_server(context_) ? pa_context_get_server(context_) : "";
    qCInfo(lcAudioPulse) << "connected to" << serverName_.c_str();
    // Every connection, the first one too, is news for the observer: a program that started
    // before its audio server must open its input once the server is there.
    post([this] {
        // Checked again when the call runs, because the connection may be lost between posting and
        // running.
        if (serverAvailable() && observer()) observer()->audioServerBack();
    });
    return true;
}

void PulsePlatform::disconnect() {
    PulseLoopLock lock(loop_);
    if (!context_) return;
    // The callbacks are removed before disconnecting. Otherwise contextState would take this
    // deliberate disconnect for a lost server and post onContextLost.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    connected_.store(false, std::memory_order_release);
}

void PulsePlatform::scheduleReconnect() {
    // A timer that is already running is left alone, so repeated failures never stack attempts.
    if (!reconnectTimer_.isActive()) reconnectTimer_.start();
}

void PulsePlatform::contextState(pa_context* context, void* self) {
    PulseCallbackScope scope;
    auto* platform = static_cast<PulsePlatform*>(self);
    // Signals first, for every state, because connect() waits for any change. The exchange lets
    // only the first bad state after a successful connection report a loss. During connect()
    // connected_ is still false, so a failed attempt stays silent here and connect() reports it
    // itself.
    pa_threaded_mainloop_signal(platform->loop_, 0);
    const pa_context_state_t state = pa_context_get_state(context);
    if (PA_CONTEXT_IS_GOOD(state) || !platform->connected_.exchange(false)) return;
    // The server went away while we were connected.
    const int error = pa_context_errno(context);
    platform->post([platform, error] { platform->onContextLost(error); });
}

void PulsePlatform::onContextLost(int error) {
    qCWarning(lcAudioPulse) << "lost the audio server:" << pa_strerror(error);
    // An error of 0 is reported as terminated, so the observer never hears success. The observer
    // is told before disconnect() lets the context go.
    if (observer()) observer()->audioServerLost(error != 0 ? error : PA_ERR_CONNECTIONTERMINATED);
    disconnect();
    scheduleReconnect();
}

// Hardware objects ------------------------------------------------------------------------

bool PulsePlatform::run(const std::function<pa_operation*()>& issue) {
    // The lock is held throughout. waitOnLoop lets it go while the loop's thread runs the
    // operation, and that operation's callback writes into the caller's locals. Those locals stay
    // valid because run() does not return while the operation is RUNNING.
    PulseLoopLock lock(loop_);
    if (!context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return false;
    pa_operation* op = issue();
    if (!op) return false;
    pa_operation_set_state_callback(op, &signalLoop, loop_);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        waitOnLoop(loop_);
    // DONE means the server answered. A cancelled operation, for example one whose context died,
    // yields false.
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return done;
}

OSStatus PulsePlatform::refreshServerInfo() {
    struct Out {
        std::string source, sink;
    } out;
    // The cached defaults are replaced only when the query succeeded; after a failure the previous
    // ones stay.
    const bool ok = run([&] {
        return pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* data) {
                PulseCallbackScope scope;
                auto* o = static_cast<Out*>(data);
                if (info && info->default_source_name) o->source = info->default_source_name;
                if (info && info->default_sink_name) o->sink = info->default_sink_name;
            },
            &out);
    });
    if (!ok) return lastError();
    defaultSource_ = out.source;
    defaultSink_ = out.sink;
    return noErr;
}

OSStatus PulsePlatform::deviceList(std::vector<AudioObjectId>& ids) {
    std::vector<PulseDevice> found;
    // Sinks are only asked for after the sources arrived. devices_ is replaced only when both
    // lists came back, so a failure leaves the earlier cache in place.
    const bool sources = run([&] {
        return pa_context_get_source_info_list(
            context_,
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                PulseCallbackScope scope;
                if (eol == 0 && info)
                    static_cast<std::vector<PulseDevice>*>(data)->push_back(fromSource(*info));
            },
            &found);
    });
    const bool sinks =
        sources && run([&] {
            return pa_context_get_sink_info_list(
                context_,
                [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                    PulseCallbackScope scope;
                    if (eol == 0 && info)
                        static_cast<std::vector<PulseDevice>*>(data)->push_back(fromSink(*info));
                },
                &found);
        });
    if (!sinks) return lastError();
    devices_.clear();
    ids.clear();
    for (PulseDevice& d : found) {
        // Example: source index 2 becomes 0x40000002 and sink index 2 becomes 0x80000002, so equal
        // indices stay apart.
        const AudioObjectId id = d.source ? sourceId(d.index) : sinkId(d.index);
        ids.push_back(id);
        devices_[id] = std::move(d);
    }
    // Its status is not checked: the new device list stands even when the defaults could not be
    // read.
    refreshServerInfo();
    return noErr;
}

const PulseDevice* PulsePlatform::find(AudioObjectId id) const {
    const auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : &it->second;
}

OSStatus PulsePlatform::lookUp(AudioObjectId id, PulseDevice& device) {
    std::optional<PulseDevice> found;
    // Works the index back out of the id. For example, 0x40000005 lies in the source range and
    // gives source index 5, and 0x80000003 gives sink index 3.
    const bool isSource = id >= sourceId(0) && id < sinkId(0);
    const std::uint32_t index = isSource ? id - sourceId(0) : id - sinkId(0);
    const bool ok = run([&]() -> pa_operation* {
        if (isSource)
            return pa_context_get_source_info_by_index(
                context_, index,
                [](pa_context*, const pa_source_info* info, int eol, void* data) {
                    PulseCallbackScope scope;
                    if (eol == 0 && info) *static_cast<std::optional<PulseDevice>*>(data) = fromSource(*info);
                },
                &found);
        return pa_context_get_sink_info_by_index(
            context_, index,
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                PulseCallbackScope scope;
                if (eol == 0 && info) *static_cast<std::optional<PulseDevice>*>(data) = fromSink(*info);
            },
            &found);
    });
    // A failed operation while still connected falls through to the next check. A device that
    // vanished therefore reads as PA_ERR_NOENTITY.
    if (!ok && !serverAvailable()) return PA_ERR_CONNECTIONTERMINATED;
    if (!found) return PA_ERR_NOENTITY;
    device = *found;
    return noErr;
}

OSStatus PulsePlatform::defaultInputDevice(AudioObjectId& id) {
    id = 0;
    if (const OSStatus status = refreshServerInfo(); status != noErr) return status;
    // Matches the server's default name against the cache, and the last match wins. The id stays 0
    // when the default source is not cached, for example before deviceList has run.
    for (const auto& [key, d] : devices_)
        if (d.source && d.name == defaultSource_) id = key;
    return noErr;
}

OSStatus PulsePlatform::defaultOutputMonitor(AudioObjectId& id) {
    id = 0;
    if (const OSStatus status = refreshServerInfo(); status != noErr) return status;
    // Yields the default sink's monitor source, an input, not the sink itself. A sink without a
    // monitor leaves the id at 0.
    for (const auto& [key, d] : devices_)
        if (!d.source && d.name == defaultSink_ && d.monitorSource != PA_INVALID_INDEX)
            id = sourceId(d.monitorSource);
    return noErr;
}

OSStatus PulsePlatform::monitoredOutput(AudioObjectId input, AudioObjectId& output) {
    output = 0;
    const PulseDevice* d = find(input);
    if (!d) return PA_ERR_NOENTITY;
    // A real input or a sink id leaves output at 0 and still succeeds; only an unknown id is an
    // error.
    if (d->source && d->monitorOfSink != PA_INVALID_INDEX) output = sinkId(d->monitorOfSink);
    return noErr;
}

OSStatus PulsePlatform::streamConfiguration(AudioObjectId id, Scope scope,
                                            std::vector<std::uint32_t>& channels) {
    const PulseDevice* d = find(id);
    if (!d) return PA_ERR_NOENTITY;
    channels.clear();
    // The list has at most one entry, the channel count, and only when the scope matches the
    // device's kind. For example, a source asked about Output gets an empty list.
    if ((scope == Scope::Input && d->source) || (scope == Scope::Output && !d->source))
        channels.push_back(d->channels);
    return noErr;
}

OSStatus PulsePlatform::deviceName(AudioObjectId id, QString& name) {
    const PulseDevice* d = find(id);
    if (!d) return PA_ERR_NOENTITY;
    name = d->description;
    return noErr;
}

OSStatus PulsePlatform::transportType(AudioObjectId id, std::uint32_t& transport) {
    const PulseDevice* d = find(id);
    if (!d) return PA_ERR_NOENTITY;
    transport = d->airplay ? kTransportTypeAirPlay : 0;
    return noErr;
}

OSStatus PulsePlatform::nominalSampleRate(AudioObjectId id, double& rate) {
    const PulseDevice* d = find(id);
    if (!d) return PA_ERR_NOENTITY;
    rate = d->rate;
    return noErr;
}

// Units -------------------------------------------------------------------------------------

OSStatus PulsePlatform::newInstance(AudioUnit*& unit) {
    // Each unit gets a fresh serial as its key in units_, which dispose() uses to find it. The
    // destructor deletes any unit still left there.
    unit = nullptr;
    if (!serverAvailable()) return PA_ERR_CONNECTIONTERMINATED;
    const std::uint64_t serial = nextSerial_++;
    auto* created = new PulseUnit(*this, serial);
    units_[serial] = created;
    unit = created;
    return noErr;
}

void PulsePlatform::dispose(AudioUnit* unit) {
    auto* pulse = dynamic_cast<PulseUnit*>(unit);
    // A unit that is not a PulseUnit is ignored.
    if (!pulse) return;
    units_.erase(pulse->serial());
    delete pulse;
}

} // namespace orbo
