/*
 * Keeps devices, units and scripted failures in memory and answers the platform and unit calls
 * from them. Each call first consults failure() for its step, so a test can make any step return a
 * chosen status, for every device or for one. Tests drive audio through pumpInput and pullOutput,
 * which run the callback of the first started unit of the right kind, and unit operations are
 * appended to the log as the unit's serial and the operation's name. Server loss, device changes,
 * unit failures and permission answers reach the observer only when a test triggers them.
 */
#include "audio/sim/SimulatedPlatform.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace orbo {

SimulatedPlatform::SimulatedPlatform() = default;
SimulatedPlatform::~SimulatedPlatform() = default;

void SimulatedPlatform::addDevice(SimDevice device) {
    devices_.push_back(std::move(device));
}

void SimulatedPlatform::removeDevice(AudioObjectId id) {
    std::erase_if(devices_, [id](const SimDevice& d) { return d.id == id; });
}

// Entries are never removed: once scripted, every later call at that step fails. An onlyDevice of
// 0 matches every device.
void SimulatedPlatform::failAt(SimStep step, OSStatus status, AudioObjectId onlyDevice) {
    failures_.emplace(step, std::make_pair(status, onlyDevice));
}

// Entries with equal steps keep their insertion order, so the first matching one sets the status.
std::optional<OSStatus> SimulatedPlatform::failure(SimStep step, AudioObjectId device) const {
    const auto [first, last] = failures_.equal_range(step);
    for (auto it = first; it != last; ++it)
        if (it->second.second == 0 || it->second.second == device) return it->second.first;
    return std::nullopt;
}

const SimDevice* SimulatedPlatform::find(AudioObjectId id) const {
    const auto it =
        std::find_if(devices_.begin(), devices_.end(), [id](const SimDevice& d) { return d.id == id; });
    return it == devices_.end() ? nullptr : &*it;
}

// Entries read like "3:start" for the unit with serial 3.
void SimulatedPlatform::record(const SimUnit& unit, const char* operation) {
    log_.push_back(QString::number(unit.serial()) + u':' + QLatin1String(operation));
}

// Returns false when no request is pending. The request is cleared before its completion runs, so
// a completion that asks again leaves a new pending request. The completion runs on its own thread
// and has finished when this returns.
bool SimulatedPlatform::answerPermission(bool granted) {
    if (!pendingRequest_) return false;
    authorization_ = granted ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
    auto completion = std::move(pendingRequest_);
    pendingRequest_ = nullptr;
    std::thread([completion = std::move(completion), granted] { completion(granted); }).join();
    return true;
}

// Units are marked stopped directly, without stop(), so the log shows no stop entry for them.
void SimulatedPlatform::loseServer(OSStatus status) {
    serverAvailable_ = false;
    ++serverLosses_;
    for (const auto& unit : units_)
        unit->started = false;
    if (observer()) observer()->audioServerLost(status);
}

void SimulatedPlatform::restoreServer() {
    serverAvailable_ = true;
    if (observer()) observer()->audioServerBack();
}

void SimulatedPlatform::announceDeviceChange() {
    if (observer()) observer()->audioDevicesChanged();
}

void SimulatedPlatform::failUnit(AudioUnit* unit, OSStatus status) {
    // Only simulated units are marked stopped; the observer is told either way.
    if (auto* sim = dynamic_cast<SimUnit*>(unit)) sim->started = false;
    if (observer()) observer()->audioUnitFailed(unit, status);
}

// Returns the first started unit with an input callback, in creation order.
SimUnit* SimulatedPlatform::inputUnit() const {
    for (const auto& unit : units_)
        if (unit->started && unit->inputCallback) return unit.get();
    return nullptr;
}

SimUnit* SimulatedPlatform::outputUnit() const {
    for (const auto& unit : units_)
        if (unit->started && unit->renderCallback) return unit.get();
    return nullptr;
}

OSStatus SimulatedPlatform::pumpInput(std::span<const float* const> channels, std::uint32_t frames) {
    SimUnit* unit = inputUnit();
    if (!unit) return -1;
    // The channel pointers are visible to render only while the callback runs.
    unit->block_ = channels;
    RenderActionFlags flags = 0;
    const AudioTimeStamp stamp{};
    const OSStatus status = unit->inputCallback(unit->context, &flags, &stamp, 1, frames, nullptr);
    unit->block_ = {};
    return status;
}

