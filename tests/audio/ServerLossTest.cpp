// The audio server going away and coming back, a unit ended by the server, and play-through
// that comes back with its output.
#include "ModelFixture.h"

namespace orbo::test {
namespace {

class ServerLoss : public ModelFixture {
protected:
    void SetUp() override {
        platform.addDevice(input(1, "Monitor of Orbo Stereo"));
        platform.addDevice(output(2, "Speaker"));
        settings.setValue(keys::outputDeviceName, "Speaker");
        platform.setStatusText(11, "Connection terminated");
        platform.setStatusText(12, "Entity killed");
    }
    bool playingThroughTo(AudioObjectId device) const {
        return platform.outputUnit() && platform.outputUnit()->device == device &&
               CaptureProbe::of(*model).outEnabled.load() && model->outputStatus().isEmpty();
    }
};

TEST_F(ServerLoss, StatusShowsTheLossAndTheInputReopensWhenItAppearsAgain) {
    DisplayModel& m = makeModel();
    ASSERT_TRUE(m.running());

    platform.loseServer(11);
    EXPECT_FALSE(m.running());
    EXPECT_EQ(
        m.status(),
        "Could not listen to Monitor of Orbo Stereo: the audio server went away (Connection terminated).");
    EXPECT_EQ(m.outputStatus(),
              "Could not play through Speaker: the audio server went away (Connection terminated).");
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
    platform.failUnit(CaptureProbe::of(m).unit, 12);
    EXPECT_FALSE(m.running());
    EXPECT_EQ(
        m.status(),
        "Could not listen to Monitor of Orbo Stereo: the audio server ended the recording (Entity killed).");

    platform.announceDeviceChange();
    EXPECT_TRUE(m.running());

    platform.failUnit(CaptureProbe::of(m).outUnit, 12);
    EXPECT_TRUE(m.running());
    EXPECT_FALSE(CaptureProbe::of(m).outEnabled.load());
    EXPECT_EQ(m.outputStatus(),
              "Could not play through Speaker: the audio server ended the playback (Entity killed).");
}

// Speakers plugged in after the program chose them, or unplugged and plugged in again.
TEST_F(ServerLoss, PlayThroughStartsWhenItsOutputAppearsAndAgainWhenItReturns) {
    platform.removeDevice(2);
    DisplayModel& m = makeModel();
    ASSERT_TRUE(m.running());
    EXPECT_EQ(m.outputStatus(), "Speaker is not available right now.");

    platform.addDevice(output(2, "Speaker"));
    platform.announceDeviceChange();
    EXPECT_TRUE(playingThroughTo(2));

    // Unplugged: the server ends the stream, then the device leaves the list.
    platform.failUnit(CaptureProbe::of(m).outUnit, 12);
    platform.removeDevice(2);
    platform.announceDeviceChange();
    EXPECT_EQ(m.outputStatus(), "Speaker is not available right now.");
    platform.addDevice(output(22, "Speaker"));
    platform.announceDeviceChange();
    EXPECT_TRUE(playingThroughTo(22)) << "by name, under its new id";

    // Turned off by the user: a device that comes and goes starts nothing.
    m.setOutputName("");
    platform.removeDevice(22);
    platform.announceDeviceChange();
    platform.addDevice(output(2, "Speaker"));
    platform.announceDeviceChange();
    EXPECT_EQ(platform.outputUnit(), nullptr);
    EXPECT_EQ(m.outputStatus(), "");
}

// A restarted server (PipeWire) may bring the sinks back after the sources: capture
// reopens first, play-through once its output is listed.
TEST_F(ServerLoss, AfterARestartPlayThroughFollowsItsOutputBack) {
    DisplayModel& m = makeModel();
    ASSERT_TRUE(playingThroughTo(2));
    platform.loseServer(11);
    platform.removeDevice(1);
    platform.removeDevice(2);
    platform.restoreServer();

    platform.addDevice(input(11, "Monitor of Orbo Stereo"));
    platform.announceDeviceChange();
    ASSERT_TRUE(m.running());
    EXPECT_EQ(m.outputStatus(), "Speaker is not available right now.");
    EXPECT_EQ(platform.outputUnit(), nullptr);

    platform.addDevice(output(12, "Speaker"));
    platform.announceDeviceChange();
    EXPECT_TRUE(playingThroughTo(12));
    EXPECT_EQ(settings.string(keys::outputDeviceName), "Speaker");
}

} // namespace
} // namespace orbo::test
