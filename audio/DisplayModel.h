// The central model: device lists and choices, input capture and play-through, the picture
// levels, the display mix (display gain, limiter, display delay), the spectrum, and the
// idle take-over with clip learning. Main thread only, apart from the two audio callbacks,
// which share nothing with it but CaptureState.
//
// Building one without a window (offline tools, tests):
//
//     orbo::SimulatedPlatform platform;                 // audio/sim/SimulatedPlatform.h
//     platform.addDevice({.id = 1, .name = "File", .inputStreams = {2}, .rate = 48000});
//     orbo::SettingsStore settings(iniPath);            // a private store
//     orbo::ManualClock clock;                          // audio/Clock.h
//     orbo::DisplayModel model(platform, settings, clock, {.clipFilePath = tmpPath});
//     // per 1/60 s frame: feed the frame's samples, then step time (fires the 1/30 s tick)
//     platform.pumpInput(channelPointers, frames);
//     clock.advance(1.0 / 60);
//     auto bands = model.spectrum();                    // or model.displaySamples()
//
// A QCoreApplication is needed only for the permission answer, which arrives queued.
#pragma once

#include "audio/AudioDevices.h"
#include "audio/AudioPlatform.h"
#include "audio/CaptureState.h"
#include "audio/Clock.h"
#include "audio/DisplayMixer.h"
#include "audio/IdleTakeOver.h"
#include "store/SettingsStore.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace orbo {

struct DisplayModelOptions {
    QString clipFilePath;           // empty: ClipLibrary::defaultFilePath()
    RandomSource* random = nullptr; // empty: the system's
};

class DisplayModel : public QObject, private AudioPlatformObserver {
    Q_OBJECT
public:
    using Options = DisplayModelOptions;

    // How the input was chosen at construction.
    enum class InputChoice { None, Stored, Preferred, Monitor, Default, First };

    static constexpr double tickInterval = 1.0 / 30.0;
    static constexpr std::int64_t maxDelaySamples = DisplayMixer::maxDelaySamples;
    static inline const QStringList preferredNames = {
        QStringLiteral("Orbo Stereo"), QStringLiteral("Orbo Multichannel"), QStringLiteral("Orbo Virtual")};

    // The platform, the settings and the clock must outlive the model.
    DisplayModel(AudioPlatform& platform, SettingsStore& settings, Clock& clock, Options options = {},
                 QObject* parent = nullptr);
    ~DisplayModel() override;

    // Devices and choices.
    const std::vector<InputDevice>& devices() const { return devices_; }
    const std::vector<OutputDevice>& outputDevices() const { return outputDevices_; }
    const QString& deviceName() const { return deviceName_; }
    void setDeviceName(const QString& name); // persists, then restarts capture
    const QString& outputName() const { return outputName_; }
    void setOutputName(const QString& name); // persists, then restarts play-through
    std::int64_t channelPair() const { return channelPair_; }
    void setChannelPair(std::int64_t pair); // persists; the next input block uses the pair
    std::optional<InputDevice> selectedDevice() const;
    static std::optional<InputDevice> preferredOrboDevice(const std::vector<InputDevice>& devices);
    void refreshDevices();
    InputChoice startupChoice() const { return startupChoice_; }

    // Status texts: empty when all is well.
    const QString& status() const { return status_; }
    const QString& outputStatus() const { return outputStatus_; }

    // Levels, 0 … 1.
    float level() const { return level_; }
    float fastLevel() const { return fastLevel_; }

