/*
 * Builds the model from stored settings. It reads the input name, output name and channel pair,
 * publishes the pair offset to the capture state, registers as the platform's observer, lists
 * devices and chooses a startup input, or waits for the server. A repeating tick drives the idle
 * take-over, clip learning and the picture levels. The picture paths read the mono ring through
 * displayMix, behind the write index by the display delay, and run the samples through the mixer.
 * Setters persist their value and emit their signal even when nothing changed.
 */
#include "audio/DisplayModel.h"

#include "audio/AudioLog.h"
#include "audio/CaptureTexts.h"
#include "audio/spectrum/SpectrumMath.h"

#include <algorithm>
#include <cmath>

namespace orbo {

namespace {
QString clipFile(const DisplayModel::Options& options) {
    return options.clipFilePath.isEmpty() ? ClipLibrary::defaultFilePath() : options.clipFilePath;
}
RandomSource& randomSource(const DisplayModel::Options& options) {
    return options.random ? *options.random : RandomSource::system();
}
} // namespace

DisplayModel::DisplayModel(AudioPlatform& platform, SettingsStore& settings, Clock& clock, Options options,
                           QObject* parent)
    : QObject(parent), platform_(platform), settings_(settings), clock_(clock),
      cs_(std::make_unique<CaptureState>()), idle_(clipFile(options), clock.now(), randomSource(options)) {
    // The count starts from whatever the library holds after construction.
    learnedClips_ = idle_.library().count();

    deviceName_ = settings_.string(keys::inputDeviceName);
    outputName_ = settings_.string(keys::outputDeviceName);
    channelPair_ = settings_.integer(keys::inputChannelPair);
    // Two channels per pair, so pair 3 gives an offset of 6.
    cs_->pairOffset.store(2 * std::clamp<std::int64_t>(channelPair_, 0, CaptureState::maxChannels),
                          std::memory_order_release);

    platform_.setObserver(this);
    refreshDevices();
    if (platform_.serverAvailable()) {
        chooseStartupInput();
    } else {
        // Choose once the server can be reached, exactly as at launch.
        startupPending_ = true;
        qCInfo(lcAudio) << "audio server not reachable; waiting for it";
    }
    if (devices_.empty()) setStatus(CaptureTexts::noInput());

    // The timer is created last, so no tick sees a half-built model.
    timer_ = clock_.every(tickInterval, [this] { tick(); });
}

DisplayModel::~DisplayModel() {
    // The timer goes first, so no tick runs during stop. The observer is cleared only if it is
    // still this model.
    timer_.reset();
    stop();
    if (platform_.observer() == this) platform_.setObserver(nullptr);
}

// Devices and choices --------------------------------------------------------------------

std::optional<InputDevice> DisplayModel::selectedDevice() const {
    // Matches by name only; the first device with that name wins.
    for (const InputDevice& device : devices_)
        if (device.name == deviceName_) return device;
    return std::nullopt;
}

std::optional<InputDevice> DisplayModel::preferredOrboDevice(const std::vector<InputDevice>& devices) {
    // The outer loop runs over preferredNames, so the order of the names decides between several
    // matching devices, not the order of the devices.
    for (const QString& preferred : preferredNames)
        for (const InputDevice& device : devices)
            if (containsFolded(device.name, preferred)) return device;
    return std::nullopt;
}

void DisplayModel::refreshDevices() {
    setDevices(AudioDevices::inputDevices(platform_));
    allOutputs_ = AudioDevices::outputDevices(platform_);
    offerOutputs();
}

AudioObjectId DisplayModel::listenedOutput() const {
    AudioObjectId listened = 0;
    // Stays 0 when no input is selected, or when monitoredOutput leaves it unset; the call's
    // result is not checked.
    if (const auto input = selectedDevice()) platform_.monitoredOutput(input->id, listened);
    return listened;
}

void DisplayModel::offerOutputs() {
    // The loopback devices and the device being listened to are never offered: neither by
    // name, nor the output whose monitor is the input (that would play the speakers back into
    // themselves, for ever).
    const AudioObjectId listened = listenedOutput();
    std::vector<OutputDevice> kept;
    // When listened is 0, only the two name filters apply.
    for (const OutputDevice& device : allOutputs_)
        if (!containsFolded(device.name, QStringLiteral("Orbo")) && device.name != deviceName_ &&
            (listened == 0 || device.id != listened))
            kept.push_back(device);
    setOutputDevices(std::move(kept));
}

// Why the chosen output is not offered: it is there but is the device being listened to, or
// it is missing (or a loopback device).
QString DisplayModel::unavailableOutputText() const {
    const AudioObjectId listened = listenedOutput();
    // wouldEcho is used only when the output is listed and is the input itself or its monitor. In
    // every other case, including a loopback device filtered out by name, the output is reported
    // as not available.
    for (const OutputDevice& device : allOutputs_)
        if (device.name == outputName_ &&
            (device.name == deviceName_ || (listened != 0 && device.id == listened)))
            return CaptureTexts::wouldEcho(outputName_);
    return CaptureTexts::notAvailable(outputName_);
}

// The server's device list changed while capture runs or waits for its input: the lists
// follow, and play-through that waits for its output starts as soon as the output is back
// (speakers plugged in, a sink that returns after the sources when the server restarts).
void DisplayModel::followDeviceChanges() {
    refreshDevices();
    // Acts only while capture runs, an output is chosen and no output unit is open.
    if (!running_ || outputName_.isEmpty() || cs_->outUnit) return;
    const bool listed = std::any_of(outputDevices_.begin(), outputDevices_.end(),
                                    [&](const OutputDevice& d) { return d.name == outputName_; });
    // A listed output starts only after an earlier pass marked it awaited. A listed output that
    // was never awaited is left alone.
    if (listed && outputAwaited_) {
        qCInfo(lcAudio).noquote() << outputName_ << "is back; starting play-through again";
        startOutput();
    } else if (!listed) {
        outputAwaited_ = true;
        setOutputStatus(unavailableOutputText());
    }
}

void DisplayModel::chooseStartupInput() {
    auto present = [this](const QString& name) {
        return std::any_of(devices_.begin(), devices_.end(), [&](const auto& d) { return d.name == name; });
    };
    // The order of preference is the stored name, a preferred loopback device, the default
    // output's monitor, the default input, the first device, then none. The stored name is already
    // persisted, so it restarts directly; the others go through setDeviceName, which persists and
    // restarts.
    if (!deviceName_.isEmpty() && present(deviceName_)) {
        startupChoice_ = InputChoice::Stored;
        restart();
    } else if (const auto preferred = preferredOrboDevice(devices_)) {
        startupChoice_ = InputChoice::Preferred;
        setDeviceName(preferred->name);
    } else if (const auto monitor = AudioDevices::defaultOutputMonitorName(platform_);
               monitor && present(*monitor)) {
        startupChoice_ = InputChoice::Monitor;
        setDeviceName(*monitor);
    } else if (const auto fallback = AudioDevices::defaultInputName(platform_);
               fallback && present(*fallback)) {
        startupChoice_ = InputChoice::Default;
        setDeviceName(*fallback);
    } else if (!devices_.empty()) {
        startupChoice_ = InputChoice::First;
        setDeviceName(devices_.front().name);
    } else {
        startupChoice_ = InputChoice::None;
    }
}

void DisplayModel::setDeviceName(const QString& name) {
    setDeviceNameValue(name);
    settings_.setValue(keys::inputDeviceName, name);
    offerOutputs(); // the new input must not be offered for play-through either
    restart();
}

void DisplayModel::setOutputName(const QString& name) {
    outputName_ = name;
    emit outputNameChanged();
    settings_.setValue(keys::outputDeviceName, name);
    startOutput();
}

void DisplayModel::setChannelPair(std::int64_t pair) {
    channelPair_ = pair;
    emit channelPairChanged();
    settings_.setValue(keys::inputChannelPair, qint64(pair));
    // Beyond 64 channels every offset reads the last channel, so the clamp changes nothing
    // but keeps 2 × pair from overflowing; a negative pair reads as the first.
    cs_->pairOffset.store(2 * std::clamp<std::int64_t>(pair, 0, CaptureState::maxChannels),
                          std::memory_order_release);
}

void DisplayModel::applicationBecameActive() {
    refreshDevices();
}

void DisplayModel::setLearnedClips(std::int64_t count) {
    learnedClips_ = count;
    emit learnedClipsChanged();
}

// Observable assignments: every one notifies, also of an unchanged value.
void DisplayModel::setDevices(std::vector<InputDevice> devices) {
    devices_ = std::move(devices);
    emit devicesChanged();
}
void DisplayModel::setOutputDevices(std::vector<OutputDevice> devices) {
    outputDevices_ = std::move(devices);
    emit outputDevicesChanged();
}
void DisplayModel::setStatus(const QString& text) {
    status_ = text;
    emit statusChanged();
}
void DisplayModel::setOutputStatus(const QString& text) {
    outputStatus_ = text;
    emit outputStatusChanged();
}
void DisplayModel::setDeviceNameValue(const QString& name) {
    deviceName_ = name;
    emit deviceNameChanged();
}
void DisplayModel::setLevels(float fast, float level) {
    fastLevel_ = fast;
    emit fastLevelChanged();
    level_ = level;
    emit levelChanged();
}

bool DisplayModel::inputAudible() const {
    // A mean square of 1e-6 is -60 dB.
    return running_ && cs_->meanSquare.load(std::memory_order_acquire) > 1e-6f;
}

// Tick, levels, display mix ---------------------------------------------------------------

void DisplayModel::tick() {
    // The save problem is checked before the pause test, so it still updates while paused.
    if (const unsigned serial = idle_.library().saveProblemSerial(); serial != clipSaveSerial_) {
        clipSaveSerial_ = serial;
        clipSaveProblem_ = idle_.library().saveProblem();
        emit clipSaveProblemChanged();
    }
    if (paused_) return;
    const double now = clock_.now();
    idleSteps(now);
    const double v = pictureLevel(now);
    const float fast = float(v);
    // The slow level jumps up with the fast one but falls at most 0.04 per tick, about 1.2 per
    // second at 30 ticks.
    setLevels(fast, std::max(fast, level_ - 0.04f));
}

double DisplayModel::pictureLevel(double now) const {
    if (idle_.patternActive()) return std::clamp(IdleTakeOver::syntheticLevel(now), 0.0, 1.0);
    double ms = cs_->meanSquare.load(std::memory_order_acquire);
    const std::int64_t d = delaySamples();
    const std::int64_t written = cs_->writeIndex.load(std::memory_order_acquire);
    // With a delay, the mean square is taken over the 1024 samples ending d behind the write
    // index, so the level follows the delayed picture. At least 1024 samples must lie behind that
    // point.
    if (d > 0 && written - d >= 1024) {
        const std::int64_t end = written - d;
        double sum = 0;
        for (std::int64_t i = end - 1024; i < end; ++i) {
            const double s = cs_->mono(i);
            sum += s * s;
        }
        ms = sum * (1.0 / 1024.0);
    }
    const float gain = mixer_.lastTotalGain();
    const float gain2 = gain * gain;
    const double p = double(gain2) * ms;
    // Gain is squared because ms is power. It is the gain of the last mixed block. The dB value
    // maps linearly: -45 dB gives 0 and -8 dB gives 1, and the 1e-7 floor (-70 dB) clamps to 0.
    return std::clamp((10.0 * std::log10(std::max(1e-7, p)) + 45.0) / 37.0, 0.0, 1.0);
}

std::int64_t DisplayModel::delaySamples() const {
    // The picture is delayed only while play-through is enabled.
    if (!cs_->outEnabled.load(std::memory_order_acquire)) return 0;
    return DisplayMixer::delaySamples(settings_, sampleRate_);
}

std::optional<std::vector<float>> DisplayModel::displayMix(int count) {
    // More than the ring minus the largest delay cannot be served without reading samples
    // the input callback is overwriting.
    if (!running_ || count <= 0 || count > CaptureState::ringSize - maxDelaySamples) return std::nullopt;
    const std::int64_t end = cs_->writeIndex.load(std::memory_order_acquire) - delaySamples();
    // Fewer samples captured than requested, after the delay, gives none.
    if (end < count) return std::nullopt;
    std::vector<float> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = cs_->mono(end - count + i);
    mixer_.apply(out, settings_, clock_.now());
    return out;
}

std::optional<std::vector<double>> DisplayModel::spectrum() {
    if (idle_.patternActive()) return idle_.spectrum(clock_.now());
    const auto mix = displayMix(4096);
    if (!mix) return std::nullopt;
    std::vector<double> bands = SpectrumMath::compute(*mix, sampleRate_);
    // Empty bands from SpectrumMath are reported as none.
    if (bands.empty()) return std::nullopt;
    return bands;
}

std::optional<std::vector<float>> DisplayModel::displaySamples() {
    if (idle_.patternActive()) return idle_.samples(clock_.now(), sampleRate_);
    return displayMix(4096);
}

// Idle take-over and learning -----------------------------------------------------------

void DisplayModel::idleSteps(double now) {
    // Both settings count as on while absent.
    auto on = [this](const char* key) { return !settings_.contains(key) || settings_.boolean(key); };
    // Patterns may take over only while the setting is on and the screen saver is active; whether
    // input is audible decides when they do.
    idle_.step(now, inputAudible(), on(keys::idlePatterns) && screenSaverActive_);

    // Learning needs the setting, running capture and the take-over's own schedule.
    if (!on(keys::learnMusic) || !running_ || !idle_.learningDue(now)) return;
    if (const auto mix = displayMix(4096)) {
        const std::vector<double> bands = SpectrumMath::compute(*mix, sampleRate_);
        // The count and its signal change only when the library accepts the clip.
        if (!bands.empty() && idle_.library().offer(bands, now)) setLearnedClips(idle_.library().count());
    }
}

} // namespace orbo
