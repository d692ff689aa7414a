// Every status text of capture and play-through, built in one place, so the model, the tools
// and the tests say the same thing in the same words. The texts say what happened in words;
// the step and the platform's status number (CaptureError::text) go only to the log.
#pragma once

#include "audio/CaptureState.h"

#include <QString>

namespace orbo::CaptureTexts {

inline QString noInput() {
    return QStringLiteral("No audio input found.");
}
inline QString chooseInput() {
    return QStringLiteral("Choose an audio input (move the mouse, then use the panel on the left).");
}
inline QString microphoneOff() {
    return QStringLiteral("Microphone access is off. Allow Orbo Visualizer in System Settings > Privacy & "
                          "Security > Microphone.");
}

// What went wrong at the error's step, in words: "the device could not be opened", then the
// server's own words in brackets when it has any ("(No such entity)").
QString failureWords(const CaptureError& error, const QString& serverWords);

// "Could not listen to <device>: <what went wrong>."
inline QString couldNotListen(const QString& device, const CaptureError& error, const QString& serverWords) {
    return QStringLiteral("Could not listen to ") + device + QStringLiteral(": ") +
           failureWords(error, serverWords) + u'.';
}
// "Could not play through <device>[ (AirPlay)]: <what went wrong>."
inline QString couldNotPlayThrough(const QString& device, bool airplay, const CaptureError& error,
                                   const QString& serverWords) {
    return QStringLiteral("Could not play through ") + device +
           (airplay ? QStringLiteral(" (AirPlay)") : QString()) + QStringLiteral(": ") +
           failureWords(error, serverWords) + u'.';
}
inline QString notAvailable(const QString& output) {
    return output + QStringLiteral(" is not available right now.");
}
// The chosen output is the one the input listens to: playing through it would feed the
// sound back into itself.
inline QString wouldEcho(const QString& output) {
    return output + QStringLiteral(" is the output you are listening to, so playing through it would echo.");
}

} // namespace orbo::CaptureTexts