    // Written by the screen saver and the unlock flow.
    bool screenSaverActive() const { return screenSaverActive_; }
    void setScreenSaverActive(bool active) { screenSaverActive_ = active; }
    bool paused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }

    double sampleRate() const { return sampleRate_; }
    bool running() const { return running_; }
    // Capture runs and its input carries sound (a smoothed level above -60 dB).
    bool inputAudible() const;
    // Mono samples captured since launch, and channels of the open input (for tools).
    std::int64_t capturedSamples() const { return cs_->writeIndex.load(std::memory_order_acquire); }
    std::int64_t capturedChannels() const { return cs_->channels; }

    // The latest count samples, delayed by the display delay, with display gain and limiter;
    // none while capture is not running or fewer have been captured.
    std::optional<std::vector<float>> displayMix(int count);
    std::int64_t delaySamples() const;
    // The 140-band picture spectrum, or none.
    std::optional<std::vector<double>> spectrum();
    // The picture's 4096 samples: the idle generator's while patterns show, else displayMix.
    std::optional<std::vector<float>> displaySamples();

    // Idle take-over and learning.
    PatternGenerator& patterns() { return idle_.patterns(); }
    ClipLibrary& library() { return idle_.library(); }
    bool patternActive() const { return idle_.patternActive(); }
    std::int64_t learnedClips() const { return learnedClips_; }
    void setLearnedClips(std::int64_t count);
    double lastAudioTime() const { return idle_.lastAudioTime(); }
    // Why the learned clips could not be saved ("Could not save learned samples: …"); empty
    // while they are saved. Checked at every tick.
    const QString& clipSaveProblem() const { return clipSaveProblem_; }

    // Capture and play-through lifecycle.
    void restart();
    void stop();
    void begin(const InputDevice& device);
    std::optional<CaptureError> startCapture(const InputDevice& device);
    void startOutput();

    // Limiter state, for tests and tools.
    double limiterGainDb() const { return mixer_.limiterGainDb(); }
    float lastTotalGain() const { return mixer_.lastTotalGain(); }

    // One tick, as the timer runs it.
    void tick();

public slots:
    // Re-reads the device lists; the application calls this whenever it becomes active.
    void applicationBecameActive();

signals:
    void devicesChanged();
    void deviceNameChanged();
    void outputDevicesChanged();
    void outputNameChanged();
    void outputStatusChanged();
    void channelPairChanged();
    void statusChanged();
    void levelChanged();
    void fastLevelChanged();
    void learnedClipsChanged();
    void clipSaveProblemChanged();

private:
    void audioServerLost(OSStatus status) override;
    void audioServerBack() override;
    void audioDevicesChanged() override;
    void audioUnitFailed(AudioUnit* unit, OSStatus status) override;

    void chooseStartupInput();
    void offerOutputs();
    AudioObjectId listenedOutput() const; // the output whose monitor is the input, or 0
    QString unavailableOutputText() const;
    void followDeviceChanges();
    QString statusWords(OSStatus status) const { return platform_.statusText(status); }
    void reopenAfterServerLoss();
    void permissionAnswered(bool granted);
    void tearDownOutput();
    bool outputIsAirPlay() const; // the chosen output is listed and is an AirPlay device
    std::optional<CaptureError> setUpOutput(const OutputDevice& device);
    void idleSteps(double now);
    double pictureLevel(double now) const;

    void setDevices(std::vector<InputDevice> devices);
    void setOutputDevices(std::vector<OutputDevice> devices);
    void setStatus(const QString& text);
    void setOutputStatus(const QString& text);
    void setDeviceNameValue(const QString& name);
    void setLevels(float fast, float level);

    AudioPlatform& platform_;
    SettingsStore& settings_;
    Clock& clock_;

    std::vector<InputDevice> devices_;
    QString deviceName_;
    std::vector<OutputDevice> outputDevices_;
    std::vector<OutputDevice> allOutputs_; // as last listed, before the play-through filter
    QString outputName_;
    QString outputStatus_;
    std::int64_t channelPair_ = 0;
    QString status_;
    float level_ = 0;
    float fastLevel_ = 0;
    std::unique_ptr<CaptureState> cs_; // shared with the audio callbacks
    bool screenSaverActive_ = false;
    bool paused_ = false;
    IdleTakeOver idle_; // patterns, library, lastAudioTime, patternActive
    std::int64_t learnedClips_ = 0;
    QString clipSaveProblem_;
    unsigned clipSaveSerial_ = 0;
    double sampleRate_ = 48000;
    bool running_ = false;
    std::unique_ptr<ClockTimer> timer_;
    DisplayMixer mixer_; // display gain, limiter (with its lock) and picture delay

    InputChoice startupChoice_ = InputChoice::None;
    bool permissionPending_ = false;
    bool startupPending_ = false; // the server was away at construction
    bool awaitingServer_ = false; // reopen the chosen input when the server is back
    bool outputAwaited_ = false;  // start play-through when the chosen output is listed again

    friend struct CaptureProbe; // tests reach into the capture state through it
};

} // namespace orbo
