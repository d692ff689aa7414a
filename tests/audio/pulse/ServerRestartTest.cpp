// The display model on a real PulseAudio server that dies (-9) at every step of the model's
// way back after an earlier loss: while it lists the devices, makes its capture stream,
// connects it, and starts play-through. Each time the model must live through it, say so,
// and listen and play through again once the server returns.
#include "audio/DisplayModel.h"
#include "audio/pulse/PulsePlatform.h"
#include "tests/audio/CaptureProbe.h"
#include "tests/audio/pulse/EventWait.h"
#include "tests/audio/pulse/InterruptingPlatform.h"
#include "tests/audio/pulse/PrivatePulseServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace orbo::test {
namespace {

// How the kill meets the step it interrupts.
enum class Kill {
    Noticed,   // the platform's loop thread has seen the connection end before the step runs
    Unnoticed, // the step runs while the loop thread may still be taking the connection down
};

class ServerRestart : public ::testing::TestWithParam<Kill> {
protected:
    ServerRestart() : settings(dir.filePath("settings.ini")) {
        settings.setValue(keys::inputDeviceName, "Monitor of Orbo Stereo");
        settings.setValue(keys::outputDeviceName, "Speakers");
    }
    void SetUp() override {
        ASSERT_TRUE(startServer()) << server.log().toStdString();
        pulse = std::make_unique<PulsePlatform>();
        ASSERT_TRUE(pulse->serverAvailable());
        platform = std::make_unique<InterruptingPlatform>(*pulse);
        model = std::make_unique<DisplayModel>(*platform, settings, SystemClock::instance(),
                                               DisplayModelOptions{dir.filePath("clips.json"), nullptr});
    }
    void TearDown() override {
        model.reset();
        platform.reset();
        pulse.reset();
    }
    bool startServer() {
        return server.start({PrivatePulseServer::nullSink("orbo_stereo", "Orbo Stereo"),
                             PrivatePulseServer::nullSink("speakers", "Speakers")});
    }
    // Capture and play-through run, and the null sink's monitor delivers samples.
    bool listening(double seconds) {
        CaptureState& cs = CaptureProbe::of(*model);
        if (!waitFor([&] { return model->running() && cs.outEnabled.load(); }, seconds)) return false;
        const std::int64_t from = cs.writeIndex.load();
        return waitFor([&] { return cs.writeIndex.load() > from; }, seconds);
    }
    // Called from inside the model's own calls too, so it waits without running the event
    // loop: what the loss posts to the main thread comes after the interrupted step, as in
    // the application.
    void killServer(Kill kill) {
        server.kill();
        QElapsedTimer waited;
        waited.start();
        while (kill == Kill::Noticed && pulse->serverAvailable() && waited.elapsed() < 5000)
            QThread::msleep(1);
    }
    std::string state() const {
        return "status \"" + model->status().toStdString() + "\", output status \"" +
               model->outputStatus().toStdString() + "\"";
    }

    QTemporaryDir dir;
    SettingsStore settings;
    PrivatePulseServer server;
    std::unique_ptr<PulsePlatform> pulse;
    std::unique_ptr<InterruptingPlatform> platform;
    std::unique_ptr<DisplayModel> model;
};

TEST_P(ServerRestart, TheModelSurvivesALossAtEveryStepOfItsWayBack) {
    ASSERT_TRUE(listening(10)) << state();
    int steps = 0;
    for (int k = 1;; ++k) {
        // The first loss: the model waits for the server.
        killServer(Kill::Noticed);
        ASSERT_TRUE(waitFor([&] { return !model->running(); }, 10)) << "the loss went unseen";

        // The server comes back, and dies again just before step k of the way back.
        int calls = 0;
        std::string interrupted;
        platform->beforeStep = [&](const char* step) {
            if (++calls != k) return;
            interrupted = step;
            killServer(GetParam());
        };
        ASSERT_TRUE(startServer()) << server.log().toStdString();
        const bool arrived = waitFor([&] { return !interrupted.empty() || listening(0.05); }, 15);
        platform->beforeStep = nullptr;
        ASSERT_TRUE(arrived) << "neither step " << k << " nor capture came; " << state();
        if (interrupted.empty()) {
            steps = calls; // the whole way back has fewer steps than k: every one was tried
            break;
        }
        SCOPED_TRACE("the server died before step " + std::to_string(k) + ", " + interrupted);
        // Back for good: the model listens and plays through again by itself.
        ASSERT_TRUE(startServer()) << server.log().toStdString();
        ASSERT_TRUE(listening(15)) << state();
        EXPECT_EQ(model->status(), "");
        EXPECT_EQ(model->outputStatus(), "");
    }
    std::printf("the way back took %d steps that reach the server\n", steps);
    EXPECT_GE(steps, 8) << "two device lists and two streams, each looked up, made and connected";
}

INSTANTIATE_TEST_SUITE_P(Kill, ServerRestart, ::testing::Values(Kill::Noticed, Kill::Unnoticed),
                         [](const auto& info) {
                             return info.param == Kill::Noticed ? std::string("Noticed")
                                                                : std::string("Unnoticed");
                         });

} // namespace
} // namespace orbo::test
