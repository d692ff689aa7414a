// The clip file's background writer: one worker thread that runs its jobs in order, so a
// later delete always follows an earlier write, and a generation number that lets a clear
// void every write that was asked for before it. The content is made on the worker too, so
// the caller hands over a copy and pays nothing for the encoding. A write that fails says why
// (once per reason in the log, and in problem() until a write succeeds).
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

    // Writes the content that make() returns, on the worker, to path atomically (temporary
    // file, then rename), creating missing folders. Skipped when a clear came after the
    // request.
    void write(const QString& path, std::function<QByteArray()> make);
    // Deletes the file now and again after any write still under way, and voids the
    // writes that are queued.
    void remove(const QString& path);
    // Returns once every job asked for so far has run.
    void drain();

    // Why the last write failed, empty after a write that worked; any thread.
    QString problem() const;
    // Changes whenever problem() does (cheap to poll).
    unsigned problemSerial() const { return problemSerial_.load(std::memory_order_acquire); }

    // The name every temporary file of a save to path starts with.
    static QString temporaryPattern(const QString& path);
    // Writes content to path through a temporary file and a rename; the reason it failed, or
    // empty.
    static QString writeAtomically(const QString& path, const QByteArray& content);

private:
    void post(std::function<void()> job);
    void run();
    void setProblem(const QString& path, const QString& reason);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::atomic<unsigned> generation_{0};
    mutable std::mutex problemMutex_; // guards problem_
    QString problem_;
    std::atomic<unsigned> problemSerial_{0};
    std::thread thread_;
};

} // namespace orbo
