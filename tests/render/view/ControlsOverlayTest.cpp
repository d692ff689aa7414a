// The on-screen controls on the offscreen platform: which buttons show for which style, their
// labels, lit states and actions (the 3D and spin rules), the style menu, the reset buttons,
// the sliders, the mouse monitor with the fade, that covers have no controls, and where a
// double click goes.
#include "ControlsFixture.h"
#include "render/view/ControlsPanel.h"
#include "render/view/DisplayView.h"
#include "render/view/OverlayButton.h"
#include "render/view/PanelParts.h"
#include "render/view/SaverFace.h"
#include "render/view/SliderRow.h"
#include "render/view/SnapshotEffect.h"
#include "render/view/StyleMenu.h"
#include "render/view/ValueSlider.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace orbo;

namespace {

using ControlsOverlayTest = test::ControlsFixture;

// For each stored style text, checks the visible button labels and which of the two panel sections
// is not hidden. The host is never shown here, so isHidden is used: isVisible would be false for
// every child of an unshown window.
TEST_F(ControlsOverlayTest, TheButtonRowAndThePanelFollowTheStyle) {
    struct Case {
        const char* style;
        QStringList labels;
        bool lobes;
        bool ribbon;
    };
    const QStringList plain = {"Settings: shown", "Display: %1", "Full screen"};
    // Takes the list by value, so each case gets its own copy. Only the second label's %1 is
    // filled: with(plain, "Off") gives "Settings: shown", "Display: Off", "Full screen".
    auto with = [](QStringList labels, const char* title) {
        labels[1] = labels[1].arg(QString::fromUtf8(title));
        return labels;
    };
    // Shared by "ribbon" and "Ribbon", because text the controls do not know shows the ribbon's
    // row.
    const QStringList ribbonRow = {"Settings: shown", "Display: Ribbon", "Colour drift: off",
                                   "3D: off",         "Spin: off",       "Full screen"};
    const Case cases[] = {
        {"off", with(plain, "Off"), false, false},
        {"analyzer", with(plain, "Spectrum analyzer"), false, false},
        {"eqGraph", with(plain, "EQ graph"), false, false},
        {"bars", with(plain, "Mirrored bars"), false, false},
        {"classic", with(plain, "Waveform"), false, false},
        {"contours",
         {"Settings: shown", "Display: Rainbow lobes", "Colour drift: off", "Spin: off", "Full screen"},
         true,
         false},
        {"ribbon", ribbonRow, false, true},
        {"Ribbon", ribbonRow, false, true}, // unknown text counts as the ribbon
    };
    for (const Case& c : cases) {
        style(c.style);
        EXPECT_EQ(visibleLabels(), c.labels) << c.style;
        EXPECT_EQ(!controls->panel().lobeSection()->isHidden(), c.lobes) << c.style;
        EXPECT_EQ(!controls->panel().ribbonSection()->isHidden(), c.ribbon) << c.style;
    }
    // The loop's last case stored "Ribbon"; showing it as the ribbon must not rewrite the stored
    // text.
    EXPECT_EQ(settings->string(keys::knobWaveStyle), "Ribbon"); // left as stored
}

TEST_F(ControlsOverlayTest, ThreeDAndSpinFollowTheirRules) {
    style("ribbon");
    // The pair is (tube, spinning). Each click below starts from the state the previous one left.
    auto state = [&] {
        return std::pair(settings->boolean(keys::ribbonWindowTube),
                         settings->boolean(keys::ribbonWindowSpinOn));
    };
    // Flat: 3D turns the still tube on.
    button("threeD").click();
    EXPECT_EQ(state(), std::pair(true, false));
    EXPECT_EQ(button("threeD").text(), "3D: on");
    EXPECT_TRUE(button("threeD").lit());
    // The tube: 3D turns it off again.
    button("threeD").click();
    EXPECT_EQ(state(), std::pair(false, false));
    EXPECT_EQ(button("threeD").text(), "3D: off");
    // Spin from flat: spinning and 3D.
    button("ribbonSpin").click();
    EXPECT_EQ(state(), std::pair(true, true));
    EXPECT_EQ(button("ribbonSpin").text(), "Spin: on");
    // 3D while spinning: both off.
    button("threeD").click();
    EXPECT_EQ(state(), std::pair(false, false));
    // Spin alone counts as 3D on; stopping the spin leaves the tube.
    settings->setValue(keys::ribbonWindowSpinOn, true);
    EXPECT_EQ(button("threeD").text(), "3D: on");
    EXPECT_TRUE(button("threeD").lit());
    // Tube was false here, so stopping the spin gives (false, false).
    button("ribbonSpin").click();
    EXPECT_EQ(state(), std::pair(false, false));
    // With the tube set, the first spin click gives (true, true) and the second stops only the
    // spin, ending at (true, false).
    settings->setValue(keys::ribbonWindowTube, true);
    button("ribbonSpin").click();
    button("ribbonSpin").click();
    EXPECT_EQ(state(), std::pair(true, false));
}

// The lobes' drift button and the ribbon's drift button both write ribbonWindowDrift. Switching to
// the ribbon therefore shows drift already on, while the lobes' spin stays separate in lobeSpinOn.
TEST_F(ControlsOverlayTest, DriftIsSharedAndLobeSpinIsTheLobesOwn) {
    style("contours");
    button("lobeDrift").click();
    EXPECT_TRUE(settings->boolean(keys::ribbonWindowDrift));
    button("lobeSpin").click();
    EXPECT_TRUE(settings->boolean(keys::lobeSpinOn));
    EXPECT_FALSE(settings->boolean(keys::ribbonWindowSpinOn));
    EXPECT_EQ(button("lobeSpin").text(), "Spin: on");
    style("ribbon");
    EXPECT_EQ(button("ribbonDrift").text(), "Colour drift: on");
    EXPECT_TRUE(button("ribbonDrift").lit());
    EXPECT_EQ(button("ribbonSpin").text(), "Spin: off");
    button("ribbonDrift").click();
    EXPECT_FALSE(settings->boolean(keys::ribbonWindowDrift));
}

// Hover is set by hand first, so the check shows that closing the panel also clears the hider's
// panel-hover state. Otherwise the pointer's last place on the closed panel would keep the
// extended hide rule alive.
TEST_F(ControlsOverlayTest, TheSettingsButtonClosesThePanelAndEndsTheHover) {
    showHost();
    controls->pokeControls();
    controls->hider().setPanelHover(true);
    EXPECT_TRUE(button("settings").lit());
    EXPECT_TRUE(controls->panelArea().isVisible());
    button("settings").click();
    EXPECT_FALSE(settings->boolean(keys::settingsPanelShown));
    EXPECT_FALSE(controls->hider().panelHover());
    EXPECT_EQ(button("settings").text(), "Settings: hidden");
    EXPECT_FALSE(button("settings").lit());
    EXPECT_FALSE(controls->panelArea().isVisible());
    button("settings").click();
    EXPECT_TRUE(controls->panelArea().isVisible());
}

TEST_F(ControlsOverlayTest, TheStyleMenuTicksTheCurrentStyleAndStoresThePick) {
    style("Ribbon");
    // The ticked entry is recognised by its icon: the one action whose icon is not null.
    auto ticked = [&] {
        QStringList titles;
        for (QAction* action : controls->buttonRow().styleMenu().menu().actions())
            if (!action->icon().isNull()) titles << action->text();
        return titles;
    };
    controls->buttonRow().styleMenu().click();
    QMenu& menu = controls->buttonRow().styleMenu().menu();
    QStringList titles;
    for (QAction* action : menu.actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({"Off", "Spectrum analyzer", "EQ graph", "Mirrored bars", "Waveform",
                                   "Ribbon", "Rainbow lobes"}));
    // The stored text is "Ribbon", not "ribbon", yet the Ribbon entry is the one ticked.
    EXPECT_EQ(ticked(), QStringList{"Ribbon"});
    // Entry 3 in the order above is "Mirrored bars"; picking it stores the key text "bars", not
    // the title.
    menu.actions()[3]->trigger();
    menu.hide();
    EXPECT_EQ(settings->string(keys::knobWaveStyle), "bars");
    EXPECT_EQ(controls->buttonRow().styleMenu().text(), "Display: Mirrored bars");
    EXPECT_EQ(ticked(), QStringList{"Mirrored bars"});
}

TEST_F(ControlsOverlayTest, ResetButtonsPutBackOnlyTheirSliders) {
    // Finds the panel's plain button by its exact label, or gives nullptr when no button has that
    // text.
    auto resetButton = [&](const char* text) {
        for (auto* b : controls->panel().findChildren<panel::PlainButton*>())
            if (b->text() == QLatin1String(text)) return b;
        return static_cast<panel::PlainButton*>(nullptr);
    };
    const std::pair<const char*, double> lobes[] = {{keys::lobeBands, 16},
                                                    {keys::lobeLines, 32},
                                                    {keys::lobeSize, 0.4},
                                                    {keys::lobeSpinSpeed, 0.3},
                                                    {keys::lobeSep, 0.6}};
    const std::pair<const char*, double> ribbon[] = {
        {keys::ribbonPetals, 24},       {keys::ribbonWindowRandom, 0}, {keys::ribbonWindowSpinSpeed, 0.3},
        {keys::ribbonWindowSolid, 0.5}, {keys::ribbonWindowAngle, 30}, {keys::ribbonWindowTilt, 15}};
    // Every slider value is moved by 0.123 off its default. That way a reset that skipped a key,
    // or touched the wrong group, shows up as a mismatch.
    for (const auto& [key, value] : lobes)
        settings->setValue(key, value + 0.123);
    for (const auto& [key, value] : ribbon)
        settings->setValue(key, value + 0.123);
    for (const char* key :
         {keys::lobeSpinOn, keys::ribbonWindowDrift, keys::ribbonWindowTube, keys::ribbonWindowSpinOn})
        settings->setValue(key, true);
    settings->setValue(keys::displayGainDb, 7.0);

    resetButton("Reset lobes")->click();
    for (const auto& [key, value] : lobes)
        EXPECT_DOUBLE_EQ(settings->real(key), value) << key;
    for (const auto& [key, value] : ribbon)
        EXPECT_DOUBLE_EQ(settings->real(key), value + 0.123) << key;
    // After the lobes reset, the ribbon values still carried their offsets; now they return to
    // their defaults.
    resetButton("Reset ribbon")->click();
    for (const auto& [key, value] : ribbon)
        EXPECT_DOUBLE_EQ(settings->real(key), value) << key;
    // Neither reset touches the on/off switches or the display gain: only slider values go back.
    for (const char* key :
         {keys::lobeSpinOn, keys::ribbonWindowDrift, keys::ribbonWindowTube, keys::ribbonWindowSpinOn})
        EXPECT_TRUE(settings->boolean(key)) << key;
    EXPECT_DOUBLE_EQ(settings->real(keys::displayGainDb), 7.0);
}

// Checks both directions: the settings drive the row's text, and a press on the slider writes the
// setting.
TEST_F(ControlsOverlayTest, SlidersWriteTheirSettingAndFollowIt) {
    showHost();
    controls->pokeControls();
    auto* row = controls->panel().findChild<SliderRow*>(QString::fromLatin1(keys::lobeSep));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->valueText(), "60%");
    // 0.999 is expected to read "99%", not "100%".
    settings->setValue(keys::lobeSep, 0.999);
    EXPECT_EQ(row->valueText(), "99%");
    ValueSlider& slider = row->slider();
    // A known width makes press positions map to known fractions. The left edge gives 0.0, and the
    // middle (100 of 200) gives 0.5.
    slider.resize(200, 20);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(0, 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(0, 10));
    EXPECT_DOUBLE_EQ(settings->real(keys::lobeSep), 0.0);
    EXPECT_EQ(row->valueText(), "0%");
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_NEAR(settings->real(keys::lobeSep), 0.5, 1e-9);
    auto* spin = controls->panel().findChild<SliderRow*>(QString::fromLatin1(keys::ribbonWindowSpinSpeed));
    settings->setValue(keys::ribbonWindowSpinSpeed, 0.01);
    // A spin speed of 0.01 is expected to read as the word "still" rather than a number.
    EXPECT_EQ(spin->valueText(), "still");
}

