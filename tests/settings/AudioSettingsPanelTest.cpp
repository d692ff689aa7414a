// The audio settings panel on a display model over the simulated platform, a saver stand-in
// and a private autostart folder: its rows in order, when each shows, what picking an item
// writes, the screens of the "Screen" row, the limiter's "Hold at", "Reset", "Forget" and "Open at login".
#include "settings/AudioSettingsPanel.h"

#include "audio/DisplayModel.h"
#include "audio/sim/SimulatedPlatform.h"
#include "render/view/PanelParts.h"
#include "render/view/SaverFace.h"
#include "render/view/SliderRow.h"
#include "saver/fake/FakeWindowSystem.h"
#include "settings/PanelRows.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLayout>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace orbo;

namespace {

// The screen saver's face with a start that only counts.
class FakeSaver : public SaverFace {
public:
    using SaverFace::SaverFace;
    // Counts calls to start(), so the "Start now" test can check that one click reached the saver
    // exactly once.
    int starts = 0;
    void start() override { ++starts; }
};

// Members are built in declaration order, so dir exists before settings takes a path in it, and
// saver gets *settings only after settings is made; panel is declared last, so it is destroyed
// first, before the model, saver and store it was handed.
class AudioSettingsPanelTest : public ::testing::Test {
protected:
    // Every file the panel, model and store write lands in this folder, which is removed with the
    // fixture.
    QTemporaryDir dir;
    // One store is shared by model, saver and panel, so the tests can write a key here and watch
    // the panel follow, or click the panel and read the key back.
    std::unique_ptr<SettingsStore> settings =
        std::make_unique<SettingsStore>(dir.filePath("OrboDisplay.ini"));
    SimulatedPlatform platform;
    ManualClock clock;
    // Held by pointer so it can be built in SetUp, after the devices have been added to the
    // platform.
    std::unique_ptr<DisplayModel> model;
    FakeSaver saver{*settings};
    // Held by pointer so a test can build a fresh panel after changing the saver, as the
    // password-note test does.
    std::unique_ptr<AudioSettingsPanel> panel;

    void SetUp() override {
        // An input-only device at 48000 Hz with the given channel count and no output channels.
        auto input = [](AudioObjectId id, const char* name, std::uint32_t channels) {
            return SimDevice{id, name, {channels}, {}, 48000};
        };
        // An output-only stereo device at 48000 Hz; the transport defaults to 0 unless a test
        // passes one.
        auto output = [](AudioObjectId id, const char* name, std::uint32_t transport = 0) {
            return SimDevice{id, name, {}, {2}, 48000, transport};
        };
        // The input channel counts 2, 1, 3, 64 and 70 are picked to cover both sides of the
        // channel row's threshold and the top end of its pair list.
        platform.addDevice(input(1, "Orbo Stereo", 2));
        platform.addDevice(input(2, "Mono Mic", 1));
        platform.addDevice(input(3, "Three", 3));
        platform.addDevice(input(4, "Studio 64", 64));
        platform.addDevice(input(5, "Studio 70", 70));
        platform.addDevice(output(10, "Speakers"));
        // The AirPlay transport is what makes this output read "Living Room (AirPlay)" in the
        // play-through pop-up.
        platform.addDevice(output(11, "Living Room", kTransportTypeAirPlay));
        model = std::make_unique<DisplayModel>(platform, *settings, clock,
                                               DisplayModelOptions{dir.filePath("clips.json"), nullptr});
        // The autostart entry path is inside the temporary folder and no system folders are given,
        // so "Open at login" only touches files the test owns.
        panel = std::make_unique<AudioSettingsPanel>(
            *model, saver, *settings,
            LoginItem(dir.filePath("config/autostart/orbo-visualizer.desktop"), "/usr/bin/OrboDisplay", {}));
        // Lets posted events run before any test reads the widgets.
        QCoreApplication::processEvents();
    }

