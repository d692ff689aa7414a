/*
 * Implements the two clocks. SystemClock reads wall time shifted to the 2001 reference and wraps a
 * QTimer per handle. ManualClock keeps shared entries whose due time is computed from their origin
 * and fire count, and advance fires them earliest first. A handle and the list share each entry:
 * destroying the handle only marks it dead, and advance drops dead entries at the top of each
 * pass, so a timer may be destroyed from inside its own callback.
 */
#include "audio/Clock.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace orbo {

namespace {
class QtClockTimer : public ClockTimer {
public:
    QtClockTimer(double interval, std::function<void()> fn, bool once) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(once);
        // Seconds become whole milliseconds, so 1/30 s gives 33 ms. A repeating timer is kept at 1
        // ms or more, so a tiny interval never becomes a 0 ms timer; a one-shot may be 0.
        timer_.setInterval(std::max(once ? 0 : 1, int(std::lround(interval * 1000.0))));
        // The timer is a member, so destroying the handle destroys the timer, which stops it and
        // drops this connection.
        QObject::connect(&timer_, &QTimer::timeout, std::move(fn));
        timer_.start();
    }

private:
    QTimer timer_;
};
} // namespace

double SystemClock::now() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Unix seconds less the reference offset give seconds since 2001.
    return std::chrono::duration<double>(since).count() - referenceDateUnixSeconds;
}

std::unique_ptr<ClockTimer> SystemClock::every(double interval, std::function<void()> fn) {
    return std::make_unique<QtClockTimer>(interval, std::move(fn), false);
}

std::unique_ptr<ClockTimer> SystemClock::after(double delay, std::function<void()> fn) {
    return std::make_unique<QtClockTimer>(delay, std::move(fn), true);
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

class ManualClock::Handle : public ClockTimer {
public:
    explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    // The entry is only marked here; advance erases it on its next pass, which is safe even while
    // advance is running the entry's fn.
    ~Handle() override { entry_->alive = false; }

private:
    std::shared_ptr<Entry> entry_;
};

std::unique_ptr<ClockTimer> ManualClock::every(double interval, std::function<void()> fn) {
    // The 1 µs floor keeps due times moving forward, so advance's loop ends even for a zero
    // interval.
    return add(std::max(interval, 1e-6), std::move(fn), false);
}

std::unique_ptr<ClockTimer> ManualClock::after(double delay, std::function<void()> fn) {
    return add(std::max(delay, 0.0), std::move(fn), true);
}

std::unique_ptr<ClockTimer> ManualClock::add(double interval, std::function<void()> fn, bool once) {
    // The origin is the current time and nothing has fired yet, so the first due time is now plus
    // the interval; after(0) comes due at once.
    auto entry = std::make_shared<Entry>(Entry{interval, now_, 0, std::move(fn)});
    entry->once = once;
    entries_.push_back(entry);
    return std::make_unique<Handle>(std::move(entry));
}

void ManualClock::advance(double dt) {
    const double end = now_ + dt;
    for (;;) {
        std::erase_if(entries_, [](const auto& e) { return !e->alive; });
        // Ties go to the entry registered first, because push_back and erase_if keep the order.
        auto next = std::min_element(entries_.begin(), entries_.end(),
                                     [](const auto& a, const auto& b) { return a->due() < b->due(); });
        // A tolerance of a microsecond: at today's times a double resolves about 0.1 µs, so
        // 30 steps of 1/30 s must still fire 30 ticks.
        if (next == entries_.end() || (*next)->due() > end + 1e-6) break;
        const std::shared_ptr<Entry> entry = *next;
        // The max keeps now() from going back when an entry fires inside the tolerance.
        now_ = std::max(now_, entry->due());
        ++entry->fired;
        if (entry->once) entry->alive = false;
        // fn may add or drop timers; the loop searches the whole list again on each pass, so no
        // iterator is held across the call.
        entry->fn(); // the local shared_ptr keeps the entry alive if fn drops its handle
    }
    now_ = std::max(now_, end);
}

int ManualClock::timerCount() const {
    return int(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->alive; }));
}

} // namespace orbo
