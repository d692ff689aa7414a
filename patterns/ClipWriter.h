// The clip file's background writer: one worker thread that runs its jobs in order, so a
// later delete always follows an earlier write, and a generation number that lets a clear
// void every write that was asked for before it.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orbo {

class ClipWriter {
public:
    ClipWriter();
    ~ClipWriter(); // finishes the queued jobs first

    // Writes content to path atomically (temporary file, then rename), creating missing
    // folders. Skipped when a clear came after the request. Errors are ignored.
    void write(const QString& path, QByteArray content);
    // Deletes the file now and again after any write still under way, and voids the
    // writes that are queued.
    void remove(const QString& path);
    // Returns once every job asked for so far has run.
    void drain();

private:
    void post(std::function<void()> job);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::atomic<unsigned> generation_{0};
    std::thread thread_;
};

} // namespace orbo
