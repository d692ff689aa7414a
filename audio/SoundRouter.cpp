/*
 * Switches the default output to the loopback device and back. Record keeps what a switch changed:
 * the previous default, the streams moved and those already there, and the model's input and
 * output names. Sending sound back then undoes only those changes. readState() rereads outputs,
 * availability and the active flag on each device list change and around every switch. changed()
 * follows every switch attempt and any change in that state. Quitting with a record still held
 * sends the sound back.
 */
#include "audio/SoundRouter.h"

#include "audio/AudioLog.h"
#include "audio/DisplayModel.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace orbo {

SoundRouter::SoundRouter(DisplayModel& model, AudioPlatform& platform, AudioRouting* routing, QObject* parent)
    : QObject(parent), model_(model), platform_(platform), routing_(routing) {
    readState();
    connect(&model_, &DisplayModel::devicesChanged, this, &SoundRouter::refresh);
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SoundRouter::undoOnQuit);
}

void SoundRouter::refresh() {
    if (readState()) emit changed();
}

void SoundRouter::refreshDefault() {
    if (readDefault()) emit changed();
}

// Available needs routing plus a loopback among both the outputs and the model's inputs. Returns
// true when availability or the active flag changed.
bool SoundRouter::readState() {
    const bool wasAvailable = available_;
    outputs_ = AudioDevices::outputDevices(platform_);
    available_ = routing_ && loopbackOutput() && loopbackInput();
    const bool activeChanged = readDefault();
    return available_ != wasAvailable || activeChanged;
}

bool SoundRouter::readDefault() {
    const bool was = active_;
    const auto loopback = loopbackOutput();
    AudioObjectId current = 0;
    // Active only when the current default is the loopback; a failed query counts as inactive.
    active_ = routing_ && loopback && routing_->defaultOutput(current) == noErr && current == loopback->id;
    return active_ != was;
}

std::optional<OutputDevice> SoundRouter::loopbackOutput() const {
    for (const OutputDevice& device : outputs_)
        if (containsFolded(device.name, loopbackName)) return device;
    return std::nullopt;
}

std::optional<InputDevice> SoundRouter::loopbackInput() const {
    for (const InputDevice& device : model_.devices())
        if (containsFolded(device.name, loopbackName)) return device;
    return std::nullopt;
}

std::optional<OutputDevice> SoundRouter::outputNamed(const QString& name) const {
    // The loopback is never returned as a target, so a record naming it cannot send sound back
    // into it.
    if (name.isEmpty() || containsFolded(name, loopbackName)) return std::nullopt;
    for (const OutputDevice& device : outputs_)
        if (device.name == name) return device;
    return std::nullopt;
}

QString SoundRouter::outputName(AudioObjectId id) const {
    for (const OutputDevice& device : outputs_)
        if (device.id == id) return device.name;
    return {};
}

// Where the sound goes back to: the output that was the default, else the one the loopback
// was played through to, else the first output that is no loopback.
std::optional<OutputDevice> SoundRouter::returnTarget() const {
    if (record_)
        if (auto before = outputNamed(record_->previousDefault)) return before;
    // The output the model plays through to comes next.
    if (auto playedTo = outputNamed(model_.outputName())) return playedTo;
    for (const OutputDevice& device : outputs_)
        if (!containsFolded(device.name, QStringLiteral("Orbo"))) return device;
    return std::nullopt;
}

// Always returns false. done() rereads state and emits changed, which carries problem_ to the UI.
bool SoundRouter::fail(const QString& what, OSStatus status) {
    const QString words = platform_.statusText(status);
    problem_ = what + QStringLiteral(": the audio server refused") +
               (words.isEmpty() ? QString() : QStringLiteral(" (") + words + u')') + u'.';
    qCWarning(lcAudio).noquote() << what << "- status" << status;
    done();
    return false;
}

void SoundRouter::toggle() {
    // Reading state first makes the choice follow the server's current default, not a stale flag.
    readState();
    if (active_)
        sendSoundBack();
    else
        sendAllSound();
}

