/*
 * Lists audio inputs and outputs as value records by asking the platform layer about each device.
 * Both lists start from allDevices and keep only devices with channels in the wanted scope. Every
 * query failure is turned into a result: an empty list, a fallback name, no AirPlay flag or no
 * name.
 */
#include "audio/AudioDevices.h"

#include <QHash>
#include <numeric>

namespace orbo {

size_t qHash(const InputDevice& device, size_t seed) {
    // Hashes the same fields the defaulted == compares, so equal records hash alike.
    return qHashMulti(seed, device.id, device.name, device.inputChannels);
}

size_t qHash(const OutputDevice& device, size_t seed) {
    return qHashMulti(seed, device.id, device.name, device.airplay);
}

bool containsFolded(const QString& haystack, const QString& needle) {
    // Both sides are folded, so "mic" is found in "USB MIC".
    return haystack.toCaseFolded().contains(needle.toCaseFolded());
}

namespace AudioDevices {

namespace {
// Total channels over all streams in the scope; 0 when the layout cannot be read.
std::int64_t channelCount(AudioPlatform& platform, AudioObjectId id, Scope scope) {
    std::vector<std::uint32_t> streams;
    if (platform.streamConfiguration(id, scope, streams) != noErr) return 0;
    // The streams' channel counts are summed; no streams gives 0, which leaves the device out of
    // that scope's list.
    return std::accumulate(streams.begin(), streams.end(), std::int64_t(0));
}

std::optional<QString> nameOf(AudioPlatform& platform, OSStatus status, AudioObjectId id) {
    // An id of 0 means there is no such device, so the result is none rather than "Device 0".
    if (status != noErr || id == 0) return std::nullopt;
    return name(platform, id);
}
} // namespace

std::vector<AudioObjectId> allDevices(AudioPlatform& platform) {
    std::vector<AudioObjectId> ids;
    // A failed query yields an empty list, so both device lists come back empty too.
    if (platform.deviceList(ids) != noErr) return {};
    return ids;
}

std::vector<InputDevice> inputDevices(AudioPlatform& platform) {
    std::vector<InputDevice> list;
    for (AudioObjectId id : allDevices(platform)) {
        const std::int64_t channels = channelCount(platform, id, Scope::Input);
        if (channels > 0) list.push_back({id, name(platform, id), channels});
    }
    return list;
}

std::vector<OutputDevice> outputDevices(AudioPlatform& platform) {
    std::vector<OutputDevice> list;
    for (AudioObjectId id : allDevices(platform)) {
        if (channelCount(platform, id, Scope::Output) <= 0) continue;
        std::uint32_t transport = 0;
        if (platform.transportType(id, transport) != noErr) transport = 0;
        list.push_back({id, name(platform, id), transport == kTransportTypeAirPlay});
    }
    return list;
}

QString name(AudioPlatform& platform, AudioObjectId id) {
    QString value;
    if (platform.deviceName(id, value) != noErr || value.isNull())
        return QStringLiteral("Device ") + QString::number(id);
    return value;
}

std::optional<QString> defaultInputName(AudioPlatform& platform) {
    AudioObjectId id = 0;
    const OSStatus status = platform.defaultInputDevice(id);
    return nameOf(platform, status, id);
}

std::optional<QString> defaultOutputMonitorName(AudioPlatform& platform) {
    AudioObjectId id = 0;
    const OSStatus status = platform.defaultOutputMonitor(id);
    return nameOf(platform, status, id);
}

} // namespace AudioDevices
} // namespace orbo
