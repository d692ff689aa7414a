// What the audio settings panel shows, as stateless functions: the value texts of its
// sliders, the items of its pop-up choices and the text of the samples row.
#pragma once

#include "audio/AudioDevices.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <vector>

namespace orbo::panel {

// "%+.0f dB" of the display gain (+12 dB, -6 dB, +0 dB for 0.2), exactly "0 dB" for 0.
QString gainText(double db);
// Below 0.01 the limiter counts as off.
bool limiterOff(double strength);
// "Off" below 0.01, else the strength × 100 truncated, then "%" (0.999 → "99%").
QString limiterText(double strength);
// "%.0f dB" of the limiter's target.
QString holdAtText(double db);
// The whole milliseconds, fraction dropped, then " ms" (250.7 → "250 ms").
QString delayText(double ms);

// One item of a pop-up choice: what it shows and the value it writes.
struct Choice {
    QString title;
    QVariant tag;
    bool operator==(const Choice&) const = default;
};

// "Choose…" (tagged with the current name) while no listed device has the chosen name, then
// every input by name.
std::vector<Choice> inputChoices(const std::vector<InputDevice>& devices, bool deviceFound,
                                 const QString& deviceName);
// The channels of the chosen input; none counts as stereo.
std::int64_t selectedChannels(const std::optional<InputDevice>& selected);
// The channel row shows for inputs of 3 or more channels.
bool showsChannelRow(std::int64_t channels);
// "1 + 2", "3 + 4", … tagged 0, 1, …: (channels + 1) / 2 pairs, at most 32.
std::vector<Choice> channelChoices(std::int64_t channels);
// "Off" (tagged ""), the chosen output while it is missing from the list, then every output,
// an AirPlay one followed by " (AirPlay)".
std::vector<Choice> outputChoices(const std::vector<OutputDevice>& outputs, const QString& outputName);

// "Where the window is" (tagged ""), the chosen screen as "NAME (not connected)" while it is
// not among the connected ones, then every connected screen by name, in the given order.
std::vector<Choice> screenChoices(const QStringList& connected, const QString& chosen);

// The idle minutes offered for the screen saver.
inline constexpr std::int64_t idleChoiceMinutes[] = {0, 1, 2, 5, 10, 15, 30};
// "Never", "1 minute idle", "5 minutes idle", …
QString idleTitle(std::int64_t minutes);
std::vector<Choice> idleChoices();

// "Random patterns until it has learned a few samples" below 2, else "7 samples learned".
QString samplesText(std::int64_t learned);

} // namespace orbo::panel
