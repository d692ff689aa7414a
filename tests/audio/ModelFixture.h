// A display model on the simulated platform with a private settings file, a private clip
// file and a manual clock.
#pragma once

#include "audio/DisplayModel.h"
#include "audio/sim/SimulatedPlatform.h"
#include "tests/audio/CaptureProbe.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace orbo {
inline void PrintTo(const InputDevice& d, std::ostream* os) {
    *os << '{' << d.id << ", \"" << d.name.toStdString() << "\", " << d.inputChannels << '}';
}
inline void PrintTo(const OutputDevice& d, std::ostream* os) {
    *os << '{' << d.id << ", \"" << d.name.toStdString() << "\", " << d.airplay << '}';
}
} // namespace orbo

namespace orbo::test {

// Per-channel blocks of a signal, kept alive for pumping.
struct Block {
    std::vector<std::vector<float>> data;
    std::vector<const float*> pointers;

    Block(int channels, int frames, float value = 0) : data(channels, std::vector<float>(frames, value)) {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    int frames() const { return data.empty() ? 0 : int(data[0].size()); }
    std::span<const float* const> span() const { return pointers; }
};

// A sine of the given frequency and amplitude on every channel, starting at phase sample.
inline Block sine(int channels, int frames, double hz, double rate, float amplitude = 1.0f,
                  long long phase = 0) {
    Block block(channels, frames);
    for (int i = 0; i < frames; ++i) {
        const auto v = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(phase + i) / rate));
        for (auto& channel : block.data)
            channel[i] = v;
    }
    return block;
}

class ModelFixture : public ::testing::Test {
protected:
    ModelFixture() : settings(dir.filePath("settings.ini")) {}

    DisplayModel& makeModel() {
        model = std::make_unique<DisplayModel>(platform, settings, clock,
                                               DisplayModelOptions{dir.filePath("clips.json"), nullptr});
        return *model;
    }

    static SimDevice input(AudioObjectId id, const QString& name, std::uint32_t channels = 2,
                           double rate = 48000) {
        return SimDevice{id, name, {channels}, {}, rate};
    }
    static SimDevice output(AudioObjectId id, const QString& name, std::uint32_t transport = 0) {
        return SimDevice{id, name, {}, {2}, 48000, transport};
    }

    // An output with the input that carries what it plays ("Monitor of <name>").
    void addOutputWithMonitor(AudioObjectId id, const QString& name, AudioObjectId monitorId) {
        platform.addDevice(output(id, name));
        SimDevice monitor = input(monitorId, "Monitor of " + name);
        monitor.monitorOf = id;
        platform.addDevice(monitor);
    }

    // Pumps the same block n times.
    void pump(const Block& block, int times = 1) {
        for (int i = 0; i < times; ++i)
            ASSERT_EQ(platform.pumpInput(block.span(), block.frames()), noErr);
    }

    static void processEvents() { QCoreApplication::processEvents(); }

    QTemporaryDir dir;
    SettingsStore settings;
    SimulatedPlatform platform;
    ManualClock clock;
    std::unique_ptr<DisplayModel> model;
};

} // namespace orbo::test
