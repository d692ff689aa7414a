// The audio inputs and outputs as value records, read through the platform layer.
// Query failures never raise: unreadable devices are left out, unreadable names become
// "Device <id>", an unreadable transport counts as not AirPlay.
#pragma once

#include "audio/AudioPlatform.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orbo {

struct InputDevice {
    AudioObjectId id = 0;
    QString name;
    std::int64_t inputChannels = 0;
    bool operator==(const InputDevice&) const = default;
};

struct OutputDevice {
    AudioObjectId id = 0;
    QString name;
    bool airplay = false;
    bool operator==(const OutputDevice&) const = default;
};

size_t qHash(const InputDevice& device, size_t seed = 0);
size_t qHash(const OutputDevice& device, size_t seed = 0);

namespace AudioDevices {
std::vector<AudioObjectId> allDevices(AudioPlatform& platform);
std::vector<InputDevice> inputDevices(AudioPlatform& platform);
std::vector<OutputDevice> outputDevices(AudioPlatform& platform);
QString name(AudioPlatform& platform, AudioObjectId id);
std::optional<QString> defaultInputName(AudioPlatform& platform);
// The name of the input that carries what the default output plays.
std::optional<QString> defaultOutputMonitorName(AudioPlatform& platform);
} // namespace AudioDevices

// Case-insensitive containment under Unicode case folding.
bool containsFolded(const QString& haystack, const QString& needle);

} // namespace orbo
