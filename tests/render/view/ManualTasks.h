// Delayed tasks on a clock that moves only when told: advance(dt) runs every task that comes
// due within dt, in time order, with now() at its due time.
#pragma once

#include "render/view/DelayedTasks.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace orbo::test {

class ManualTasks : public DelayedTasks {
public:
    double now() const override { return now_; }

    std::unique_ptr<Task> after(double seconds, std::function<void()> fn) override {
        auto entry = std::make_shared<Entry>(Entry{now_ + seconds, std::move(fn)});
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void advance(double dt) {
        const double end = now_ + dt;
        for (;;) {
            std::erase_if(entries_, [](const auto& e) { return !e->alive; });
            auto next = std::min_element(entries_.begin(), entries_.end(),
                                         [](const auto& a, const auto& b) { return a->due < b->due; });
            if (next == entries_.end() || (*next)->due > end) break;
            auto entry = *next;
            entry->alive = false;
            now_ = entry->due;
            auto fn = std::move(entry->fn); // the task may drop its own handle while it runs
            fn();
        }
        now_ = end;
    }

    // Tasks scheduled and not yet run or cancelled.
    int pending() const {
        return int(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->alive; }));
    }

private:
    struct Entry {
        double due;
        std::function<void()> fn;
        bool alive = true;
    };
    class Handle : public Task {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        ~Handle() override { entry_->alive = false; }

    private:
        std::shared_ptr<Entry> entry_;
    };

    double now_ = 1000.0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace orbo::test
