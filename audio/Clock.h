// Where the display model takes its time and its timers from. The application uses the
// system clock; tests and offline tools use ManualClock and step time themselves.
// Time is seconds since 2001-01-01 00:00 UTC, as a double.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace orbo {

// A running timer; destroying the handle stops it (a one-shot that has not fired never fires).
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    // Calls fn on the main thread every interval seconds until the handle is destroyed.
    virtual std::unique_ptr<ClockTimer> every(double interval, std::function<void()> fn) = 0;
    // Calls fn once on the main thread after delay seconds, unless the handle is destroyed first.
    virtual std::unique_ptr<ClockTimer> after(double delay, std::function<void()> fn) = 0;
};

// Wall-clock time and Qt timers on the calling thread's event loop. A tick that comes due
// while the loop is busy is skipped, not queued up.
class SystemClock : public Clock {
public:
    double now() const override;
    std::unique_ptr<ClockTimer> every(double interval, std::function<void()> fn) override;
    std::unique_ptr<ClockTimer> after(double delay, std::function<void()> fn) override;
    static SystemClock& instance();
};

// Time that moves only when told. advance(dt) fires every timer that comes due within dt
// in time order, with now() set to each due time, and ends at now + dt. A one-shot fires once
// and is then gone.
class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 800000000.0) : now_(start) {}
    double now() const override { return now_; }
    std::unique_ptr<ClockTimer> every(double interval, std::function<void()> fn) override;
    std::unique_ptr<ClockTimer> after(double delay, std::function<void()> fn) override;
    void advance(double dt);
    int timerCount() const;

private:
    struct Entry {
        double interval;
        double origin;
        long long fired = 0;
        double due() const { return origin + double(fired + 1) * interval; }
        std::function<void()> fn;
        bool alive = true;
        bool once = false;
    };
    class Handle;
    std::unique_ptr<ClockTimer> add(double interval, std::function<void()> fn, bool once);
    double now_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

// Seconds since 2001-01-01 00:00 UTC for a Unix time in seconds.
inline constexpr double referenceDateUnixSeconds = 978307200.0;

} // namespace orbo
