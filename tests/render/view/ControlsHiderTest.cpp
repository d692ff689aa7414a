// When the controls show and hide, on a manual clock: 4 s after the last mouse activity,
// re-checked every 2 s while the pointer rests on the panel, never beyond 12 s after the
// last activity; one pending check at most.
#include "render/view/ControlsHider.h"

#include "ManualTasks.h"

#include <gtest/gtest.h>

using namespace orbo;

namespace {

class ControlsHiderTest : public ::testing::Test {
protected:
    test::ManualTasks tasks;
    ControlsHider hider{tasks};
    int hides = 0;

    void SetUp() override {
        QObject::connect(&hider, &ControlsHider::showControlsChanged,
                         [this](bool shown) { hides += !shown; });
    }
};

TEST_F(ControlsHiderTest, OneMovementShowsTheControlsForFourSeconds) {
    EXPECT_FALSE(hider.showControls());
    hider.pokeControls();
    EXPECT_TRUE(hider.showControls());
    tasks.advance(3.99);
    EXPECT_TRUE(hider.showControls());
    tasks.advance(0.02);
    EXPECT_FALSE(hider.showControls());
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(tasks.pending(), 0);
}

TEST_F(ControlsHiderTest, EveryMovementRestartsTheDelayAndCancelsTheOldCheck) {
    hider.pokeControls();
    for (int i = 0; i < 10; ++i) {
        tasks.advance(3.0);
        hider.pokeControls();
        EXPECT_EQ(tasks.pending(), 1);
    }
    EXPECT_TRUE(hider.showControls());
    tasks.advance(3.99);
    EXPECT_TRUE(hider.showControls());
    tasks.advance(0.02);
    EXPECT_FALSE(hider.showControls());
    EXPECT_EQ(hides, 1); // no cancelled check ever ran
}

TEST_F(ControlsHiderTest, RestingOnThePanelKeepsThemUntilTwelveSecondsThenHidesWhileStillThere) {
    hider.pokeControls();
    hider.setPanelHover(true);
    tasks.advance(4.0); // first check: hovering, 4 s < 12 s → again in 2 s
    EXPECT_TRUE(hider.showControls());
    EXPECT_EQ(tasks.pending(), 1);
    tasks.advance(7.99); // checks at 6, 8, 10
    EXPECT_TRUE(hider.showControls());
    tasks.advance(0.02); // the check at 12 s hides although the pointer is still there
    EXPECT_FALSE(hider.showControls());
    EXPECT_TRUE(hider.panelHover());
    // The next movement shows them again.
    hider.pokeControls();
    EXPECT_TRUE(hider.showControls());
}

TEST_F(ControlsHiderTest, LeavingOrClosingThePanelBringsBackTheFourSecondRule) {
    hider.pokeControls();
    hider.setPanelHover(true);
    tasks.advance(5.0);         // the 4 s check re-scheduled itself for 6 s
    hider.setPanelHover(false); // the panel was closed under the pointer
    tasks.advance(1.01);
    EXPECT_FALSE(hider.showControls());
}

TEST_F(ControlsHiderTest, PokeAgainReplacesThePendingCheck) {
    hider.pokeControls();
    tasks.advance(3.0);
    hider.pokeAgain();
    EXPECT_EQ(tasks.pending(), 1);
    tasks.advance(1.99);
    EXPECT_TRUE(hider.showControls());
    tasks.advance(0.02);
    EXPECT_FALSE(hider.showControls());
}

} // namespace