TEST_F(ControlsOverlayTest, MouseActivityShowsTheControlsWhichFadeAndTakeInputOnlyWhileShown) {
    showHost();
    EXPECT_TRUE(controls->monitorInstalled());
    QWidget& row = controls->buttonRow();
    EXPECT_FALSE(row.isVisible());

    moveMouse();
    EXPECT_TRUE(controls->showControls());
    EXPECT_TRUE(row.isVisible());
    // The event that brought the controls up must not also act on them. The row stops ignoring the
    // mouse only once the queued events have been processed.
    EXPECT_TRUE(row.testAttribute(Qt::WA_TransparentForMouseEvents)); // not the event that showed them
    QCoreApplication::processEvents();
    EXPECT_FALSE(row.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Just after showing, the fade has only begun, so opacity is still below 1.
    EXPECT_LT(controls->opacity(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls->opacity() >= 1.0; }, 1000));
    EXPECT_DOUBLE_EQ(controls->opacity(), 1.0);

    // 4.01 s passes the 4 s hide delay. From this moment the row ignores input, though it stays
    // visible until the fade-out ends.
    tasks.advance(4.01);
    EXPECT_FALSE(controls->showControls());
    EXPECT_TRUE(row.testAttribute(Qt::WA_TransparentForMouseEvents)); // fading out: no input
    EXPECT_TRUE(row.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row.isVisible(); }, 1000));
    EXPECT_FALSE(row.isVisible());
    EXPECT_FALSE(controls->panelArea().isVisible());
    EXPECT_DOUBLE_EQ(controls->opacity(), 0.0);
}

