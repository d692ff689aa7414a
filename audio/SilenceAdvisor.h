// The advice for a silent input: when capture has run for 10 s without a sound while the
// monitor of the default output carries sound (music plays, but not into the input that
// was chosen, typically a loopback nothing is sent to), it says so and offers to listen to
// that monitor instead. The monitor is metered only while the input has been silent that
// long; the advice goes as soon as the input hears something or another input is chosen.
//
//     SilenceAdvisor advisor(model, platform, &routing, clock);
//     // after 10 s of silence with music on the speakers:
//     advisor.advice();      // "No sound from Orbo Stereo for 10 seconds, but Speakers is playing."
//     advisor.switchInput(); // listens to "Monitor of Speakers"
#pragma once

#include "audio/AudioRouting.h"
#include "audio/Clock.h"

#include <QObject>
#include <QString>
#include <limits>
#include <memory>

namespace orbo {

class AudioPlatform;
class DisplayModel;

class SilenceAdvisor : public QObject {
    Q_OBJECT
public:
    static constexpr double silenceSeconds = 10.0;
    static constexpr double checkInterval = 0.25;
    // A peak above -60 dB is sound, as for the input itself.
    static constexpr float soundPeak = 0.001f;
    // Sound heard this recently still counts, so a quiet bar of music keeps the advice.
    static constexpr double holdSeconds = 3.0;
    // How often the default output is looked up again while metering.
    static constexpr double lookUpInterval = 2.0;

    // The model, the platform, the routing and the clock must outlive the advisor; without
    // routing there is never advice.
    SilenceAdvisor(DisplayModel& model, AudioPlatform& platform, AudioRouting* routing, Clock& clock,
                   QObject* parent = nullptr);
    ~SilenceAdvisor() override;

    // "No sound from <input> for 10 seconds, but <output> is playing."; empty: no advice.
    const QString& advice() const { return advice_; }
    // The advice as the status line under the picture shows it.
    QString statusLine() const;
    // The input that carries the sound ("Monitor of Speakers"); empty without advice.
    const QString& monitorName() const { return monitorName_; }
    // "Listen to Monitor of Speakers"; empty without advice.
    QString switchTitle() const;
    // Listens to the monitor the advice names.
    void switchInput();

    // One check, as the timer runs it.
    void check();

signals:
    void adviceChanged();

private:
    void quiet(); // stop metering, no advice
    void followDefaultOutput(double now);
    void setAdvice(const QString& advice, const QString& monitor);

    DisplayModel& model_;
    AudioPlatform& platform_;
    AudioRouting* routing_;
    Clock& clock_;
    std::unique_ptr<ClockTimer> timer_;

    double silentSince_;
    double lastSound_ = -std::numeric_limits<double>::infinity();
    double lastLookUp_ = -std::numeric_limits<double>::infinity();
    AudioObjectId metered_ = 0; // the monitor being metered
    QString meteredName_, playingOutput_;
    QString advice_, monitorName_;
};

} // namespace orbo