    // Finds a widget by object name; when it is absent it records a failure naming it but still
    // returns null, which is why the absence check at the end of the screen saver test calls
    // findChild directly.
    template <typename T = QWidget> T* find(const char* name) {
        auto* widget = panel->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    panel::PopupChoice& popup(const char* name) { return *find<panel::PopupChoice>(name); }
    // isHidden reads the widget's own flag, not its ancestors', so this works even though the
    // panel itself is never shown in most tests.
    bool shown(const char* name) { return !find(name)->isHidden(); }
    // Slider rows are looked up by the settings key they edit.
    SliderRow& slider(const char* key) { return *find<SliderRow>(key); }

    // Each item of the column, top to bottom, as a short text (only the visible ones).
    QStringList column() {
        QStringList items;
        // Walks only the panel's top-level layout; nested rows are described by the children they
        // hold.
        QLayout* layout = panel->layout();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* w = layout->itemAt(i)->widget();
            // Layout items without a widget, such as spacers, and hidden rows are skipped so the
            // list matches what the user sees.
            if (!w || w->isHidden()) continue;
            // The casts are ordered from specific to general: QCheckBox is a QAbstractButton, so
            // it must be matched before the plain button branch.
            if (auto* row = qobject_cast<SliderRow*>(w))
                items << "slider " + row->findChild<QLabel*>()->text();
            else if (auto* box = qobject_cast<QCheckBox*>(w))
                items << "check " + box->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                items << "button " + button->text();
            else if (auto* label = qobject_cast<QLabel*>(w))
                items << label->text().left(24);
            else if (w->objectName() == "actionRow") {
                QStringList parts;
                // Unlike the samples row below, this lists hidden buttons too.
                for (auto* b : w->findChildren<QAbstractButton*>())
                    parts << b->text();
                items << "actions " + parts.join(", ");
            } else if (w->objectName() == "samplesRow") {
                // The label is cut to 12 characters; after it come only the visible buttons, so
                // "Forget" appears only while it shows.
                QStringList parts{w->findChild<QLabel*>()->text().left(12)};
                for (auto* b : w->findChildren<QAbstractButton*>())
                    if (!b->isHidden()) parts << b->text();
                items << "samples " + parts.join(", ");
            } else if (auto* label = w->findChild<QLabel*>())
                items << "choice " + label->text();
            else
                items << "divider";
        }
        return items;
    }
};

// Each input is set so that every conditional row shows: three channels bring up the channel row,
// a missing output brings up its status line, learned clips bring up "Forget", and the notice and
// auth note lines are filled; plain labels are compared by their first 24 characters.
TEST_F(AudioSettingsPanelTest, AllTwentyFourRowsInOrder) {
    model->setDeviceName("Three");
    model->setOutputName("Kitchen"); // missing: the status shows
    model->setLearnedClips(3);
    saver.setNotice("The password could not be checked.");
    saver.setAuthNote("12:00:01 denied");
    EXPECT_EQ(column(), QStringList({"AUDIO INPUT",
                                     "choice Input",
                                     "choice Channels",
                                     "Orbo's virtual driver sh",
                                     "choice Play through",
                                     "slider Sync picture",
                                     "Passes the sound on to t",
                                     "Kitchen is not available",
                                     "slider Display level",
                                     "slider Limiter",
                                     "slider Hold at",
                                     "The limiter turns the pi",
                                     "divider",
                                     "SCREEN SAVER",
                                     "choice Start after",
                                     "actions Start now, Require password to exit, Open at login",
                                     "check Cover all screens",
                                     "check Show moving patterns when there is no audio",
                                     "check Learn from the music I play",
                                     "samples 3 samples le, Forget",
                                     "With no audio, the scree",
                                     "The password could not b",
                                     "12:00:01 denied",
                                     "After the chosen time wi",
                                     "button Reset"}));
}

TEST_F(AudioSettingsPanelTest, TheChannelRowShowsForThreeOrMoreChannels) {
    struct Case {
        const char* device;
        bool shown;
        int pairs;
    };
    // Traced: 2 and 1 channels give one pair with the row hidden; 3 gives 2 pairs and shows the
    // row; 64 gives 32 pairs; 70 also gives 32; an unknown device gives one pair with the row
    // hidden.
    for (const Case& c : {Case{"Orbo Stereo", false, 1}, Case{"Mono Mic", false, 1}, Case{"Three", true, 2},
                          Case{"Studio 64", true, 32}, Case{"Studio 70", true, 32}, Case{"Gone", false, 1}}) {
        model->setDeviceName(c.device);
        EXPECT_EQ(shown("channelRow"), c.shown) << c.device;
        // The pop-up's pair count follows the device even while its row is hidden.
        EXPECT_EQ(popup("channels").count(), c.pairs) << c.device;
    }
    model->setDeviceName("Studio 64");
    EXPECT_EQ(popup("channels").titles().last(), "63 + 64");
    // The pick is stored as a zero-based pair index: "1 + 2" is 0, "3 + 4" is 1, so "5 + 6" is 2.
    ASSERT_TRUE(popup("channels").pick("5 + 6"));
    EXPECT_EQ(model->channelPair(), 2);
    EXPECT_EQ(settings->integer(keys::inputChannelPair), 2);
}

TEST_F(AudioSettingsPanelTest, TheInputPopUpOffersChooseOnlyWhileTheChosenInputIsMissing) {
    model->setDeviceName("Gone");
    // While the stored input is absent, the pop-up reads "Choose…" but its tag still carries the
    // stored name.
    EXPECT_EQ(popup("input").currentText(), "Choose…");
    EXPECT_EQ(popup("input").currentTag().toString(), "Gone");
    ASSERT_TRUE(popup("input").pick("Three"));
    EXPECT_EQ(model->deviceName(), "Three");
    EXPECT_EQ(settings->string(keys::inputDeviceName), "Three");
    // Once a present input is chosen, the list holds only the five platform inputs in the order
    // they were added, with no "Choose…" or missing entry.
    EXPECT_EQ(popup("input").titles(),
              QStringList({"Orbo Stereo", "Mono Mic", "Three", "Studio 64", "Studio 70"}));
    EXPECT_EQ(popup("input").currentText(), "Three");
}

TEST_F(AudioSettingsPanelTest, PlayThroughShowsItsDelayAndKeepsAMissingSpeaker) {
    // "Off" comes first, then outputs in platform order; while it is selected the delay slider and
    // its help are hidden.
    EXPECT_EQ(popup("output").titles(), QStringList({"Off", "Speakers", "Living Room (AirPlay)"}));
    EXPECT_EQ(popup("output").currentText(), "Off");
    EXPECT_FALSE(shown(keys::displayDelayMs));
    EXPECT_FALSE(shown("delayHelp"));
    ASSERT_TRUE(popup("output").pick("Living Room (AirPlay)"));
    EXPECT_EQ(model->outputName(), "Living Room");
    EXPECT_TRUE(shown(keys::displayDelayMs));
    EXPECT_TRUE(shown("delayHelp"));
    // 250.7 reads "250 ms": the fraction is dropped in the displayed text.
    settings->setValue(keys::displayDelayMs, 250.7);
    EXPECT_EQ(slider(keys::displayDelayMs).valueText(), "250 ms");

    model->setOutputName("Kitchen");
    // A missing output is listed right after "Off" and stays selected, instead of the pop-up
    // falling back to "Off".
    EXPECT_EQ(popup("output").titles(), QStringList({"Off", "Kitchen", "Speakers", "Living Room (AirPlay)"}));
    EXPECT_EQ(popup("output").currentText(), "Kitchen");
    EXPECT_TRUE(shown("outputStatus"));
    EXPECT_EQ(find<QLabel>("outputStatus")->text(), "Kitchen is not available right now.");
    // Choosing "Off" stores an empty output name and hides both the delay slider and the
    // missing-output status.
    ASSERT_TRUE(popup("output").pick("Off"));
    EXPECT_EQ(model->outputName(), "");
    EXPECT_FALSE(shown(keys::displayDelayMs));
    EXPECT_FALSE(shown("outputStatus"));
}

TEST_F(AudioSettingsPanelTest, HoldAtIsGreyedWhileTheLimiterIsOff) {
    struct Case {
        double limiter;
        bool dimmed;
        const char* text;
    };
    // Traced: 0 and 0.009 read "Off" and dim "Hold at"; 0.01 reads "1%"; 0.999 reads "99%", not
    // 100%; 1.0 reads "100%".
    for (const Case& c : {Case{0.0, true, "Off"}, Case{0.009, true, "Off"}, Case{0.01, false, "1%"},
                          Case{0.999, false, "99%"}, Case{1.0, false, "100%"}}) {
        // Only the store is written here; the sliders are expected to follow the store.
        settings->setValue(keys::displayLimiter, c.limiter);
        EXPECT_EQ(slider(keys::displayTargetDb).dimmed(), c.dimmed) << c.limiter;
        // A dimmed "Hold at" also lets mouse events pass through, so it cannot be dragged while
        // the limiter is off.
        EXPECT_EQ(slider(keys::displayTargetDb).testAttribute(Qt::WA_TransparentForMouseEvents), c.dimmed);
        EXPECT_EQ(slider(keys::displayLimiter).valueText(), c.text) << c.limiter;
    }
    settings->setValue(keys::displayGainDb, 0.0);
    EXPECT_EQ(slider(keys::displayGainDb).valueText(), "0 dB");
}

// The expected values after "Reset" are gain -16 dB, limiter 0 and target -20 dB; the delay, the
// two learning checkboxes and every saver setting keep what was set before.
TEST_F(AudioSettingsPanelTest, ResetPutsBackTheLevelsAndNothingElse) {
    settings->setValue(keys::displayGainDb, 12.0);
    settings->setValue(keys::displayLimiter, 0.7);
    settings->setValue(keys::displayTargetDb, -9.0);
    settings->setValue(keys::displayDelayMs, 1800.0);
    settings->setValue(keys::idlePatterns, false);
    settings->setValue(keys::learnMusic, false);
    // The saver is given values away from the ones it starts with, so a reset that touched them
    // would show.
    saver.setIdleMinutes(10);
    saver.setRequirePassword(true);
    saver.setCoverAllScreens(false);
    find<QAbstractButton>("reset")->click();
    EXPECT_DOUBLE_EQ(settings->real(keys::displayGainDb), -16);
    EXPECT_DOUBLE_EQ(settings->real(keys::displayLimiter), 0);
    EXPECT_DOUBLE_EQ(settings->real(keys::displayTargetDb), -20);
    EXPECT_DOUBLE_EQ(settings->real(keys::displayDelayMs), 1800);
    EXPECT_FALSE(settings->boolean(keys::idlePatterns));
    EXPECT_FALSE(settings->boolean(keys::learnMusic));
    EXPECT_EQ(saver.idleMinutes(), 10);
    EXPECT_TRUE(saver.requirePassword());
    EXPECT_FALSE(saver.coverAllScreens());
    EXPECT_EQ(slider(keys::displayGainDb).valueText(), "-16 dB");
}

TEST_F(AudioSettingsPanelTest, TheSamplesRowAndForget) {
    struct Case {
        std::int64_t learned;
        const char* text;
        bool forget;
    };
    for (const Case& c : {Case{0, "Random patterns until it has learned a few samples", false},
                          Case{1, "Random patterns until it has learned a few samples", true},
                          Case{2, "2 samples learned", true}}) {
        model->setLearnedClips(c.learned);
        EXPECT_EQ(find<QLabel>("samples")->text(), c.text);
        EXPECT_EQ(shown("forget"), c.forget) << c.learned;
    }
    // "Forget" clears both the model's count and its library, and then hides itself.
    find<QAbstractButton>("forget")->click();
    EXPECT_EQ(model->learnedClips(), 0);
    EXPECT_EQ(model->library().count(), 0);
    EXPECT_FALSE(shown("forget"));

    EXPECT_FALSE(shown("clipSaveStatus"));
    // The clip save status shows only while it holds text; an empty text hides it again.
    panel->setClipSaveStatus("Could not save learned samples: disk full");
    EXPECT_TRUE(shown("clipSaveStatus"));
    panel->setClipSaveStatus({});
    EXPECT_FALSE(shown("clipSaveStatus"));
}

TEST_F(AudioSettingsPanelTest, TheScreenSaverRows) {
    EXPECT_EQ(popup("idle").currentText(), "Never");
    saver.setIdleMinutes(3); // not offered: nothing is selected, the saver still uses it
    EXPECT_EQ(popup("idle").currentIndex(), -1);
    // The chosen title is stored as minutes, both on the saver and under the saver idle key.
    ASSERT_TRUE(popup("idle").pick("15 minutes idle"));
    EXPECT_EQ(saver.idleMinutes(), 15);
    EXPECT_EQ(settings->integer(keys::saverIdleMinutes), 15);
    find<QAbstractButton>("startNow")->click();
    EXPECT_EQ(saver.starts, 1);
    find<QCheckBox>("requirePassword")->click();
    EXPECT_TRUE(saver.requirePassword());
    // The box starts checked, so this click turns covering all screens off and writes false.
    find<QCheckBox>("coverAllScreens")->click();
    EXPECT_FALSE(saver.coverAllScreens());
    EXPECT_FALSE(settings->boolean(keys::saverAllScreens));
    // Changes on the saver side are pushed back into the checkbox.
    saver.setCoverAllScreens(true);
    EXPECT_TRUE(find<QCheckBox>("coverAllScreens")->isChecked());
    // Both boxes start checked, so each click stores false.
    find<QCheckBox>("idlePatterns")->click();
    EXPECT_FALSE(settings->boolean(keys::idlePatterns));
    find<QCheckBox>("learnMusic")->click();
    EXPECT_FALSE(settings->boolean(keys::learnMusic));
    EXPECT_FALSE(shown("notice"));
    EXPECT_FALSE(shown("authNote"));
    saver.setNotice("Touch the sensor");
    EXPECT_TRUE(shown("notice"));
    saver.setNotice({});
    EXPECT_FALSE(shown("notice"));
    EXPECT_EQ(panel->findChild<QLabel*>("passwordNote"), nullptr) << "no note where the saver locks itself";
}

// The password note is read when the panel is built, so the panel is rebuilt after the note is
// set; replacing the pointer destroys the old panel.
TEST_F(AudioSettingsPanelTest, WhereTheSessionHoldsTheLockTheRowSaysSo) {
    saver.setPasswordNote("the session's own lock screen asks for the password");
    panel = std::make_unique<AudioSettingsPanel>(
        *model, saver, *settings,
        LoginItem(dir.filePath("config/autostart/orbo-visualizer.desktop"), "/usr/bin/OrboDisplay", {}));
    auto* note = find<QLabel>("passwordNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), saver.passwordNote());
    // The note must sit inside the action row, next to the password checkbox.
    EXPECT_EQ(note->parentWidget(), find("actionRow")) << "beside \"Require password to exit\"";
}

TEST_F(AudioSettingsPanelTest, OpenAtLoginShowsWhatIsOnDisk) {
    const QString entry = dir.filePath("config/autostart/orbo-visualizer.desktop");
    QCheckBox& box = *find<QCheckBox>("openAtLogin");
    EXPECT_FALSE(box.isChecked());
    // Each click writes or removes the entry on disk, and the box reflects the result.
    box.click();
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(box.isChecked());
    box.click();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(box.isChecked());

    // Changed outside the program: the panel shows it the next time it is shown.
    LoginItem(entry, "/usr/bin/OrboDisplay", {}).setEnabled(true);
    // Showing the panel rereads the entry, which picks up the outside change.
    panel->show();
    EXPECT_TRUE(box.isChecked());
    panel->hide();

    // A write that fails leaves the box showing the truth.
    QFile::remove(entry);
    // A plain file is put where the config folder should be, so the autostart folder cannot be
    // created and switching on fails.
    QDir(dir.filePath("config")).removeRecursively();
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    box.click();
    // After the failed write the box stays unchecked, matching the absent entry.
    EXPECT_FALSE(box.isChecked());
}

// The "Screen" row under "Start after": the screens by name after "Where the window is"; the
// choice is kept by name when the screens reorder, and while its screen is unplugged it stays
// chosen, marked "(not connected)", until the screen comes back.
TEST_F(AudioSettingsPanelTest, ScreenRowKeepsTheChoiceByNameWhileScreensComeAndGo) {
    const WindowSystem::Screen left{"DUMMY0", QRect(0, 0, 1280, 800)};
    const WindowSystem::Screen right{"DUMMY1", QRect(1280, 0, 1024, 768)};
    FakeWindowSystem ws;
    ws.screenList = {left, right};
    // The screen row is added on request and must land right after the "Start after" row.
    panel->addScreenChoice(ws);
    QLayout* layout = panel->layout();
    EXPECT_EQ(layout->indexOf(find("screenRow")), layout->indexOf(find("idleRow")) + 1);

    panel::PopupChoice& screen = popup("screen");
    EXPECT_EQ(screen.titles(), QStringList({"Where the window is", "DUMMY0", "DUMMY1"}));
    // An empty tag stands for "Where the window is".
    EXPECT_EQ(screen.currentTag(), QVariant(QString()));
    ASSERT_TRUE(screen.pick("DUMMY1"));
    EXPECT_EQ(settings->string(keys::pictureScreen), "DUMMY1");

    struct Step {
        const char* what;
        QList<WindowSystem::Screen> screens;
        QStringList titles;
    };
    const Step steps[] = {
        {"reordered",
         {{"DUMMY1", QRect(0, 0, 1024, 768)}, {"DUMMY0", QRect(1024, 0, 1280, 800)}},
         {"Where the window is", "DUMMY1", "DUMMY0"}},
        {"unplugged", {left}, {"Where the window is", "DUMMY1 (not connected)", "DUMMY0"}},
        {"back", {left, right}, {"Where the window is", "DUMMY0", "DUMMY1"}},
    };
    // In each step the chosen screen stays selected by name, through reordering, unplugging and
    // return.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ws.setScreens(step.screens);
        EXPECT_EQ(screen.titles(), step.titles);
        EXPECT_EQ(screen.currentTag(), QVariant(QString("DUMMY1")));
        EXPECT_EQ(settings->string(keys::pictureScreen), "DUMMY1") << "the choice is never overwritten";
    }

    // A choice made elsewhere (another instance, an edit of the file) shows too.
    settings->setValue(keys::pictureScreen, QString("DUMMY0"));
    EXPECT_EQ(screen.currentTag(), QVariant(QString("DUMMY0")));
    // Choosing "Where the window is" stores an empty name.
    ASSERT_TRUE(screen.pick("Where the window is"));
    EXPECT_EQ(settings->string(keys::pictureScreen), "");
}

} // namespace