TEST_F(ControlsOverlayTest, NoControlsWhileTheScreenSaverRunsAndNoMonitorOffScreen) {
    showHost();
    saver.setActive(true);
    moveMouse();
    EXPECT_FALSE(controls->showControls());
    saver.setActive(false);
    moveMouse();
    EXPECT_TRUE(controls->showControls());
    // Controls up when the saver starts hide at once: nothing covers the saver's picture.
    saver.setActive(true);
    EXPECT_FALSE(controls->showControls());
    // Hiding for the saver leaves no hide check pending on the clock.
    EXPECT_FALSE(controls->hider().checkPending());

    // A hidden host removes the monitor. Asking to install it twice while off screen still leaves
    // none, and mouse moves then show nothing.
    host->hide();
    EXPECT_FALSE(controls->monitorInstalled());
    saver.setActive(false);
    moveMouse();
    EXPECT_FALSE(controls->showControls());
    controls->installMouseMonitor();
    controls->installMouseMonitor();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controls->monitorInstalled()); // not on screen
}

TEST_F(ControlsOverlayTest, ThePanelDrawsFromASnapshotThatFollowsEveryChange) {
    style("contours");
    auto* note = new QLabel(QStringLiteral("first"));
    note->setFixedSize(200, 30);
    controls->setPanelTop(note);
    showHost();
    controls->pokeControls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls->opacity() >= 1.0; }, 1000));
    SnapshotEffect& layer = controls->panelLayer();
    // Counts pixels whose grey level is above 100, so longer text gives a larger count.
    auto lit = [&](QWidget* w) { // pixels of the widget's area that are not dark
        const QImage image = host->grab(QRect(w->mapTo(host.get(), QPoint(0, 0)), w->size())).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qGray(image.pixel(x, y)) > 100;
        return count;
    };
    host->grab();
    // Snapshots taken so far; five more grabs with nothing changed must leave the count the same.
    const long long taken = layer.snapshots();
    const int first = lit(note);
    for (int i = 0; i < 5; ++i)
        host->grab();
    EXPECT_EQ(layer.snapshots(), taken); // nothing changed: no new snapshot

    // A change made from outside, with no event the panel sees, shows within half a second.
    note->setText(QStringLiteral("a much longer second text"));
    // The label change raises no event the panel sees, so it is picked up by a later refresh; this
    // waits up to 1 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lit(note) > first; }, 1000));

    // A setting shows at the next frame.
    auto* row = controls->panel().findChild<SliderRow*>(QString::fromLatin1(keys::lobeBands));
    auto image = [&] {
        return host->grab(QRect(row->mapTo(host.get(), QPoint(0, 0)), row->size())).toImage();
    };
    const QImage before = image();
    settings->setValue(keys::lobeBands, 3.0);
    // No wait here: the setting change must appear in the very next grab.
    EXPECT_NE(image(), before);
}

