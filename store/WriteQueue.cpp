/*
 * Runs posted jobs on one worker thread in the order they were posted. The job queue, the running
 * flag and the stop flag are shared under one mutex. wake_ rouses the worker for a new job or for
 * a stop; idle_ rouses drain() once the queue is empty after a job.
 */
#include "store/WriteQueue.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orbo {

// thread_ is the last member, so the mutex, the conditions and the queue exist before run()
// starts.
WriteQueue::WriteQueue() : thread_([this] { run(); }) {}

WriteQueue::~WriteQueue() {
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the lock, so the worker cannot miss it between its check and its
        // wait.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void WriteQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WriteQueue::run() {
    // Background work: it yields to the picture and the audio.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // On a stop, every job still queued runs first.
        if (jobs_.empty()) return; // stopping with nothing left to do
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        // The lock is released while the job runs, so post() and busy() are not held up by a slow
        // write.
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
        // Notified only once the queue is empty, so drain() returns after the last job and not
        // between two jobs.
        if (jobs_.empty()) idle_.notify_all();
    }
}

void WriteQueue::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

bool WriteQueue::busy() {
    std::lock_guard lock(mutex_);
    return running_ || !jobs_.empty();
}

} // namespace orbo
