// One-shot tasks on the main thread that can be cancelled before they run, and the clock they
// run on. The controls' hide checks use them; tests drive a manual implementation.
#pragma once

#include <functional>
#include <memory>

namespace orbo {

class DelayedTasks {
public:
    // A scheduled task; destroying the handle cancels it if it has not run yet.
    class Task {
    public:
        virtual ~Task() = default;
    };

    virtual ~DelayedTasks() = default;
    // Seconds on a steady clock (never jumps with the wall clock).
    virtual double now() const = 0;
    // Runs fn once, seconds from now, on the main thread, unless the handle goes first.
    virtual std::unique_ptr<Task> after(double seconds, std::function<void()> fn) = 0;
};

// Qt timers on the main thread's event loop and a monotonic clock.
class QtDelayedTasks : public DelayedTasks {
public:
    double now() const override;
    std::unique_ptr<Task> after(double seconds, std::function<void()> fn) override;
    static QtDelayedTasks& instance();
};

} // namespace orbo
