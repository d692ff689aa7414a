// The audio server going away and coming back, and a unit ended by the server.
#include "ModelFixture.h"

namespace orbo::test {
namespace {

class ServerLoss : public ModelFixture {
protected:
    void SetUp() override {
        platform.addDevice(input(1, "Monitor of Orbo Stereo"));
        platform.addDevice(output(2, "Speaker"));
        settings.setValue(keys::outputDeviceName, "Speaker");
    }
};

TEST_F(ServerLoss, StatusShowsTheLossAndTheInputReopensWhenItAppearsAgain) {
    DisplayModel& m = makeModel();
    ASSERT_TRUE(m.running());

    platform.loseServer(11);
    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.status(), "Could not listen to Monitor of Orbo Stereo: audio server failed (11)");
    EXPECT_EQ(m.outputStatus(), "Could not play through Speaker: audio server failed (11)");
    EXPECT_EQ(platform.liveUnits(), 0);
    clock.advance(1.0); // ticks go on; nothing to read
    EXPECT_FALSE(m.displayMix(4096));

    // The server returns with new ids and, at first, without the device.
    platform.removeDevice(1);
    platform.removeDevice(2);
    platform.restoreServer();
    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.deviceName(), "Monitor of Orbo Stereo") << "the choice is kept while the device is away";

    platform.addDevice(input(11, "Monitor of Orbo Stereo"));
    platform.addDevice(output(12, "Speaker"));
    platform.announceDeviceChange();
    EXPECT_TRUE(m.running());
    EXPECT_EQ(m.status(), "");
    EXPECT_EQ(platform.inputUnit()->device, 11u);
    ASSERT_NE(platform.outputUnit(), nullptr);
    EXPECT_EQ(platform.outputUnit()->device, 12u);
    EXPECT_EQ(m.outputStatus(), "");
    EXPECT_EQ(settings.string(keys::inputDeviceName), "Monitor of Orbo Stereo");
}

TEST_F(ServerLoss, ServerAwayAtLaunchChoosesWhenItArrives) {
    platform.loseServer(6);
    DisplayModel& m = makeModel();
    EXPECT_EQ(m.status(), "No audio input found.");
    EXPECT_EQ(m.startupChoice(), DisplayModel::InputChoice::None);

    platform.restoreServer();
    EXPECT_TRUE(m.running());
    EXPECT_EQ(m.startupChoice(), DisplayModel::InputChoice::Preferred);
    EXPECT_EQ(settings.string(keys::inputDeviceName), "Monitor of Orbo Stereo");
}

TEST_F(ServerLoss, UnitEndedByTheServerIsReportedAndReopenedWhenTheDeviceReturns) {
    DisplayModel& m = makeModel();
    platform.failUnit(CaptureProbe::of(m).unit, 5);
    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.status(), "Could not listen to Monitor of Orbo Stereo: capture failed (5)");

    platform.announceDeviceChange();
    EXPECT_TRUE(m.running());

    platform.failUnit(CaptureProbe::of(m).outUnit, 5);
    EXPECT_TRUE(m.running());
    EXPECT_FALSE(CaptureProbe::of(m).outEnabled.load());
    EXPECT_EQ(m.outputStatus(), "Could not play through Speaker: playback failed (5)");
}

} // namespace
} // namespace orbo::test
