// The level meter's stream on a real PulseAudio server of the test's own: stopped before the
// server has answered its creation, and kept across a server that dies (-9) and comes back.
// Either way the server must be left with no meter of ours, and the process must live; a
// meter that ended with its server says so.
#include "audio/AudioDevices.h"
#include "audio/pulse/PulsePlatform.h"
#include "audio/pulse/PulseRouting.h"
#include "tests/audio/pulse/EventWait.h"
#include "tests/audio/pulse/PrivatePulseServer.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace orbo::test {
namespace {

class LevelMeter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startServer()) << server.log().toStdString();
        pulse = std::make_unique<PulsePlatform>();
        ASSERT_TRUE(pulse->serverAvailable());
        routing = std::make_unique<PulseRouting>(*pulse);
    }
    void TearDown() override {
        routing.reset();
        pulse.reset();
    }
    bool startServer() { return server.start({PrivatePulseServer::nullSink("speakers", "Speakers")}); }

    // The monitor of the null sink, as the server now numbers it.
    AudioObjectId monitor() const {
        for (const InputDevice& device : AudioDevices::inputDevices(*pulse))
            if (device.name == QLatin1String("Monitor of Speakers")) return device.id;
        return 0;
    }
    // Meter streams the server holds for any client; -1 when it cannot be asked.
    static int metersOnServer() {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")});
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0) return -1;
        return int(pactl.readAllStandardOutput().count("Orbo Visualizer level meter"));
    }

    PrivatePulseServer server;
    std::unique_ptr<PulsePlatform> pulse;
    std::unique_ptr<PulseRouting> routing;
};

TEST_F(LevelMeter, AMeterStoppedBeforeTheServerAnsweredLeavesNoStreamBehind) {
    const AudioObjectId source = monitor();
    ASSERT_NE(source, 0u);
    // The stop follows at once, while the server has not yet answered the stream's creation.
    ASSERT_EQ(routing->startMeter(source), noErr);
    routing->stopMeter();
    // A round trip on the same connection: the server has made the stream and answered.
    ASSERT_NE(monitor(), 0u);
    EXPECT_TRUE(waitFor([] { return metersOnServer() == 0; }, 10))
        << metersOnServer() << " meter streams left on the server";
}

TEST_F(LevelMeter, AMeterOfALostServerIsLetGoAndANewOneRunsOnTheNext) {
    ASSERT_EQ(routing->startMeter(monitor()), noErr);
    ASSERT_TRUE(waitFor([] { return metersOnServer() == 1; }, 10));
    EXPECT_TRUE(routing->meterRunning());

    // The connection the meter was made on is lost and let go before the meter is.
    server.kill();
    ASSERT_TRUE(waitFor([&] { return !pulse->serverAvailable(); }, 10));
    EXPECT_TRUE(waitFor([&] { return !routing->meterRunning(); }, 10)) << "the meter outlived its server";
    ASSERT_TRUE(startServer()) << server.log().toStdString();
    ASSERT_TRUE(waitFor([&] { return pulse->serverAvailable(); }, 10)) << "no reconnection";

    const AudioObjectId source = monitor();
    ASSERT_NE(source, 0u);
    ASSERT_EQ(routing->startMeter(source), noErr); // lets the old meter go first
    EXPECT_TRUE(routing->meterRunning());
    EXPECT_TRUE(waitFor([] { return metersOnServer() == 1; }, 10));
    routing->stopMeter();
    EXPECT_FALSE(routing->meterRunning());
    EXPECT_TRUE(waitFor([] { return metersOnServer() == 0; }, 10));
}

// The kill follows the meter's creation at once, so that the server often dies before it has
// answered: the meter, stopped before or after, ends with the connection, and the next server
// gets a meter that runs.
TEST_F(LevelMeter, AKillWhileTheMeterIsBeingMadeEndsItWithTheConnection) {
    for (const bool stopFirst : {true, false, true, false}) {
        SCOPED_TRACE(stopFirst ? "stopped, then killed" : "killed, then stopped");
        const AudioObjectId source = monitor();
        ASSERT_NE(source, 0u);
        ASSERT_EQ(routing->startMeter(source), noErr);
        if (stopFirst) routing->stopMeter();
        server.kill();
        ASSERT_TRUE(waitFor([&] { return !pulse->serverAvailable(); }, 10));
        EXPECT_TRUE(waitFor([&] { return !routing->meterRunning(); }, 10));
        routing->stopMeter();
        ASSERT_TRUE(startServer()) << server.log().toStdString();
        ASSERT_TRUE(waitFor([&] { return pulse->serverAvailable(); }, 10)) << "no reconnection";
    }
    ASSERT_EQ(routing->startMeter(monitor()), noErr);
    EXPECT_TRUE(waitFor([] { return metersOnServer() == 1; }, 10));
    EXPECT_TRUE(routing->meterRunning());
}

} // namespace
} // namespace orbo::test
