/*
 * Talks to a PulseAudio-protocol server through a threaded mainloop: each request is issued with
 * the mainloop lock held, and the calling thread waits on the loop until the operation ends while
 * the libpulse callbacks record results in a struct on its stack and signal the loop. connect
 * starts the loop and waits for a ready context; the other members reuse that context to look up
 * sinks, sources and modules and to load and unload module-pipe-sink and module-pipe-source. The
 * two module indexes use UINT32_MAX for none, so unpublish and the destructor unload only what is
 * loaded. connect must succeed before the query members, which lock mainloop_ and use context_
 * directly.
 */
#include "driver/host/PulsePipes.h"

#include "driver/host/LoopbackLog.h"

#include <pulse/pulseaudio.h>
#include <vector>

namespace orbo::loopback {

namespace {

void signalMainloop(pa_threaded_mainloop* mainloop) {
    // Passing 0 wakes the waiting thread without making the mainloop thread wait for it to accept.
    pa_threaded_mainloop_signal(mainloop, 0);
}

struct Waiter {
    pa_threaded_mainloop* mainloop;
    bool done = false;
    bool ok = false;
    // Starts invalid, so a load whose callback never reports an index counts as failed.
    uint32_t index = PA_INVALID_INDEX;
};

// Waits, holding the mainloop lock, until the operation has finished.
void waitFor(pa_threaded_mainloop* mainloop, pa_operation* operation) {
    // A request that could not be sent returns at once and leaves the Waiter at its defaults.
    if (!operation) return;
    // The wait gives up the lock while sleeping and retakes it on each signal, so the state is
    // checked again after every callback.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(mainloop);
    pa_operation_unref(operation);
}

// Module arguments are parsed by the server; a path with quotes or backslashes could
// smuggle in arguments of its own, so such paths are refused.
bool safeForModuleArguments(const QString& text) {
    return !text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"')) &&
           !text.contains(QLatin1Char('\\'));
}

} // namespace

PulsePipes::~PulsePipes() {
    // Unloading comes first, while the context can still send the requests; the loop is stopped
    // only after disconnecting.
    unpublish();
    if (context_) {
        pa_threaded_mainloop_lock(mainloop_);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_unlock(mainloop_);
    }
    if (mainloop_) {
        pa_threaded_mainloop_stop(mainloop_);
        pa_threaded_mainloop_free(mainloop_);
    }
}

bool PulsePipes::connect() {
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_ || pa_threaded_mainloop_start(mainloop_) < 0) {
        error_ = QStringLiteral("cannot start the PulseAudio client loop");
        return false;
    }
    pa_threaded_mainloop_lock(mainloop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "orbo-loopback");
    // The callback only signals, so the wait loop below rechecks the state at every change.
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { signalMainloop(static_cast<pa_threaded_mainloop*>(loop)); },
        mainloop_);
    bool ready = false;
    // NOAUTOSPAWN makes a missing server fail here instead of being started, so serve can wait and
    // retry.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // A failed or terminated context ends the wait; the context's errno then gives the
            // reason.
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            pa_threaded_mainloop_wait(mainloop_);
        }
    }
    if (!ready)
        error_ = QStringLiteral("no audio server is running (PulseAudio, or PipeWire with its PulseAudio "
                                "service): %1")
                     .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
    pa_threaded_mainloop_unlock(mainloop_);
    return ready;
}

bool PulsePipes::connected() const {
    // Before connect, both pointers are null and the lock is never touched.
    if (!context_) return false;
    pa_threaded_mainloop_lock(mainloop_);
    const bool up = pa_context_get_state(context_) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(mainloop_);
    return up;
}

bool PulsePipes::deviceExists(bool& exists) {
    Waiter waiter{mainloop_};
    pa_threaded_mainloop_lock(mainloop_);
    auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* w = static_cast<Waiter*>(data);
        // The callback runs for a match and again at the end of the list; only a match with info
        // sets ok, and each call signals.
        if (eol == 0 && info) w->ok = true;
        signalMainloop(w->mainloop);
    };
    waitFor(mainloop_, pa_context_get_sink_info_by_name(context_, sinkName, onSink, &waiter));
    const bool sinkFound = waiter.ok;
    // The same Waiter serves the source query, so ok is reset between the two.
    waiter.ok = false;
    auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* w = static_cast<Waiter*>(data);
        if (eol == 0 && info) w->ok = true;
        signalMainloop(w->mainloop);
    };
    waitFor(mainloop_, pa_context_get_source_info_by_name(context_, sourceName, onSource, &waiter));
    // Checked after both queries, since a lost server also ends them with no info, which alone
    // would look like no device.
    const bool up = pa_context_get_state(context_) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(mainloop_);
    // Either half being present counts as existing, so a lone sink or source still shows up.
    exists = sinkFound || waiter.ok;
    if (!up) error_ = QStringLiteral("the audio server went away");
    return up;
}

