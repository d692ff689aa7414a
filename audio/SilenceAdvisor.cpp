/*
 * Runs check() on the clock every checkInterval seconds. Each check restarts the silence count
 * while capture is off, audible or without routing. After silenceSeconds of silence it meters the
 * default output's monitor and turns recent peaks into advice. quiet() and the destructor stop the
 * meter, and setAdvice() emits adviceChanged only when the advice or monitor name differs.
 */
#include "audio/SilenceAdvisor.h"

#include "audio/AudioLog.h"
#include "audio/DisplayModel.h"

namespace orbo {

namespace {
// With this value, now − never exceeds every interval. The next look-up runs at once, and no sound
// counts as recent.
constexpr double never = -std::numeric_limits<double>::infinity();
} // namespace

SilenceAdvisor::SilenceAdvisor(DisplayModel& model, AudioPlatform& platform, AudioRouting* routing,
                               Clock& clock, QObject* parent)
    : QObject(parent), model_(model), platform_(platform), routing_(routing), clock_(clock),
      silentSince_(clock.now()) {
    timer_ = clock_.every(checkInterval, [this] { check(); });
    // Another input starts its own 10 s.
    connect(&model_, &DisplayModel::deviceNameChanged, this, [this] {
        silentSince_ = clock_.now();
        quiet();
    });
}

SilenceAdvisor::~SilenceAdvisor() {
    // The timer goes first so no check can run while the meter is being stopped.
    timer_.reset();
    if (routing_ && metered_ != 0) routing_->stopMeter();
}

QString SilenceAdvisor::statusLine() const {
    if (advice_.isEmpty()) return {};
    // chopped(1) drops the final full stop of the advice before the hint is added; the only
    // non-empty advice set in check() ends with one.
    return advice_.chopped(1) + QStringLiteral(" (move the mouse, then use the panel on the left).");
}

QString SilenceAdvisor::switchTitle() const {
    return monitorName_.isEmpty() ? QString() : QStringLiteral("Listen to ") + monitorName_;
}

void SilenceAdvisor::switchInput() {
    if (monitorName_.isEmpty()) return;
    const QString monitor = monitorName_; // the switch clears the advice, name and all
    qCInfo(lcAudio).noquote() << "switching to" << monitor << "as advised";
    model_.setDeviceName(monitor);
}

void SilenceAdvisor::check() {
    const double now = clock_.now();
    if (!routing_ || !model_.running() || model_.inputAudible()) {
        silentSince_ = now;
        quiet();
        lastLookUp_ = never;
        return;
    }
    // Ten seconds of unbroken silence are needed: silent since 100.0, nothing is metered before
    // 110.0.
    if (now - silentSince_ < silenceSeconds) return;
    if (metered_ != 0 && !routing_->meterRunning()) {
        // It ended with the server's connection, or with its input; capture may already
        // be back on a new connection without this check having seen it stop.
        qCInfo(lcAudio).noquote() << "the level meter on" << meteredName_ << "ended";
        quiet();
        lastLookUp_ = never;
    }
    followDefaultOutput(now);
    if (metered_ == 0) return;
    // lastSound_ is renewed on each check whose peak exceeds soundPeak. Advice holds while that
    // check is under holdSeconds old: a peak at 20.0 keeps it until just before 23.0.
    if (routing_->meterPeak() > soundPeak) lastSound_ = now;
    if (now - lastSound_ < holdSeconds)
        setAdvice(QStringLiteral("No sound from %1 for 10 seconds, but %2 is playing.")
                      .arg(model_.deviceName(), playingOutput_),
                  meteredName_);
    else
        setAdvice({}, {});
}

// Meters the monitor of the default output, looked up again every few seconds (the user may
// pick another default). Nothing is metered while the input is that monitor itself.
void SilenceAdvisor::followDefaultOutput(double now) {
    // The first look-up after quiet() runs at once; after that, look-ups run at most every
    // lookUpInterval seconds.
    if (now - lastLookUp_ < lookUpInterval) return;
    lastLookUp_ = now;
    AudioObjectId monitor = 0;
    const auto input = model_.selectedDevice();
    // A failed look-up, no monitor, or an input that already is that monitor stops any metering.
    if (platform_.defaultOutputMonitor(monitor) != noErr || monitor == 0 || (input && input->id == monitor))
        return quiet();
    // The same monitor keeps its running meter and its lastSound_.
    if (monitor == metered_) return;
    quiet();
    // After a failed start metered_ stays 0, so the next look-up, lookUpInterval later, tries
    // again.
    if (const OSStatus s = routing_->startMeter(monitor); s != noErr) {
        qCInfo(lcAudio) << "cannot meter the default output's monitor: status" << s;
        return;
    }
    metered_ = monitor;
    meteredName_ = AudioDevices::name(platform_, monitor);
    qCInfo(lcAudio).noquote() << "metering" << meteredName_ << "while the input is silent";
    AudioObjectId output = 0;
    platform_.monitoredOutput(monitor, output);
    // Without a known monitored output, the monitor's own name is used in the advice.
    playingOutput_ = output != 0 ? AudioDevices::name(platform_, output) : meteredName_;
}

void SilenceAdvisor::quiet() {
    if (metered_ != 0 && routing_) {
        routing_->stopMeter();
        qCInfo(lcAudio).noquote() << "stopped metering" << meteredName_;
    }
    metered_ = 0;
    lastSound_ = never;
    setAdvice({}, {});
}

void SilenceAdvisor::setAdvice(const QString& advice, const QString& monitor) {
    if (advice == advice_ && monitor == monitorName_) return;
    advice_ = advice;
    monitorName_ = monitor;
    if (!advice_.isEmpty()) qCInfo(lcAudio).noquote() << advice_;
    emit adviceChanged();
}

} // namespace orbo
