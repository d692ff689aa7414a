// The advice for a silent input on the simulated server and a manual clock: when it comes,
// what it says and offers, when it goes, and what is metered meanwhile.
#include "audio/SilenceAdvisor.h"

#include "ModelFixture.h"
#include "audio/sim/SimulatedRouting.h"

namespace orbo::test {
namespace {

// The loopback's monitor 1 (the input chosen at start), speakers 4 (the default output)
// with their monitor 2, headphones 5 with their monitor 6.
class SilenceAdvisorTest : public ModelFixture {
protected:
    SimulatedRouting routing{platform};
    std::unique_ptr<SilenceAdvisor> advisor;

    void SetUp() override {
        addOutputWithMonitor(3, "Orbo Stereo", 1);
        addOutputWithMonitor(4, "Speakers", 2);
        addOutputWithMonitor(5, "Headphones", 6);
        routing.setInitialDefault(4);
        routing.setPeak(2, 0.3f); // music on the speakers
    }
    SilenceAdvisor& makeAdvisor() {
        makeModel();
        advisor = std::make_unique<SilenceAdvisor>(*model, platform, &routing, clock);
        return *advisor;
    }
};

TEST_F(SilenceAdvisorTest, TenSilentSecondsWithMusicOnTheSpeakersOfferTheirMonitor) {
    SilenceAdvisor& a = makeAdvisor();
    ASSERT_EQ(model->deviceName(), "Monitor of Orbo Stereo");
    clock.advance(9.9);
    EXPECT_EQ(a.advice(), "");
    EXPECT_EQ(routing.meteredInput(), 0u) << "nothing is metered before the 10 s";

    clock.advance(0.3);
    EXPECT_EQ(routing.meteredInput(), 2u);
    EXPECT_EQ(a.advice(), "No sound from Monitor of Orbo Stereo for 10 seconds, but Speakers is playing.");
    EXPECT_EQ(a.statusLine(), "No sound from Monitor of Orbo Stereo for 10 seconds, but Speakers is playing "
                              "(move the mouse, then use the panel on the left).");
    EXPECT_EQ(a.switchTitle(), "Listen to Monitor of Speakers");

    a.switchInput();
    EXPECT_EQ(model->deviceName(), "Monitor of Speakers");
    EXPECT_EQ(settings.string(keys::inputDeviceName), "Monitor of Speakers");
    EXPECT_EQ(a.advice(), "");
    EXPECT_EQ(routing.meteredInput(), 0u);
    clock.advance(20);
    EXPECT_EQ(a.advice(), "") << "the input is the default output's monitor itself";
}

TEST_F(SilenceAdvisorTest, SilentSpeakersGiveNoAdviceAndAQuietBarKeepsIt) {
    routing.setPeak(2, 0.0005f); // below -60 dB
    SilenceAdvisor& a = makeAdvisor();
    clock.advance(15);
    EXPECT_EQ(routing.meteredInput(), 2u);
    EXPECT_EQ(a.advice(), "");

    routing.setPeak(2, 0.3f);
    clock.advance(0.3);
    EXPECT_NE(a.advice(), "");
    routing.setPeak(2, 0.0f);
    clock.advance(2.5);
    EXPECT_NE(a.advice(), "") << "held through a short quiet";
    clock.advance(1.0);
    EXPECT_EQ(a.advice(), "");
}

TEST_F(SilenceAdvisorTest, SoundOnTheInputEndsTheAdviceAndTheMeter) {
    SilenceAdvisor& a = makeAdvisor();
    clock.advance(10.5);
    ASSERT_NE(a.advice(), "");
    pump(sine(2, 512, 440, 48000, 0.5f));
    clock.advance(0.3);
    EXPECT_EQ(a.advice(), "");
    EXPECT_EQ(routing.meteredInput(), 0u);
}

TEST_F(SilenceAdvisorTest, TheMeterFollowsTheDefaultOutput) {
    SilenceAdvisor& a = makeAdvisor();
    clock.advance(10.5);
    routing.setInitialDefault(5);
    routing.setPeak(6, 0.3f);
    clock.advance(SilenceAdvisor::lookUpInterval + 0.3);
    EXPECT_EQ(routing.meteredInput(), 6u);
    EXPECT_EQ(a.advice(), "No sound from Monitor of Orbo Stereo for 10 seconds, but Headphones is playing.");
}

// The server goes and comes back between two checks: capture is listening again before the
// advisor could see it stop, and the meter it had made ended with the old connection.
TEST_F(SilenceAdvisorTest, AMeterThatEndedWithTheServerIsMadeAgain) {
    SilenceAdvisor& a = makeAdvisor();
    clock.advance(10.5);
    ASSERT_NE(a.advice(), "");
    platform.loseServer(11);
    platform.restoreServer();
    ASSERT_TRUE(model->running());
    ASSERT_FALSE(routing.meterRunning());

    clock.advance(SilenceAdvisor::holdSeconds + 1.0);
    EXPECT_TRUE(routing.meterRunning());
    EXPECT_EQ(routing.meteredInput(), 2u);
    EXPECT_EQ(a.advice(), "No sound from Monitor of Orbo Stereo for 10 seconds, but Speakers is playing.");
}

} // namespace
} // namespace orbo::test
