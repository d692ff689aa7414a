// "Send all sound through Orbo Stereo" on the simulated server: the switch and its undo (by
// the same action and at quit), what a switch found already made undoes, and refusals.
#include "audio/SoundRouter.h"

#include "ModelFixture.h"
#include "audio/sim/SimulatedRouting.h"

namespace orbo::test {
namespace {

// The loopback's output 3 and its monitor 1; speakers 4 (the default) with monitor 2;
// headphones 5 with monitor 6; a microphone 7. Music plays to the speakers, a film to the
// headphones, and a recorder feed already goes to the loopback.
class SoundRouterTest : public ModelFixture {
protected:
    SimulatedRouting routing{platform};
    std::unique_ptr<SoundRouter> router;

    void SetUp() override {
        addOutputWithMonitor(3, "Orbo Stereo", 1);
        addOutputWithMonitor(4, "Speakers", 2);
        addOutputWithMonitor(5, "Headphones", 6);
        platform.addDevice(input(7, "Mic"));
        routing.setInitialDefault(4);
        routing.addStream({101, 4, "Music"});
        routing.addStream({102, 5, "Film"});
        routing.addStream({103, 3, "Recorder feed"});
    }
    SoundRouter& makeRouter(AudioRouting* with) {
        makeModel();
        router = std::make_unique<SoundRouter>(*model, platform, with);
        return *router;
    }
    SoundRouter& makeRouter() { return makeRouter(&routing); }
    std::vector<AudioObjectId> outputsOfStreams() const {
        std::vector<AudioObjectId> outputs;
        for (std::uint32_t id : {101u, 102u, 103u, 104u})
            outputs.push_back(routing.outputOf(id));
        return outputs;
    }
};

TEST_F(SoundRouterTest, TheActionSendsEverythingThroughTheLoopbackAndTheSameActionSendsItBack) {
    SoundRouter& r = makeRouter();
    ASSERT_EQ(model->deviceName(), "Monitor of Orbo Stereo");
    EXPECT_TRUE(r.available());
    EXPECT_FALSE(r.active());

    r.toggle();
    EXPECT_TRUE(r.active());
    EXPECT_TRUE(r.doneHere());
    EXPECT_EQ(r.problem(), "");
    EXPECT_EQ(routing.currentDefault(), 3u);
    EXPECT_EQ(outputsOfStreams(), (std::vector<AudioObjectId>{3, 3, 3, 0}));
    // The speakers that were the default play what the loopback carries.
    EXPECT_EQ(model->outputName(), "Speakers");
    EXPECT_EQ(settings.string(keys::outputDeviceName), "Speakers");
    ASSERT_NE(platform.outputUnit(), nullptr);
    EXPECT_EQ(platform.outputUnit()->device, 4u);

    routing.addStream({104, 3, "Started later"}); // went to the default
    r.toggle();
    EXPECT_FALSE(r.active());
    EXPECT_FALSE(r.doneHere());
    EXPECT_EQ(routing.currentDefault(), 4u);
    // Each moved stream goes back where it came from, a new one to the default, and the
    // feed that played to the loopback before stays there.
    EXPECT_EQ(outputsOfStreams(), (std::vector<AudioObjectId>{4, 5, 3, 4}));
    EXPECT_EQ(model->outputName(), "");
    EXPECT_EQ(platform.outputUnit(), nullptr);
}

TEST_F(SoundRouterTest, QuitPutsBackInputAndPlayThroughUnlessTheUserChangedThem) {
    settings.setValue(keys::inputDeviceName, "Mic");
    settings.setValue(keys::outputDeviceName, "Headphones");
    SoundRouter& r = makeRouter();
    r.sendAllSound();
    EXPECT_EQ(model->deviceName(), "Monitor of Orbo Stereo") << "it listens to the loopback";
    EXPECT_EQ(model->outputName(), "Speakers");

    r.undoOnQuit();
    EXPECT_EQ(routing.currentDefault(), 4u);
    EXPECT_EQ(settings.string(keys::inputDeviceName), "Mic");
    EXPECT_EQ(settings.string(keys::outputDeviceName), "Headphones");

    // A choice the user made meanwhile is theirs.
    r.sendAllSound();
    model->setOutputName("Headphones");
    r.undoOnQuit();
    EXPECT_EQ(model->outputName(), "Headphones");
    EXPECT_EQ(model->deviceName(), "Mic");

    // Quitting when this run did nothing changes nothing.
    routing.setInitialDefault(3);
    r.refresh();
    r.undoOnQuit();
    EXPECT_EQ(routing.currentDefault(), 3u);
}

// Sent through the loopback by an earlier run that did not get to undo it.
TEST_F(SoundRouterTest, FoundOnItIsTickedAndTheActionSendsTheSoundToThePlayThroughOutput) {
    routing.setInitialDefault(3);
    routing.addStream({104, 3, "Music"});
    settings.setValue(keys::outputDeviceName, "Speakers");
    SoundRouter& r = makeRouter();
    EXPECT_TRUE(r.active());
    EXPECT_FALSE(r.doneHere());

    r.toggle();
    EXPECT_EQ(routing.currentDefault(), 4u);
    EXPECT_EQ(routing.outputOf(104), 4u);
    EXPECT_EQ(routing.outputOf(103), 4u) << "without a record every stream leaves the loopback";
    EXPECT_EQ(model->outputName(), "") << "play-through only carried the loopback on";
    EXPECT_FALSE(r.active());
}

TEST_F(SoundRouterTest, UnavailableWithoutBothHalvesOfTheLoopbackOrWithoutRouting) {
    const struct {
        const char* why;
        AudioObjectId removed; // 0: none
        bool withRouting;
    } cases[] = {{"no loopback output", 3, true}, {"no loopback input", 1, true}, {"no routing", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        router.reset();
        model.reset();
        platform.clearFailures();
        std::vector<SimDevice> removed;
        for (const SimDevice& d : platform.devices())
            if (d.id == c.removed) removed.push_back(d);
        if (c.removed) platform.removeDevice(c.removed);
        SoundRouter& r = makeRouter(c.withRouting ? &routing : nullptr);
        EXPECT_FALSE(r.available());
        r.sendAllSound();
        EXPECT_EQ(r.problem(), "Orbo Stereo is not there: start orbo-loopback first.");
        EXPECT_EQ(routing.currentDefault(), 4u);
        EXPECT_EQ(routing.outputOf(101), 4u);
        for (SimDevice& d : removed)
            platform.addDevice(d);
    }
}

TEST_F(SoundRouterTest, ARefusalIsSaidInWordsAndChangesNothing) {
    platform.setStatusText(1, "Access denied");
    routing.failAt(RoutingStep::SetDefaultOutput, 1);
    SoundRouter& r = makeRouter();
    r.toggle();
    EXPECT_EQ(r.problem(),
              "Could not send all sound through Orbo Stereo: the audio server refused (Access denied).");
    EXPECT_FALSE(r.active());
    EXPECT_EQ(routing.outputOf(101), 4u);
    EXPECT_EQ(model->outputName(), "");

    // A stream that cannot move stays where it is; the rest of the switch goes ahead.
    routing.clearFailures();
    routing.failAt(RoutingStep::MoveStream, 1);
    r.toggle();
    EXPECT_EQ(r.problem(), "");
    EXPECT_TRUE(r.active());
    EXPECT_EQ(routing.outputOf(101), 4u);
    EXPECT_EQ(model->outputName(), "Speakers");
}

} // namespace
} // namespace orbo::test
