/*
 * Keeps the server's routing in memory on top of a SimulatedPlatform. Each operation first asks
 * failure() for a status, and only then reads or changes the default output, the stream list or
 * the meter. Outputs are the platform's devices that have at least one output stream. Changing the
 * default also sets the platform's default-output monitor. The meter counts as running only while
 * the platform's server-loss count equals the one read at startMeter.
 */
#include "audio/sim/SimulatedRouting.h"

#include <algorithm>

namespace orbo {

namespace {
constexpr OSStatus noSuchObject = -1;
} // namespace

// A status set with failAt wins over a lost server, so a test gets its own status even while the
// server is down; otherwise a lost server fails every operation with -1.
std::optional<OSStatus> SimulatedRouting::failure(RoutingStep step) const {
    const auto it = failures_.find(step);
    if (it != failures_.end()) return it->second;
    if (!platform_.serverAvailable()) return noSuchObject;
    return std::nullopt;
}

bool SimulatedRouting::isOutput(AudioObjectId id) const {
    const auto& devices = platform_.devices();
    return std::any_of(devices.begin(), devices.end(),
                       [id](const SimDevice& d) { return d.id == id && !d.outputStreams.empty(); });
}

void SimulatedRouting::setInitialDefault(AudioObjectId output) {
    default_ = output;
    AudioObjectId monitor = 0;
    // When several devices monitor the output, the last one in platform order wins; output 0
    // leaves the monitor at 0.
    for (const SimDevice& d : platform_.devices())
        if (output != 0 && d.monitorOf == output) monitor = d.id;
    platform_.setDefaultMonitor(monitor);
}

void SimulatedRouting::removeStream(std::uint32_t id) {
    std::erase_if(streams_, [id](const PlayingStream& s) { return s.id == id; });
}

AudioObjectId SimulatedRouting::outputOf(std::uint32_t stream) const {
    for (const PlayingStream& s : streams_)
        if (s.id == stream) return s.output;
    return 0;
}

OSStatus SimulatedRouting::defaultOutput(AudioObjectId& id) {
    id = 0;
    if (const auto f = failure(RoutingStep::DefaultOutput)) return *f;
    id = default_;
    return noErr;
}

OSStatus SimulatedRouting::setDefaultOutput(AudioObjectId id) {
    if (const auto f = failure(RoutingStep::SetDefaultOutput)) return *f;
    if (!isOutput(id)) return noSuchObject;
    setInitialDefault(id);
    return noErr;
}

OSStatus SimulatedRouting::playingStreams(std::vector<PlayingStream>& streams) {
    streams.clear();
    if (const auto f = failure(RoutingStep::PlayingStreams)) return *f;
    streams = streams_;
    return noErr;
}

OSStatus SimulatedRouting::moveStream(std::uint32_t stream, AudioObjectId output) {
    if (const auto f = failure(RoutingStep::MoveStream)) return *f;
    const auto it = std::find_if(streams_.begin(), streams_.end(),
                                 [stream](const PlayingStream& s) { return s.id == stream; });
    if (it == streams_.end() || !isOutput(output)) return noSuchObject;
    it->output = output;
    return noErr;
}

OSStatus SimulatedRouting::startMeter(AudioObjectId input) {
    // Cleared before the failure check, so a failed start leaves no meter to report.
    metered_ = 0;
    if (const auto f = failure(RoutingStep::StartMeter)) return *f;
    metered_ = input;
    meterServerLosses_ = platform_.serverLosses();
    return noErr;
}

float SimulatedRouting::meterPeak() {
    const auto it = peaks_.find(metered_);
    return meterRunning() && it != peaks_.end() ? it->second : 0.0f;
}

bool SimulatedRouting::meterRunning() {
    // Once the platform's loss count moves past the one saved at start, the meter stays ended and
    // meterPeak gives 0 until startMeter runs again.
    return metered_ != 0 && platform_.serverLosses() == meterServerLosses_;
}

} // namespace orbo