OSStatus SimulatedPlatform::pullOutput(std::uint32_t frames, float* left, float* right) {
    AudioBufferList list;
    list.numberBuffers = 2;
    // Two one-channel buffers, each sized for exactly frames floats.
    list.buffers[0] = {1, 4 * frames, left};
    list.buffers[1] = {1, 4 * frames, right};
    return pullOutputRaw(frames, &list);
}

OSStatus SimulatedPlatform::pullOutputRaw(std::uint32_t frames, AudioBufferList* list) {
    SimUnit* unit = outputUnit();
    if (!unit) return -1;
    RenderActionFlags flags = 0;
    const AudioTimeStamp stamp{};
    return unit->renderCallback(unit->context, &flags, &stamp, 0, frames, list);
}

// Hardware objects ---------------------------------------------------------------------

OSStatus SimulatedPlatform::deviceList(std::vector<AudioObjectId>& ids) {
    // A scripted failure wins over the server's state.
    if (const auto f = failure(SimStep::DeviceList)) return *f;
    if (!serverAvailable_) return -1;
    ids.clear();
    for (const SimDevice& d : devices_)
        ids.push_back(d.id);
    return noErr;
}

OSStatus SimulatedPlatform::defaultInputDevice(AudioObjectId& id) {
    if (const auto f = failure(SimStep::DefaultInput)) return *f;
    // Answers even while the server is lost.
    id = defaultInput_;
    return noErr;
}

OSStatus SimulatedPlatform::defaultOutputMonitor(AudioObjectId& id) {
    if (const auto f = failure(SimStep::DefaultMonitor)) return *f;
    id = defaultMonitor_;
    return noErr;
}

OSStatus SimulatedPlatform::monitoredOutput(AudioObjectId input, AudioObjectId& output) {
    const SimDevice* d = find(input);
    // An unknown input gives output 0 together with -1.
    output = d ? d->monitorOf : 0;
    return d ? noErr : -1;
}

OSStatus SimulatedPlatform::streamConfiguration(AudioObjectId id, Scope scope,
                                                std::vector<std::uint32_t>& channels) {
    if (const auto f = failure(SimStep::StreamConfiguration, id)) return *f;
    const SimDevice* d = find(id);
    if (!d) return -1;
    // Any other scope gives an empty list.
    channels = scope == Scope::Input    ? d->inputStreams
               : scope == Scope::Output ? d->outputStreams
                                        : std::vector<std::uint32_t>{};
    return noErr;
}

OSStatus SimulatedPlatform::deviceName(AudioObjectId id, QString& name) {
    if (const auto f = failure(SimStep::Name, id)) return *f;
    const SimDevice* d = find(id);
    if (!d) return -1;
    // An unreadable name comes back as an empty string with success.
    name = d->nameReadable ? d->name : QString();
    return noErr;
}

OSStatus SimulatedPlatform::transportType(AudioObjectId id, std::uint32_t& transport) {
    if (const auto f = failure(SimStep::TransportType, id)) return *f;
    const SimDevice* d = find(id);
    if (!d) return -1;
    transport = d->transport;
    return noErr;
}

OSStatus SimulatedPlatform::nominalSampleRate(AudioObjectId id, double& rate) {
    if (const auto f = failure(SimStep::NominalRate, id)) return *f;
    const SimDevice* d = find(id);
    if (!d) return -1;
    rate = d->rate;
    return noErr;
}

// Units --------------------------------------------------------------------------------

bool SimulatedPlatform::findHalComponent() {
    // Any scripted FindComponent failure makes this false; its status is not used.
    return !failure(SimStep::FindComponent);
}

OSStatus SimulatedPlatform::newInstance(AudioUnit*& unit) {
    unit = nullptr;
    if (const auto f = failure(SimStep::NewInstance)) return *f;
    // Succeeds with a null unit, so callers' null checks can be tested; no serial is used up.
    if (failure(SimStep::NullInstance)) return noErr;
    units_.push_back(std::make_unique<SimUnit>(*this, nextSerial_++));
    unit = units_.back().get();
    record(*units_.back(), "new");
    return noErr;
}

