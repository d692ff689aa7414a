#include "audio/DisplayModel.h"

#include "audio/AudioLog.h"
#include "audio/spectrum/SpectrumMath.h"

#include <algorithm>
#include <cmath>

namespace orbo {

DisplayModel::DisplayModel(AudioPlatform& platform, SettingsStore& settings, Clock& clock, Options options,
                           QObject* parent)
    : QObject(parent), platform_(platform), settings_(settings), clock_(clock) {
    cs_ = std::make_unique<CaptureState>();

    RandomSource& random = options.random ? *options.random : RandomSource::system();
    const double now = clock_.now();
    patterns_ = std::make_unique<PatternGenerator>(random);
    library_ = std::make_unique<ClipLibrary>(
        options.clipFilePath.isEmpty() ? ClipLibrary::defaultFilePath() : options.clipFilePath, now, random);
    lastAudioTime_ = now;
    learnedClips_ = library_->count();

    deviceName_ = settings_.string(keys::inputDeviceName);
    outputName_ = settings_.string(keys::outputDeviceName);
    channelPair_ = settings_.integer(keys::inputChannelPair);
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
    if (devices_.empty()) setStatus(QStringLiteral("No audio input found."));

    timer_ = clock_.every(tickInterval, [this] { tick(); });
}

DisplayModel::~DisplayModel() {
    timer_.reset();
    stop();
    if (platform_.observer() == this) platform_.setObserver(nullptr);
}

// Devices and choices --------------------------------------------------------------------

std::optional<InputDevice> DisplayModel::selectedDevice() const {
    for (const InputDevice& device : devices_)
        if (device.name == deviceName_) return device;
    return std::nullopt;
}

std::optional<InputDevice> DisplayModel::preferredOrboDevice(const std::vector<InputDevice>& devices) {
    for (const QString& preferred : preferredNames)
        for (const InputDevice& device : devices)
            if (containsFolded(device.name, preferred)) return device;
    return std::nullopt;
}

void DisplayModel::refreshDevices() {
    setDevices(AudioDevices::inputDevices(platform_));
    std::vector<OutputDevice> kept;
    for (OutputDevice& device : AudioDevices::outputDevices(platform_))
        if (!containsFolded(device.name, QStringLiteral("Orbo")) && device.name != deviceName_)
            kept.push_back(std::move(device));
    setOutputDevices(std::move(kept));
}

void DisplayModel::chooseStartupInput() {
    auto present = [this](const QString& name) {
        return std::any_of(devices_.begin(), devices_.end(), [&](const auto& d) { return d.name == name; });
    };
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

// Tick, levels, display mix ---------------------------------------------------------------

void DisplayModel::tick() {
    if (paused_) return;
    const double now = clock_.now();
    idleSteps(now);
    const double v = pictureLevel(now);
    const float fast = float(v);
    setLevels(fast, std::max(fast, level_ - 0.04f));
}

double DisplayModel::pictureLevel(double now) const {
    double v;
    if (patternActive_) {
        v = 0.35 + 0.2 * std::sin(1.3 * now) + 0.1 * std::sin(0.37 * now);
    } else {
        double ms = cs_->meanSquare.load(std::memory_order_acquire);
        const std::int64_t d = delaySamples();
        const std::int64_t written = cs_->writeIndex.load(std::memory_order_acquire);
        if (d > 0 && written - d >= 1024) {
            const std::int64_t end = written - d;
            double sum = 0;
            for (std::int64_t i = end - 1024; i < end; ++i) {
                const double s = cs_->ring[i & CaptureState::ringMask];
                sum += s * s;
            }
            ms = sum * (1.0 / 1024.0);
        }
        const float gain = lastTotalGain_;
        const float gain2 = gain * gain;
        const double p = double(gain2) * ms;
        v = (10.0 * std::log10(std::max(1e-7, p)) + 45.0) / 37.0;
    }
    return std::clamp(v, 0.0, 1.0);
}

double DisplayModel::finiteSetting(const char* key, double absent, bool askFirst) const {
    if (askFirst && !settings_.contains(key)) return absent;
    const double value = settings_.real(key);
    // A stored "nan" or "inf" would poison the limiter state for good; read it as absent.
    return std::isfinite(value) ? value : absent;
}

std::int64_t DisplayModel::delaySamples() const {
    if (!cs_->outEnabled.load(std::memory_order_acquire)) return 0;
    const double ms = finiteSetting(keys::displayDelayMs, 0.0, false);
    const double d = std::trunc(ms / 1000.0 * sampleRate_);
    return std::int64_t(std::clamp(d, 0.0, double(maxDelaySamples)));
}

std::optional<std::vector<float>> DisplayModel::displayMix(int count) {
    // More than the ring minus the largest delay cannot be served without reading samples
    // the input callback is overwriting.
    if (!running_ || count <= 0 || count > CaptureState::ringSize - maxDelaySamples) return std::nullopt;
    const std::int64_t end = cs_->writeIndex.load(std::memory_order_acquire) - delaySamples();
    if (end < count) return std::nullopt;
    std::vector<float> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = cs_->ring[(end - count + i) & CaptureState::ringMask];

    const double gainDb = finiteSetting(keys::displayGainDb, -16.0, true);
    const double strength = std::clamp(finiteSetting(keys::displayLimiter, 0.0, false), 0.0, 1.0);
    const double targetDb = finiteSetting(keys::displayTargetDb, -20.0, true);

    const auto g = float(std::pow(10.0, gainDb / 20.0));
    const int m = std::min(count, 1024);
    double sum = 0;
    for (int i = count - m; i < count; ++i) {
        const double s = out[i] * g;
        sum += s * s;
    }
    const double measuredDb = 10.0 * std::log10(std::max(1e-12, sum / m));

    double totalDb;
    {
        std::lock_guard guard(lock_);
        const double t = clock_.now();
        const double dt = lastLimiterTime_ == 0 ? 0.0 : std::min(0.1, t - lastLimiterTime_);
        lastLimiterTime_ = t;
        double goal;
        double tau;
        if (strength > 0.001) {
            goal = measuredDb < -75.0 ? limiterGainDb_
                                      : std::clamp(strength * (targetDb - measuredDb), -30.0, 30.0);
            tau = limiterGainDb_ > goal ? 0.25 : 2.0;
        } else {
            goal = 0.0;
            tau = 0.3;
        }
        limiterGainDb_ += (goal - limiterGainDb_) * (1.0 - std::exp(-dt / tau));
        totalDb = gainDb + limiterGainDb_;
    }
    const auto a = float(std::pow(10.0, totalDb / 20.0));
    lastTotalGain_ = a;
    if (std::abs(a - 1.0f) > 1e-4f)
        for (float& s : out)
            s *= a;
    return out;
}

double DisplayModel::limiterGainDb() const {
    std::lock_guard guard(lock_);
    return limiterGainDb_;
}

std::optional<std::vector<double>> DisplayModel::spectrum() {
    if (patternActive_) {
        const double now = clock_.now();
        if (auto learned = library_->spectrum(now)) return learned;
        return patterns_->spectrum(now);
    }
    const auto mix = displayMix(4096);
    if (!mix) return std::nullopt;
    std::vector<double> bands = SpectrumMath::compute(*mix, sampleRate_);
    if (bands.empty()) return std::nullopt;
    return bands;
}

std::optional<std::vector<float>> DisplayModel::displaySamples() {
    if (patternActive_) return patterns_->samples(clock_.now(), sampleRate_, 4096);
    return displayMix(4096);
}

// Idle take-over and learning -----------------------------------------------------------

void DisplayModel::idleSteps(double now) {
    if (running_ && cs_->meanSquare.load(std::memory_order_acquire) > 1e-6f) lastAudioTime_ = now;

    const bool idlePatterns =
        !settings_.contains(keys::idlePatterns) || settings_.boolean(keys::idlePatterns);
    if (idlePatterns && screenSaverActive_) {
        const bool was = patternActive_;
        patternActive_ = now - lastAudioTime_ > 4.0;
        if (patternActive_ && !was) library_->resetPlayback();
    } else {
        patternActive_ = false;
    }

    const bool learn = !settings_.contains(keys::learnMusic) || settings_.boolean(keys::learnMusic);
    if (learn && running_ && !patternActive_ && now - lastAudioTime_ < 1.0 &&
        (library_->recording() || now >= library_->nextStart()) && now - library_->lastFrameTime() >= 0.09) {
        if (const auto mix = displayMix(4096)) {
            const std::vector<double> bands = SpectrumMath::compute(*mix, sampleRate_);
            if (!bands.empty() && library_->offer(bands, now)) setLearnedClips(library_->count());
        }
    }
}

} // namespace orbo
