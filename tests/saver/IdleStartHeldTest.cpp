// Another program holding the session's idle off (a film) keeps the idle check from starting
// the saver; the check asks only once the idle time is reached, and "Start now" never asks.
#include "SaverFixture.h"

using namespace orbo;

namespace {

using IdleStartHeldTest = SaverFixture;

TEST_F(IdleStartHeldTest, AHoldKeepsTheIdleStartOffButNotStartNow) {
    settings->setValue(keys::saverIdleMinutes, qint64(1));
    launch();
    int asked = 0;
    bool held = true;
    saver->setIdleStartHeld([&] {
        ++asked;
        return held;
    });
    ws.idle = 59'000;
    advance(10);
    EXPECT_EQ(asked, 0) << "asked before the idle time was reached";

    ws.idle = 75'000;
    advance(10);
    EXPECT_FALSE(saver->active());
    EXPECT_GE(asked, 4);

    held = false; // the film ended
    advance(SaverManager::idleCheckPeriod + 0.1);
    EXPECT_TRUE(saver->active());
    saver->stop();

    held = true;
    const int before = asked;
    saver->start(); // "Start Screen Saver Now"
    EXPECT_TRUE(saver->active());
    EXPECT_EQ(asked, before);
}

} // namespace