void SoundRouter::sendAllSound() {
    problem_.clear();
    readState();
    const auto loopback = loopbackOutput();
    const auto input = loopbackInput();
    if (!available_ || !loopback || !input) {
        problem_ = loopbackName + QStringLiteral(" is not there: start orbo-loopback first.");
        emit changed();
        return;
    }
    const QString failed = QStringLiteral("Could not send all sound through ") + loopbackName;
    AudioObjectId before = 0;
    if (const OSStatus s = routing_->defaultOutput(before); s != noErr) return void(fail(failed, s));
    // When the loopback already is the default, no record is kept, and a later send-back picks its
    // target through returnTarget().
    if (before == loopback->id) return done(); // it already is

    Record record;
    record.previousDefault = outputName(before);
    record.previousOutputName = model_.outputName();
    record.previousInputName = model_.deviceName();
    // Where each stream plays before the switch: a server that moves the streams following
    // the default by itself would otherwise make them all look as if they had been there.
    std::vector<PlayingStream> streams;
    // A failed listing only means no stream is moved or recorded; the switch goes on.
    if (const OSStatus s = routing_->playingStreams(streams); s != noErr)
        qCWarning(lcAudio) << "could not list the playing streams: status" << s;
    // If setting the default fails, nothing has been moved and the record is dropped.
    if (const OSStatus s = routing_->setDefaultOutput(loopback->id); s != noErr) return void(fail(failed, s));
    for (const PlayingStream& stream : streams) {
        if (stream.output == loopback->id) {
            record.alreadyThere.push_back(stream.id);
        } else if (const OSStatus s = routing_->moveStream(stream.id, loopback->id); s == noErr) {
            // Each moved stream keeps its former output's name so moveStreamsAway() can send it
            // back there.
            record.moved.emplace_back(stream.id, outputName(stream.output));
        } else {
            qCWarning(lcAudio).noquote()
                << "could not move" << stream.name << "to" << loopback->name << "- status" << s;
        }
    }
    // Listen to the loopback, and play it on to the speakers that were the default.
    if (!containsFolded(model_.deviceName(), loopbackName)) {
        record.inputSet = input->name;
        model_.setDeviceName(input->name);
    }
    // Play-through carries the loopback on to the former default. When that default has no name in
    // the output list, play-through is left alone.
    if (!record.previousDefault.isEmpty()) {
        record.outputSet = record.previousDefault;
        if (model_.outputName() != record.previousDefault) model_.setOutputName(record.previousDefault);
    }
    qCInfo(lcAudio).noquote() << QStringLiteral(
                                     "all sound goes through %1 (%2 streams moved), played on to %3")
                                     .arg(loopback->name)
                                     .arg(record.moved.size())
                                     .arg(record.outputSet.isEmpty() ? QStringLiteral("nothing")
                                                                     : record.outputSet);
    record_ = std::move(record);
    done();
}

void SoundRouter::sendSoundBack() {
    problem_.clear();
    readState();
    const auto loopback = loopbackOutput();
    AudioObjectId current = 0;
    if (routing_ && loopback) {
        if (const OSStatus s = routing_->defaultOutput(current); s != noErr)
            return void(fail(QStringLiteral("Could not send the sound back"), s));
    }
    // When the default is no longer the loopback, the record no longer applies and is dropped
    // without moving anything.
    if (!routing_ || !loopback || current != loopback->id) {
        record_.reset(); // the sound no longer goes through the loopback: nothing to undo
        return done();
    }
    const auto target = returnTarget();
    if (!target) {
        problem_ = QStringLiteral("Could not send the sound back: there is no other output.");
        emit changed();
        return;
    }
    if (const OSStatus s = routing_->setDefaultOutput(target->id); s != noErr)
        return void(fail(QStringLiteral("Could not send the sound back to ") + target->name, s));
    // With no record, the empty Record sends every stream on the loopback to the new default.
    moveStreamsAway(*loopback, record_.value_or(Record{}));

    if (const auto record = std::exchange(record_, std::nullopt)) {
        // Each name is restored only if it still holds what the switch set; a choice made since
        // stays.
        if (!record->outputSet.isEmpty() && model_.outputName() == record->outputSet)
            model_.setOutputName(record->previousOutputName);
        if (!record->inputSet.isEmpty() && model_.deviceName() == record->inputSet)
            model_.setDeviceName(record->previousInputName);
    } else if (model_.outputName() == target->name) {
        // Set up by an earlier run: play-through only carried the loopback on to these speakers.
        model_.setOutputName(QString());
    }
    qCInfo(lcAudio).noquote() << "sound goes to" << target->name << "again";
    done();
}

void SoundRouter::done() {
    readState();
    emit changed();
}

// Streams on the loopback go back where they came from (else to the new default); those that
// played to the loopback before the switch stay.
void SoundRouter::moveStreamsAway(const OutputDevice& loopback, const Record& record) {
    std::vector<PlayingStream> streams;
    if (const OSStatus s = routing_->playingStreams(streams); s != noErr) {
        qCWarning(lcAudio) << "could not list the playing streams: status" << s;
        return;
    }
    // The fallback is the default just set. If the query fails it stays 0, and streams with no
    // known origin are left where they are.
    AudioObjectId fallback = 0;
    routing_->defaultOutput(fallback);
    for (const PlayingStream& stream : streams) {
        if (stream.output != loopback.id || std::find(record.alreadyThere.begin(), record.alreadyThere.end(),
                                                      stream.id) != record.alreadyThere.end())
            continue;
        AudioObjectId to = fallback;
        for (const auto& [id, from] : record.moved)
            if (id == stream.id)
                if (const auto origin = outputNamed(from)) to = origin->id;
        // A destination of 0 or the loopback itself is skipped.
        if (to == 0 || to == loopback.id) continue;
        if (const OSStatus s = routing_->moveStream(stream.id, to); s != noErr)
            qCWarning(lcAudio).noquote() << "could not move" << stream.name << "back - status" << s;
    }
}

void SoundRouter::undoOnQuit() {
    // Only a switch this run recorded is undone on quit.
    if (record_) sendSoundBack();
}

} // namespace orbo
