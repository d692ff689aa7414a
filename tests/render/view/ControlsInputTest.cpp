// What counts as use of the on-screen controls, driven through the host's window as the
// platform delivers input: the click that brings faded controls back does not reach them, the
// wheel counts as activity, and an open pop-up list or style menu keeps them up.
#include "ControlsFixture.h"
#include "render/view/ControlsPanel.h"
#include "render/view/StyleMenu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QWheelEvent>
#include <functional>

using namespace orbo;

namespace {

class ControlsInputTest : public test::ControlsFixture {
protected:
    void wheel() {
        QWheelEvent turn(QPointF(500, 300), QPointF(500, 300), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(host->windowHandle(), &turn);
    }
    // Shows the controls, then lets them hide and fade out completely.
    void fadeOut() {
        moveMouse();
        waitForFade(1.0);
        tasks.advance(ControlsHider::hideDelay + 0.01);
        waitForFade(0.0);
        ASSERT_FALSE(controls->buttonRow().isVisible());
    }
};

TEST_F(ControlsInputTest, AClickThatBringsBackFadedControlsDoesNotReachThem) {
    style("ribbon");
    showHost();
    struct Case {
        const char* button;
        std::function<bool()> acted;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"ribbonDrift", [&] { return settings->boolean(keys::ribbonWindowDrift); },
         [&] { settings->setValue(keys::ribbonWindowDrift, false); }},
        {"settings", [&] { return !settings->boolean(keys::settingsPanelShown); },
         [&] { settings->setValue(keys::settingsPanelShown, true); }},
        {"fullScreen", [&] { return host->isFullScreen(); }, [&] { host->showNormal(); }},
    };
    // The pointer came to rest on the button before the controls left, or it arrives with the
    // click (the platform then reports a movement to the place first).
    for (const bool resting : {true, false})
        for (const Case& c : cases) {
            const std::string what = std::string(c.button) + (resting ? ", resting" : ", arriving");
            moveMouse();
            waitForFade(1.0);
            const QPoint at = centreOf(button(c.button));
            QTest::mouseMove(host->windowHandle(), resting ? at : QPoint(40, 580));
            fadeOut();
            clickAt(at);
            EXPECT_TRUE(controls->showControls()) << what;
            EXPECT_FALSE(c.acted()) << what << ": acted on the click that brought it back";
            clickAt(at);
            EXPECT_TRUE(c.acted()) << what << ": did not act on a click while shown";
            c.undo();
            QCoreApplication::processEvents();
        }
}

TEST_F(ControlsInputTest, TheWheelCountsAsActivity) {
    showHost();
    wheel();
    EXPECT_TRUE(controls->showControls()); // it brings them back as a movement does
    for (int i = 0; i < 6; ++i) {          // 18 s of scrolling, a turn every 3 s
        tasks.advance(3.0);
        wheel();
    }
    EXPECT_TRUE(controls->showControls());
    tasks.advance(ControlsHider::hideDelay - 0.01);
    EXPECT_TRUE(controls->showControls());
    tasks.advance(0.02);
    EXPECT_FALSE(controls->showControls());
}

TEST_F(ControlsInputTest, AnOpenPopUpKeepsThemUpAndClosingItRestartsTheDelay) {
    auto* list = new QComboBox;
    list->addItems({"one", "two", "three"});
    controls->setPanelTop(list);
    showHost();
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> popup;
        std::function<void()> close;
    };
    StyleMenu& menu = controls->buttonRow().styleMenu();
    const Case cases[] = {
        {"style menu", [&] { menu.click(); }, [&] { return &menu.menu(); }, [&] { menu.menu().hide(); }},
        {"pop-up list", [&] { list->showPopup(); }, [&] { return list->view()->window(); },
         [&] { list->hidePopup(); }},
    };
    for (const Case& c : cases) {
        moveMouse();
        c.open();
        ASSERT_TRUE(c.popup()->isVisible()) << c.name;
        tasks.advance(30.0); // the pointer rests on the open pop-up
        EXPECT_TRUE(controls->showControls()) << c.name;
        EXPECT_TRUE(c.popup()->isVisible()) << c.name;
        c.close();
        QCoreApplication::processEvents();
        tasks.advance(ControlsHider::hideDelay - 0.01);
        EXPECT_TRUE(controls->showControls()) << c.name;
        tasks.advance(0.02);
        EXPECT_FALSE(controls->showControls()) << c.name;
    }
}

TEST_F(ControlsInputTest, TheScreenSaverClosesAnOpenPopUpWithTheControls) {
    auto* list = new QComboBox;
    list->addItems({"one", "two"});
    controls->setPanelTop(list);
    showHost();
    StyleMenu& menu = controls->buttonRow().styleMenu();
    const std::pair<std::function<void()>, QWidget*> popups[] = {
        {[&] { menu.click(); }, &menu.menu()}, {[&] { list->showPopup(); }, list->view()->window()}};
    for (const auto& [open, popup] : popups) {
        saver.setActive(false);
        moveMouse();
        open();
        ASSERT_TRUE(popup->isVisible());
        saver.setActive(true);
        EXPECT_FALSE(controls->showControls());
        EXPECT_FALSE(popup->isVisible());
        EXPECT_FALSE(controls->hider().inUse());
    }
}

} // namespace
