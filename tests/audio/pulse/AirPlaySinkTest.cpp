// Which PulseAudio sinks count as network (AirPlay) speakers, and the server's error codes in words.
#include "audio/pulse/PulsePlatform.h"

#include <gtest/gtest.h>
#include <pulse/def.h>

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

namespace orbo {
namespace {

// Status texts carry the server's words, never a number: codes of ours and "unknown" have
// none (pa_strerror would read -1 as "Access denied").
TEST(PulseErrorText, ServerCodesInWordsOthersWithout) {
    const struct {
        OSStatus status;
        const char* words;
    } cases[] = {{PA_ERR_CONNECTIONTERMINATED, "Connection terminated"},
                 {PA_ERR_KILLED, "Entity killed"},
                 {PA_ERR_NOENTITY, "No such entity"},
                 {0, ""},
                 {-1, ""},
                 {PA_ERR_UNKNOWN, ""},
                 {PA_ERR_MAX, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(PulsePlatform::errorText(c.status).toStdString(), c.words) << c.status;
}

} // namespace
} // namespace orbo
