// Which PulseAudio sinks count as network (AirPlay) speakers.
#include "audio/pulse/PulsePlatform.h"

#include <gtest/gtest.h>

namespace orbo {
namespace {

TEST(AirPlaySink, ByNameFlagOrRaopProperty) {
    const struct {
        const char* name;
        bool network;
        std::vector<std::string> keys;
        bool airplay;
    } cases[] = {
        {"raop_client.Kitchen.local", false, {}, true},
        {"raop_sink.LivingRoom", false, {}, true},
        {"tunnel.host.sink", true, {"device.description"}, true},
        {"alsa_output.pci", false, {"raop.ip", "device.description"}, true},
        {"alsa_output.pci", false, {"device.raop", "device.description"}, false},
        {"my_raop_client", false, {}, false},
        {nullptr, false, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PulsePlatform::isAirPlaySink(c.name, c.network, c.keys), c.airplay)
            << (c.name ? c.name : "null");
}

TEST(AirPlaySink, SourceAndSinkIdsNeverCollideOrAreZero) {
    EXPECT_NE(PulsePlatform::sourceId(0), 0u);
    EXPECT_NE(PulsePlatform::sinkId(0), 0u);
    EXPECT_NE(PulsePlatform::sourceId(7), PulsePlatform::sinkId(7));
}

} // namespace
} // namespace orbo
