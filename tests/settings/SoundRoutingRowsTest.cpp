// The panel's rows that get sound to the input, on a display model over the simulated server:
// where they sit, the "Send all sound through Orbo Stereo" checkbox and its refusal, and the
// silence advice with its button.
#include "audio/DisplayModel.h"
#include "audio/SilenceAdvisor.h"
#include "audio/SoundRouter.h"
#include "audio/sim/SimulatedRouting.h"
#include "render/view/PanelParts.h"
#include "render/view/SaverFace.h"
#include "settings/AudioSettingsPanel.h"
#include "store/SettingsStore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLayout>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace orbo;

namespace {

// build() runs inside each test, so the test chooses the devices before the model and panel first
// read them.
class SoundRoutingRowsTest : public ::testing::Test {
protected:
    // Members start in declaration order, and settings uses dir.filePath, so dir must come first.
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("OrboDisplay.ini")};
    SimulatedPlatform platform;
    SimulatedRouting routing{platform};
    ManualClock clock;
    // These are destroyed in reverse order, so the panel goes first, then saver, advisor and
    // router, each before the model they hold references to.
    std::unique_ptr<DisplayModel> model;
    std::unique_ptr<SoundRouter> router;
    std::unique_ptr<SilenceAdvisor> advisor;
    std::unique_ptr<SaverFace> saver;
    std::unique_ptr<AudioSettingsPanel> panel;

    // Speakers 4 (the default, with music) and their monitor 2; with the loopback, its output
    // 3 and monitor 1, the input chosen at start.
    void build(bool withLoopback) {
        if (withLoopback) addOutput(3, "Orbo Stereo", 1);
        addOutput(4, "Speakers", 2);
        // Speakers is the server's default output, and its monitor 2 has a peak of 0.3, which is
        // what lets the advice say Speakers is playing.
        routing.setInitialDefault(4);
        routing.setPeak(2, 0.3f);
        model = std::make_unique<DisplayModel>(platform, settings, clock,
                                               DisplayModelOptions{dir.filePath("clips.json"), nullptr});
        router = std::make_unique<SoundRouter>(*model, platform, &routing);
        advisor = std::make_unique<SilenceAdvisor>(*model, platform, &routing, clock);
        saver = std::make_unique<SaverFace>(settings);
        panel = std::make_unique<AudioSettingsPanel>(*model, *saver, settings,
                                                     LoginItem(dir.filePath("autostart.desktop"), "x", {}));
        panel->addSoundRouting(*router, *advisor);
        // Lets queued work from construction run before any test looks at the widgets.
        QCoreApplication::processEvents();
    }
    void addOutput(AudioObjectId id, const QString& name, AudioObjectId monitorId) {
        platform.addDevice({id, name, {}, {2}, 48000});
        // The monitor entry ends with a true flag and the id of the output it belongs to.
        platform.addDevice({monitorId, "Monitor of " + name, {2}, {}, 48000, 0, true, id});
    }
    template <typename T = QWidget> T* find(const char* name) {
        // Looks up by objectName. A miss records a failure but still returns null, so the test
        // goes on.
        auto* widget = panel->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // isHidden, not isVisible: the panel is never put on screen, so isVisible would read false for
    // every child.
    bool shown(const char* name) { return !find(name)->isHidden(); }
};

TEST_F(SoundRoutingRowsTest, TheCheckboxSitsUnderTheInputHelpAndShowsTheServersState) {
    build(true);
    QLayout* column = panel->layout();
    // The routing row must come directly after the input help in the panel's top-level layout.
    EXPECT_EQ(column->indexOf(find("soundRouting")), column->indexOf(find("inputHelp")) + 1);
    auto* box = find<QCheckBox>("sendAllSound");
    EXPECT_EQ(box->text(), "Send all sound through Orbo Stereo");
    EXPECT_TRUE(shown("soundRouting"));
    EXPECT_FALSE(box->isChecked());

    box->click();
    EXPECT_TRUE(box->isChecked());
    // Ticking makes the loopback 3 the server default, while the model's output name stays
    // Speakers.
    EXPECT_EQ(routing.currentDefault(), 3u);
    EXPECT_EQ(model->outputName(), "Speakers");
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(routing.currentDefault(), 4u);

    // Made so elsewhere: ticked once the panel looks again.
    routing.setInitialDefault(3);
    // refresh() re-reads the server, which is how a default changed outside the panel reaches the
    // box.
    router->refresh();
    EXPECT_TRUE(box->isChecked());
}

TEST_F(SoundRoutingRowsTest, ARefusalShowsInRedAndLeavesTheBoxUnticked) {
    build(true);
    platform.setStatusText(1, "Access denied");
    // The default-output step fails with status 1, whose text was set just before, so the red
    // message quotes it.
    routing.failAt(RoutingStep::SetDefaultOutput, 1);
    find<QCheckBox>("sendAllSound")->click();
    EXPECT_FALSE(find<QCheckBox>("sendAllSound")->isChecked());
    EXPECT_TRUE(shown("routingProblem"));
    EXPECT_EQ(find<QLabel>("routingProblem")->text(),
              "Could not send all sound through Orbo Stereo: the audio server refused (Access denied).");
}

TEST_F(SoundRoutingRowsTest, TheAdviceOffersTheSpeakersMonitorAndItsButtonSwitches) {
    build(false);
    // With no loopback there is no checkbox, and with no advice yet the whole row stays hidden.
    EXPECT_FALSE(shown("soundRouting")) << "no loopback and no advice: nothing to show";
    model->setDeviceName("Monitor of Orbo Stereo"); // gone: nothing is captured
    EXPECT_FALSE(model->running());

    // An input that runs but hears nothing: the loopback's monitor stands in for any.
    addOutput(3, "Orbo Stereo", 1);
    // The model must re-read the devices before it can open the monitor that was just added.
    model->refreshDevices();
    model->setDeviceName("Monitor of Orbo Stereo");
    ASSERT_TRUE(model->running());
    // 10.5 s on the manual clock of a running but silent input; the advice reports this as 10
    // seconds.
    clock.advance(10.5);
    EXPECT_TRUE(shown("soundRouting"));
    EXPECT_EQ(find<QLabel>("silenceAdvice")->text(),
              "No sound from Monitor of Orbo Stereo for 10 seconds, but Speakers is playing.");
    auto* listen = find<panel::PlainButton>("listenToMonitor");
    EXPECT_EQ(listen->text(), "Listen to Monitor of Speakers");
    listen->click();
    // Clicking switches the model's input to the monitor of the playing default, and the advice
    // and its button hide again.
    EXPECT_EQ(model->deviceName(), "Monitor of Speakers");
    EXPECT_FALSE(shown("silenceAdvice"));
    EXPECT_FALSE(shown("listenToMonitor"));
}

} // namespace
