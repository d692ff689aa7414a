// A worker thread that runs file jobs one after another, in the order they were posted, so a
// slow disk (an fsync can take tens of milliseconds) never holds up the picture, and a later
// job always sees what an earlier one did. The thread runs at a lower priority than the
// picture and the audio.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orbo {

class WriteQueue {
public:
    WriteQueue();
    ~WriteQueue(); // runs the jobs still queued first
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    void post(std::function<void()> job);
    // Returns once every job posted so far has run.
    void drain();
    // True while a job is queued or running.
    bool busy();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace orbo
