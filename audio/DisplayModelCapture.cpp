// The model's capture and play-through lifecycle, and what it does when the audio server
// goes away and comes back.
#include "audio/AudioLog.h"
#include "audio/CaptureTexts.h"
#include "audio/DisplayModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

namespace orbo {

namespace {

// Stop, uninitialize, dispose: the callback cannot run once stop() has returned.
void tearDown(AudioPlatform& platform, AudioUnit*& unit) {
    if (!unit) return;
    unit->stop();
    unit->uninitialize();
    platform.dispose(unit);
    unit = nullptr;
}

// Finds the hardware unit component and makes an instance of it. A missing component or a
// call that gives no instance fails under unitStep; a failed call under instanceStep.
std::optional<CaptureError> newUnit(AudioPlatform& platform, AudioUnit*& unit, const char* unitStep,
                                    const char* instanceStep) {
    unit = nullptr;
    if (!platform.findHalComponent()) return CaptureError{QString::fromLatin1(unitStep), -1};
    if (const OSStatus s = platform.newInstance(unit); s != noErr) {
        if (unit) platform.dispose(unit);
        unit = nullptr;
        return CaptureError{QString::fromLatin1(instanceStep), s};
    }
    if (!unit) return CaptureError{QString::fromLatin1(unitStep), -1};
    return std::nullopt;
}

} // namespace

// Always stops capture and play-through first, so every branch below leaves the model stopped
// unless begin() succeeds. Without a selected device, the status tells an empty device list apart
// from an input that is not chosen yet.
void DisplayModel::restart() {
    stop();
    const auto device = selectedDevice();
    if (!device) {
        setStatus(devices_.empty() ? CaptureTexts::noInput() : CaptureTexts::chooseInput());
        return;
    }
    switch (platform_.authorizationStatus()) {
    case AuthorizationStatus::NotDetermined: {
        if (permissionPending_) return; // the answer to the open question restarts
        // The flag keeps repeated restarts from asking a second time. permissionAnswered() clears
        // it before acting on the answer.
        permissionPending_ = true;
        // The answer may come on any thread; it is handled on the main thread, and only if
        // the model still exists.
        QPointer<DisplayModel> weak(this);
        // The QPointer is captured by value, so an answer that arrives after the model is
        // destroyed does nothing instead of calling through a dangling pointer.
        platform_.requestAccess([weak](bool granted) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, granted] {
                    if (weak) weak->permissionAnswered(granted);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    case AuthorizationStatus::Authorized:
        // With access granted, capture starts at once, and begin() puts any failure in the status
        // line.
        begin(*device);
        return;
    case AuthorizationStatus::Restricted:
    case AuthorizationStatus::Denied:
        setStatus(CaptureTexts::microphoneOff());
        return;
    }
}

void DisplayModel::permissionAnswered(bool granted) {
    // The flag must be cleared before restart(), or restart() would return early at the
    // NotDetermined branch. After a grant, restart() reads the authorization status again and acts
    // on whatever it reports.
    permissionPending_ = false;
    if (granted)
        restart();
    else
        setStatus(CaptureTexts::microphoneOff());
}

// Output is torn down before input. The buffers are freed only after tearDown() has stopped the
// input unit, whose callback was handed cs_ and reaches scratch through abl.
void DisplayModel::stop() {
    tearDownOutput();
    tearDown(platform_, cs_->unit);
    delete[] cs_->scratch;
    cs_->scratch = nullptr;
    delete cs_->abl;
    cs_->abl = nullptr;
    running_ = false;
}

void DisplayModel::begin(const InputDevice& device) {
    // Failures after startCapture() has stored the unit in CaptureState leave the unit there, and
    // it is disposed by the next stop().
    if (const auto error = startCapture(device)) {
        running_ = false;
        setStatus(CaptureTexts::couldNotListen(device.name, *error, statusWords(error->status)));
        qCWarning(lcAudio).noquote() << "could not listen to" << device.name + u':' << error->text();
        return;
    }
    // running_ must be true before startOutput() runs, because startOutput() returns without
    // opening anything while capture is not running.
    running_ = true;
    awaitingServer_ = false;
    setStatus(QString());
    qCInfo(lcAudio).noquote() << "listening to" << device.name << "at" << sampleRate_ << "Hz,"
                              << cs_->channels << "channels";
    startOutput();
}

std::optional<CaptureError> DisplayModel::startCapture(const InputDevice& device) {
    AudioUnit* unit = nullptr;
    if (auto error = newUnit(platform_, unit, "audio input unit", "new instance")) return error;

    // Until the unit is stored in CaptureState a failure disposes of it here.
    auto early = [&](const char* what, OSStatus s) -> std::optional<CaptureError> {
        platform_.dispose(unit);
        return CaptureError{QString::fromLatin1(what), s};
    };
    // Input is enabled on element 1 and output is disabled on element 0, so this unit only
    // captures.
    if (const OSStatus s = unit->enableIO(Scope::Input, 1, true); s != noErr) return early("enable input", s);
    if (const OSStatus s = unit->enableIO(Scope::Output, 0, false); s != noErr)
        return early("disable output", s);
    if (const OSStatus s = unit->setCurrentDevice(device.id); s != noErr) return early("set device", s);

    double rate = 0;
    // A failed query or a rate that is zero, negative or NaN falls back to 48000 Hz. The negated
    // comparison is what catches NaN.
    if (platform_.nominalSampleRate(device.id, rate) != noErr || !(rate > 0)) rate = 48000;
    sampleRate_ = rate;
    // A device reporting 0 input channels still gets one buffer, and one reporting more than
    // maxChannels is cut to maxChannels.
    const std::int64_t ch = std::clamp<std::int64_t>(device.inputChannels, 1, CaptureState::maxChannels);

    AudioStreamFormat format;
    format.sampleRate = rate;
    format.channelsPerFrame = std::uint32_t(ch);
    if (const OSStatus s = unit->setStreamFormat(Scope::Output, 1, format); s != noErr)
        return early("stream format", s);

    // pcm ch × 8192 floats = 32 KiB per channel
    cs_->scratch = new float[std::size_t(ch) * CaptureState::maxFrames]();
    cs_->abl = new AudioBufferList;
    cs_->abl->numberBuffers = std::uint32_t(ch);
    for (std::int64_t i = 0; i < ch; ++i)
        cs_->abl->buffers[i] = {1, 4 * CaptureState::maxFrames, cs_->scratch + CaptureState::maxFrames * i};
    cs_->channels = ch;
    // From here the unit belongs to CaptureState, so the failures below return without disposing
    // it and stop() tears it down later.
    cs_->unit = unit;

    // The callback receives cs_.get(), so CaptureState must outlive the unit. stop() disposes the
    // unit before freeing anything the callback can reach.
    if (const OSStatus s = unit->setInputCallback(inputCallback, cs_.get()); s != noErr)
        return CaptureError{QStringLiteral("input callback"), s};
    if (const OSStatus s = unit->initialize(); s != noErr)
        return CaptureError{QStringLiteral("initialize"), s};
    if (const OSStatus s = unit->start(); s != noErr) return CaptureError{QStringLiteral("start"), s};
    return std::nullopt;
}

// Play-through ---------------------------------------------------------------------------

void DisplayModel::tearDownOutput() {
    // Stop feeding the ring before the unit goes, so the reset below is not raced.
    cs_->outEnabled.store(false, std::memory_order_release);
    tearDown(platform_, cs_->outUnit);
    // Primed is cleared only once the unit is gone, so the next setUpOutput() starts unprimed.
    cs_->outPrimed.store(false, std::memory_order_release);
}

void DisplayModel::startOutput() {
    // Every call starts from no output, a cleared output status and nothing awaited. An empty
    // output name or stopped capture leaves play-through off.
    tearDownOutput();
    setOutputStatus(QString());
    outputAwaited_ = false;
    if (outputName_.isEmpty() || !running_) return;
    const auto device = std::find_if(outputDevices_.begin(), outputDevices_.end(),
                                     [&](const OutputDevice& d) { return d.name == outputName_; });
    if (device == outputDevices_.end()) {
        outputAwaited_ = true; // the next device list that has it starts it
        setOutputStatus(unavailableOutputText());
        return;
    }
    // A play-through failure only sets the output status; capture keeps running.
    if (const auto error = setUpOutput(*device)) {
        setOutputStatus(CaptureTexts::couldNotPlayThrough(device->name, device->airplay, *error,
                                                          statusWords(error->status)));
        qCWarning(lcAudio).noquote() << "could not play through" << device->name + u':' << error->text();
    }
}

std::optional<CaptureError> DisplayModel::setUpOutput(const OutputDevice& device) {
    AudioUnit* unit = nullptr;
    if (auto error = newUnit(platform_, unit, "audio output unit", "new output instance")) return error;

    // startOutput() has already torn down any output unit, so cs_->outUnit is null until the unit
    // is stored below. Before that point only the fresh instance is disposed; if the final start
    // fails, the full stop, uninitialize and dispose teardown runs.
    auto fail = [&](const char* what, OSStatus s) -> std::optional<CaptureError> {
        cs_->outEnabled.store(false, std::memory_order_release);
        if (cs_->outUnit)
            tearDown(platform_, cs_->outUnit);
        else
            platform_.dispose(unit);
        cs_->outPrimed.store(false, std::memory_order_release);
        return CaptureError{QString::fromLatin1(what), s};
    };
    if (const OSStatus s = unit->setCurrentDevice(device.id); s != noErr) return fail("set output device", s);
    AudioStreamFormat format;
    format.sampleRate = sampleRate_;
    // Play-through is always two channels at the capture rate, set on the input scope of element
    // 0.
    format.channelsPerFrame = 2;
    if (const OSStatus s = unit->setStreamFormat(Scope::Input, 0, format); s != noErr)
        return fail("output format", s);
    if (const OSStatus s = unit->setRenderCallback(outputCallback, cs_.get()); s != noErr)
        return fail("output callback", s);
    if (const OSStatus s = unit->initialize(); s != noErr) return fail("initialize output", s);

    cs_->outUnit = unit;
    cs_->outRate = sampleRate_;
    // Moving the read position to the current write position makes playback begin with what
    // capture writes next, not older ring contents.
    cs_->outRead.store(double(cs_->outWrite.load(std::memory_order_acquire)), std::memory_order_release);
    cs_->outPrimed.store(false, std::memory_order_release);
    // Enabled is stored last with release ordering, after the unit, rate, read position and primed
    // flag are set. The unit is started only after that.
    cs_->outEnabled.store(true, std::memory_order_release);
    if (const OSStatus s = unit->start(); s != noErr) return fail("start output", s);
    return std::nullopt;
}

bool DisplayModel::outputIsAirPlay() const {
    const auto device = std::find_if(outputDevices_.begin(), outputDevices_.end(),
                                     [&](const OutputDevice& d) { return d.name == outputName_; });
    // Returns false when the chosen name is not in the current output list, and that includes an
    // empty name.
    return device != outputDevices_.end() && device->airplay;
}

// The audio server going away -----------------------------------------------------------

void DisplayModel::audioServerLost(OSStatus status) {
    // This must be read before stop() clears outUnit.
    const bool wasPlaying = cs_->outUnit != nullptr;
    stop();
    // With no input name yet, the choice made at launch is still owed, so reopening chooses as at
    // launch instead of restarting.
    startupPending_ = startupPending_ || deviceName_.isEmpty();
    awaitingServer_ = true;
    const CaptureError error{QStringLiteral("audio server"), status};
    const QString words = statusWords(status);
    // With no input name there is nothing to report, so the status line stays as it is.
    if (!deviceName_.isEmpty()) setStatus(CaptureTexts::couldNotListen(deviceName_, error, words));
    if (wasPlaying)
        setOutputStatus(CaptureTexts::couldNotPlayThrough(outputName_, outputIsAirPlay(), error, words));
    qCWarning(lcAudio).noquote() << "audio server lost:" << error.text();
}

void DisplayModel::audioServerBack() {
    // The message is logged only while something waits on the server. Reopening runs either way
    // and does nothing until the server is available.
    if (awaitingServer_ || startupPending_) qCInfo(lcAudio) << "audio server is back";
    reopenAfterServerLoss();
}

void DisplayModel::audioDevicesChanged() {
    // While the server or the startup choice is awaited, a change in the device list is treated as
    // a possible return of the server.
    if (awaitingServer_ || startupPending_)
        reopenAfterServerLoss();
    else
        followDeviceChanges();
}

void DisplayModel::reopenAfterServerLoss() {
    // Both flags stay set while the server is unavailable, so a later notification tries again.
    if (!platform_.serverAvailable()) return;
    refreshDevices();
    if (startupPending_) {
        // Nothing was chosen while the server was away: choose as at launch.
        if (devices_.empty()) return;
        startupPending_ = false;
        awaitingServer_ = false;
        chooseStartupInput();
        return;
    }
    if (awaitingServer_ && selectedDevice()) {
        // The flag is cleared before restart(), so each return of the chosen input triggers one
        // restart.
        awaitingServer_ = false;
        restart();
    }
    // Otherwise the chosen input has not come back yet; the next device change retries.
}

void DisplayModel::audioUnitFailed(AudioUnit* unit, OSStatus status) {
    const CaptureError error{QStringLiteral("capture"), status};
    // The failing unit is matched against the current input and output units. A unit that is
    // neither, such as one already torn down, is ignored.
    if (unit && unit == cs_->unit) {
        stop();
        setStatus(CaptureTexts::couldNotListen(deviceName_, error, statusWords(status)));
        // The device may come back (a re-plugged card, a reloaded module).
        awaitingServer_ = true;
        qCWarning(lcAudio).noquote() << "could not listen to" << deviceName_ + u':' << error.text();
    } else if (unit && unit == cs_->outUnit) {
        const CaptureError playback{QStringLiteral("playback"), status};
        tearDownOutput();
        setOutputStatus(
            CaptureTexts::couldNotPlayThrough(outputName_, outputIsAirPlay(), playback, statusWords(status)));
        // The output may come back too; the next device list that has it starts it again.
        outputAwaited_ = true;
        qCWarning(lcAudio).noquote() << "could not play through" << outputName_ + u':' << playback.text();
    }
}

} // namespace orbo
