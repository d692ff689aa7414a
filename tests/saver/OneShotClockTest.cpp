// The clock's one-shot timers: they fire once at their time, in order with the repeating
// ones, and never once their handle is gone.
#include "audio/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <string>

using namespace orbo;

// The clock starts at 100.0. The 0.25 s timer fires at 100.25, 100.5, 100.75 and 101.0, and the
// one-shot fires at 100.6, between the second and third ticks, which gives "ttott". The 0.3 s
// timer has its handle reset before it is due, so no 'x' appears. Afterwards only the repeating
// timer is still counted.
TEST(OneShotClock, ManualClockFiresOnceInTimeOrder) {
    ManualClock clock(100.0);
    std::string order;
    auto tick = clock.every(0.25, [&] { order += 't'; });
    auto once = clock.after(0.6, [&] {
        order += 'o';
        EXPECT_DOUBLE_EQ(clock.now(), 100.6);
    });
    auto cancelled = clock.after(0.3, [&] { order += 'x'; });
    cancelled.reset();
    clock.advance(1.0);
    EXPECT_EQ(order, "ttott");
    EXPECT_EQ(clock.timerCount(), 1);
}

TEST(OneShotClock, AOneShotMayDropItsOwnHandleAndStartAnother) {
    ManualClock clock;
    std::unique_ptr<ClockTimer> step;
    int fired = 0;
    // The first one-shot fires at 0.15, and inside its own callback it replaces the handle that
    // holds it with one due at 0.65. So advancing 0.6 fires only the first, and the next 0.1
    // reaches 0.7, past 0.65.
    step = clock.after(0.15, [&] {
        ++fired;
        step = clock.after(0.5, [&] { ++fired; });
    });
    clock.advance(0.6);
    EXPECT_EQ(fired, 1);
    clock.advance(0.1);
    EXPECT_EQ(fired, 2);
}

TEST(OneShotClock, SystemClockFiresOnceAfterTheDelay) {
    int fired = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    auto once = SystemClock::instance().after(0.05, [&] { ++fired; });
    // Events are pumped for 200 ms, four times the 0.05 s delay, so a timer that repeated would
    // show more than one call.
    while (elapsed.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(fired, 1);
}