TEST(DisplayViewControls, OnlyTheMainViewHasControls) {
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath("OrboDisplay.ini"));
    // The last argument is false for the main view and true for a cover. Only the main view builds
    // controls.
    DisplayView main({}, settings, nullptr, false);
    DisplayView cover({}, settings, nullptr, true);
    EXPECT_NE(main.controls(), nullptr);
    EXPECT_EQ(cover.controls(), nullptr);
    EXPECT_TRUE(cover.findChildren<OverlayButton*>().isEmpty());
    auto* top = new QWidget;
    main.setControlsPanelTop(top);
    EXPECT_EQ(main.controls()->panel().top(), top);
    // The widget is parented to the cover, so the cover owns and deletes it.
    cover.setControlsPanelTop(new QWidget(&cover)); // ignored
}

using DisplayViewDoubleClick = test::ViewFixture;

TEST_F(DisplayViewDoubleClick, OnThePanelItIsNotOneOnThePicture) {
    view->controls()->pokeControls();
    ControlsPanel& panel = view->controls()->panel();
    // A double click near the panel's top-right corner must not reach the view's full-screen
    // toggle. One on the bare picture at (800, 500) does.
    QTest::mouseDClick(&panel, Qt::LeftButton, {}, QPoint(panel.width() - 4, 4));
    EXPECT_FALSE(view->isFullScreen());
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(800, 500));
    EXPECT_TRUE(view->isFullScreen());
}

TEST_F(DisplayViewDoubleClick, OneThatBringsTheControlsBackIsOneOnThePicture) {
    // Lets the mouse monitor install, which happens after the current event.
    QCoreApplication::processEvents();
    OverlayButton& settingsButton = *view->controls()->buttonRow().button(QStringLiteral("settings"));
    const QPoint at = settingsButton.mapTo(view.get(), settingsButton.rect().center());
    // The pointer rests on the settings button, then the controls hide at once.
    QTest::mouseMove(view->windowHandle(), at);
    view->controls()->hider().hideNow();
    QTest::mouseDClick(view->windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->controls()->showControls());
    EXPECT_TRUE(view->isFullScreen()); // the picture's double click
    // The double click went to the picture, making the view full screen, and the settings button
    // under it did not act: the panel stays shown.
    EXPECT_TRUE(settings.boolean(keys::settingsPanelShown));
}

} // namespace