void SimulatedPlatform::dispose(AudioUnit* unit) {
    const auto it =
        std::find_if(units_.begin(), units_.end(), [unit](const auto& u) { return u.get() == unit; });
    // A unit not made here is ignored.
    if (it == units_.end()) return;
    record(**it, "dispose");
    units_.erase(it);
}

QString SimulatedPlatform::statusText(OSStatus status) const {
    const auto it = statusTexts_.find(status);
    return it == statusTexts_.end() ? QString() : it->second;
}

// Replaces any earlier pending request; the completion waits for answerPermission.
void SimulatedPlatform::requestAccess(std::function<void(bool granted)> completion) {
    pendingRequest_ = std::move(completion);
}

OSStatus SimUnit::enableIO(Scope scope, std::uint32_t, bool enable) {
    // Any scope other than input is scripted under DisableOutput.
    const SimStep step = scope == Scope::Input ? SimStep::EnableInput : SimStep::DisableOutput;
    if (const auto f = platform_.failure(step)) return *f;
    (scope == Scope::Input ? inputEnabled : outputEnabled) = enable;
    return noErr;
}

OSStatus SimUnit::setCurrentDevice(AudioObjectId id) {
    if (const auto f = platform_.failure(SimStep::SetDevice, id)) return *f;
    // The device must exist when it is set.
    if (!platform_.find(id)) return -1;
    device = id;
    platform_.record(*this, "device");
    return noErr;
}

OSStatus SimUnit::setStreamFormat(Scope, std::uint32_t, const AudioStreamFormat& f) {
    // The failure is matched against the device already set, so setCurrentDevice has to come first
    // to target one device.
    if (const auto fail = platform_.failure(SimStep::StreamFormat, device)) return *fail;
    format = f;
    return noErr;
}

OSStatus SimUnit::setInputCallback(AudioCallback callback, void* ctx) {
    if (const auto f = platform_.failure(SimStep::InputCallback)) return *f;
    inputCallback = callback;
    context = ctx;
    return noErr;
}

OSStatus SimUnit::setRenderCallback(AudioCallback callback, void* ctx) {
    if (const auto f = platform_.failure(SimStep::RenderCallback)) return *f;
    renderCallback = callback;
    context = ctx;
    return noErr;
}

OSStatus SimUnit::initialize() {
    if (const auto f = platform_.failure(SimStep::Initialize)) return *f;
    initialized = true;
    platform_.record(*this, "initialize");
    return noErr;
}

OSStatus SimUnit::start() {
    if (const auto f = platform_.failure(SimStep::Start, device)) return *f;
    // Fails while the server is lost, after any scripted failure has been checked.
    if (!platform_.serverAvailable()) return -1;
    started = true;
    platform_.record(*this, "start");
    return noErr;
}

OSStatus SimUnit::stop() {
    // Stop and uninitialize never fail and are always logged.
    started = false;
    platform_.record(*this, "stop");
    return noErr;
}

OSStatus SimUnit::uninitialize() {
    initialized = false;
    platform_.record(*this, "uninitialize");
    return noErr;
}

OSStatus SimUnit::render(RenderActionFlags*, const AudioTimeStamp*, std::uint32_t, std::uint32_t frames,
                         AudioBufferList* data) {
    if (const auto f = platform_.failure(SimStep::Render)) return *f;
    // Returns -50 for a missing list or for a buffer shorter than frames floats.
    if (!data) return -50;
    for (std::uint32_t c = 0; c < data->numberBuffers; ++c) {
        auto* out = static_cast<float*>(data->buffers[c].data);
        if (!out || data->buffers[c].dataByteSize < 4 * frames) return -50;
        // Channels missing from the pumped block, or with null pointers, come out as silence;
        // outside pumpInput every buffer is zeros.
        if (c < block_.size() && block_[c])
            std::memcpy(out, block_[c], 4 * std::size_t(frames));
        else
            std::fill(out, out + frames, 0.0f);
    }
    return noErr;
}

} // namespace orbo
