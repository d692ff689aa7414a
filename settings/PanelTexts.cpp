/*
 * Turns the panel's raw values into the texts and pop-up items it shows. Each function builds a
 * fresh string or vector on every call and keeps no state. Numbers are formatted through printf or
 * the controls' helpers. The choice lists put a fixed or fallback item ahead of the live devices,
 * so that a saved choice that is no longer listed still has an item whose tag matches it.
 */
#include "settings/PanelTexts.h"

#include "render/view/ControlsTexts.h"

#include <algorithm>
#include <cstdio>

namespace orbo::panel {

namespace {

// printf formatting of one double, as the texts are defined (round half to even, "-0").
QString printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

} // namespace

QString gainText(double db) {
    // Compared before formatting because "%+.0f" would print "+0 dB". Negative zero also compares
    // equal to 0 and gets this text. A small value such as 0.2 still rounds to "+0 dB".
    if (db == 0) return QStringLiteral("0 dB");
    return printed("%+.0f dB", db);
}

bool limiterOff(double strength) {
    // Written as a negated ">=" so that NaN, which compares false, counts as off. For example,
    // 0.009 is off and 0.01 is on.
    return !(strength >= 0.01);
}

QString limiterText(double strength) {
    if (limiterOff(strength)) return QStringLiteral("Off");
    return controls::percentText(strength);
}

QString holdAtText(double db) {
    return printed("%.0f dB", db);
}

QString delayText(double ms) {
    return controls::truncatedNumber(ms) + QStringLiteral(" ms");
}

std::vector<Choice> inputChoices(const std::vector<InputDevice>& devices, bool deviceFound,
                                 const QString& deviceName) {
    std::vector<Choice> choices;
    // The placeholder is tagged with the saved name, so a selection by that name lands on
    // "Choose…" while no listed device carries it.
    if (!deviceFound) choices.push_back({QStringLiteral("Choose…"), deviceName});
    for (const InputDevice& device : devices)
        choices.push_back({device.name, device.name});
    return choices;
}

std::int64_t selectedChannels(const std::optional<InputDevice>& selected) {
    // With no chosen input the count is 2, which keeps the channel row hidden.
    return selected ? selected->inputChannels : 2;
}

bool showsChannelRow(std::int64_t channels) {
    return channels >= 3;
}

std::vector<Choice> channelChoices(std::int64_t channels) {
    // The division rounds odd counts up, so 5 channels give 3 pairs, the last being "5 + 6". The
    // clamp turns zero or negative counts into no items and caps the list at 32 pairs (64
    // channels).
    const std::int64_t pairs = std::clamp<std::int64_t>((channels + 1) / 2, 0, 32);
    std::vector<Choice> choices;
    for (std::int64_t i = 0; i < pairs; ++i)
        choices.push_back(
            {QStringLiteral("%1 + %2").arg(2 * i + 1).arg(2 * i + 2), QVariant::fromValue(qint64(i))});
    return choices;
}

std::vector<Choice> outputChoices(const std::vector<OutputDevice>& outputs, const QString& outputName) {
    // The null QString tag matches an empty saved output name, so "no output" selects "Off".
    std::vector<Choice> choices{{QStringLiteral("Off"), QString()}};
    const bool listed = std::any_of(outputs.begin(), outputs.end(),
                                    [&](const OutputDevice& device) { return device.name == outputName; });
    // A chosen speaker that is switched off stays chosen, and shows so.
    if (!outputName.isEmpty() && !listed) choices.push_back({outputName, outputName});
    // The tag is always the bare name, without the " (AirPlay)" suffix, so it matches what is
    // saved.
    for (const OutputDevice& device : outputs)
        choices.push_back(
            {device.airplay ? device.name + QStringLiteral(" (AirPlay)") : device.name, device.name});
    return choices;
}

std::vector<Choice> screenChoices(const QStringList& connected, const QString& chosen) {
    std::vector<Choice> choices{{QStringLiteral("Where the window is"), QString()}};
    // A screen that is unplugged stays chosen, and comes back into use when it does.
    if (!chosen.isEmpty() && !connected.contains(chosen))
        choices.push_back({chosen + QStringLiteral(" (not connected)"), chosen});
    for (const QString& name : connected)
        choices.push_back({name, name});
    return choices;
}

QString idleTitle(std::int64_t minutes) {
    // Zero minutes means the saver never starts on its own; one minute gets the singular word.
    if (minutes == 0) return QStringLiteral("Never");
    if (minutes == 1) return QStringLiteral("1 minute idle");
    return QStringLiteral("%1 minutes idle").arg(minutes);
}

std::vector<Choice> idleChoices() {
    std::vector<Choice> choices;
    // Tagged as qint64, matching the stored integer type of the idle setting.
    for (std::int64_t minutes : idleChoiceMinutes)
        choices.push_back({idleTitle(minutes), QVariant::fromValue(qint64(minutes))});
    return choices;
}

QString samplesText(std::int64_t learned) {
    // Counts of 0 and 1, and any negative count, get the placeholder sentence.
    if (learned < 2) return QStringLiteral("Random patterns until it has learned a few samples");
    return QStringLiteral("%1 samples learned").arg(learned);
}

} // namespace orbo::panel