bool PulsePipes::removeStaleModules(const QStringList& fifoPaths, int& removed) {
    removed = 0;
    struct Listing {
        pa_threaded_mainloop* mainloop;
        QByteArrayList ownArguments; // " file='<path>'" for each of our FIFOs, as publish() writes it
        std::vector<uint32_t> stale;
    } listing{mainloop_, {}, {}};
    for (const QString& path : fifoPaths)
        listing.ownArguments << QStringLiteral(" file='%1'").arg(path).toUtf8();

    pa_threaded_mainloop_lock(mainloop_);
    auto onModule = [](pa_context*, const pa_module_info* info, int eol, void* data) {
        auto* l = static_cast<Listing*>(data);
        if (eol != 0 || !info) {
            signalMainloop(l->mainloop);
            return;
        }
        const QByteArray name = info->name ? info->name : "";
        if (name != "module-pipe-sink" && name != "module-pipe-source") return;
        // The leading space lets the own argument, which starts with a space, match a file= that
        // opens the argument string, while a key such as "xfile=" does not match.
        const QByteArray arguments = " " + QByteArray(info->argument ? info->argument : "");
        for (const QByteArray& own : l->ownArguments)
            if (arguments.contains(own)) {
                l->stale.push_back(info->index);
                // One match is enough, so each module is recorded once.
                return;
            }
    };
    waitFor(mainloop_, pa_context_get_module_info_list(context_, onModule, &listing));
    const bool up = pa_context_get_state(context_) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(mainloop_);
    if (!up) {
        error_ = QStringLiteral("the audio server went away");
        return false;
    }
    // Unloading waits until the listing is done and the lock released; unloadModule takes the lock
    // itself.
    for (uint32_t index : listing.stale) {
        // Copied because unloadModule resets its argument to UINT32_MAX.
        uint32_t unloading = index;
        unloadModule(unloading);
        qCInfo(lcLoopback) << "removed module" << index << "left behind by a host that was killed";
        ++removed;
    }
    return true;
}

bool PulsePipes::loadModule(const char* name, const QByteArray& arguments, uint32_t& index) {
    Waiter waiter{mainloop_};
    pa_threaded_mainloop_lock(mainloop_);
    auto onLoaded = [](pa_context*, uint32_t loaded, void* data) {
        auto* w = static_cast<Waiter*>(data);
        w->index = loaded;
        signalMainloop(w->mainloop);
    };
    waitFor(mainloop_, pa_context_load_module(context_, name, arguments.constData(), onLoaded, &waiter));
    // Read under the lock, before any other request can change it.
    const int errorNumber = pa_context_errno(context_);
    pa_threaded_mainloop_unlock(mainloop_);
    // Success is judged only by the index the callback reported.
    if (waiter.index == PA_INVALID_INDEX) {
        error_ = QStringLiteral("the audio server did not load %1 (%2)")
                     .arg(QLatin1String(name), QString::fromUtf8(pa_strerror(errorNumber)));
        return false;
    }
    index = waiter.index;
    qCDebug(lcLoopback) << "loaded" << name << "as module" << index << "with" << arguments;
    return true;
}

void PulsePipes::unloadModule(uint32_t& index) {
    if (index == UINT32_MAX || !context_) return;
    Waiter waiter{mainloop_};
    pa_threaded_mainloop_lock(mainloop_);
    // If the server is gone no request is sent, but the index is still cleared, so a second call
    // does nothing.
    if (pa_context_get_state(context_) == PA_CONTEXT_READY) {
        auto onDone = [](pa_context*, int success, void* data) {
            auto* w = static_cast<Waiter*>(data);
            w->ok = success;
            signalMainloop(w->mainloop);
        };
        waitFor(mainloop_, pa_context_unload_module(context_, index, onDone, &waiter));
    }
    pa_threaded_mainloop_unlock(mainloop_);
    index = UINT32_MAX;
}

bool PulsePipes::publish(const QString& description, const QString& sinkFifo, const QString& sourceFifo,
                         uint32_t rate) {
    // The description is checked too, since it also goes inside quotes in the arguments.
    if (!safeForModuleArguments(sinkFifo) || !safeForModuleArguments(sourceFifo) ||
        !safeForModuleArguments(description)) {
        error_ = QStringLiteral("the pipe folder %1 has quotes or backslashes in its path").arg(sinkFifo);
        return false;
    }
    const QString format =
        QStringLiteral("format=float32le rate=%1 channels=2 channel_map=front-left,front-right").arg(rate);
    const QString sinkArguments =
        QStringLiteral("sink_name=%1 file='%2' %3 sink_properties='device.description=\"%4\"'")
            .arg(QLatin1String(sinkName), sinkFifo, format, description);
    const QString sourceArguments =
        QStringLiteral("source_name=%1 file='%2' %3 source_properties='device.description=\"%4\"'")
            .arg(QLatin1String(sourceName), sourceFifo, format, description);
    // The source first: it then comes before the sink's monitor ("Monitor of Orbo Stereo")
    // in the server's source list, so a program that picks the first input whose name
    // contains "Orbo Stereo" gets the loopback source itself.
    if (!loadModule("module-pipe-source", sourceArguments.toUtf8(), sourceModule_)) return false;
    if (!loadModule("module-pipe-sink", sinkArguments.toUtf8(), sinkModule_)) {
        // A failed sink unloads the source again, so no half-published device is left.
        unloadModule(sourceModule_);
        return false;
    }
    return true;
}

void PulsePipes::unpublish() {
    // Each call resets its index, so calling unpublish twice, as the destructor may, unloads
    // nothing the second time.
    unloadModule(sinkModule_);
    unloadModule(sourceModule_);
}

} // namespace orbo::loopback
