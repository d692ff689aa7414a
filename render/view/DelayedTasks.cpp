#include "render/view/DelayedTasks.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cmath>

namespace orbo {

namespace {

class TimerTask : public DelayedTasks::Task {
public:
    TimerTask(double seconds, std::function<void()> fn) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, [fn = std::move(fn)] { fn(); });
        timer_->start(int(std::lround(std::max(0.0, seconds) * 1000.0)));
    }
    ~TimerTask() override {
        // The task may be dropped from inside its own timeout (a check that schedules the next
        // one); the timer is deleted once that call has returned.
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

} // namespace

double QtDelayedTasks::now() const {
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(steady.nsecsElapsed()) * 1e-9;
}

std::unique_ptr<DelayedTasks::Task> QtDelayedTasks::after(double seconds, std::function<void()> fn) {
    return std::make_unique<TimerTask>(seconds, std::move(fn));
}

QtDelayedTasks& QtDelayedTasks::instance() {
    static QtDelayedTasks tasks;
    return tasks;
}

} // namespace orbo
