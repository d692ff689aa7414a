// Every status text of capture and play-through, built in one place, so the model, the tools
// and the tests say the same thing in the same words.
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
// "Could not listen to <device>: <what> failed (<status>)"
inline QString couldNotListen(const QString& device, const CaptureError& error) {
    return QStringLiteral("Could not listen to ") + device + QStringLiteral(": ") + error.text();
}
// "Could not play through <device>[ (AirPlay)]: <what> failed (<status>)"
inline QString couldNotPlayThrough(const QString& device, bool airplay, const CaptureError& error) {
    return QStringLiteral("Could not play through ") + device +
           (airplay ? QStringLiteral(" (AirPlay)") : QString()) + QStringLiteral(": ") + error.text();
}
inline QString notAvailable(const QString& output) {
    return output + QStringLiteral(" is not available right now.");
}

} // namespace orbo::CaptureTexts
