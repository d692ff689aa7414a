// The clip file's background writer: its jobs run in order on one worker thread, so a later
// delete always follows an earlier write, and a generation number lets a clear void every
// write that was asked for before it. The content is made on the worker too, so the caller
// hands over a copy and pays nothing for the encoding. A file that could not be read is moved
// aside before the first write or delete over it. A write that fails says why (once per reason
// in the log, and in problem() until a write succeeds).
#pragma once

#include "store/WriteQueue.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

namespace orbo {

class ClipWriter {
public:
    ClipWriter() = default;
    ~ClipWriter() = default; // the queue finishes its jobs first

    // The file at the path this writer writes could not be read: before anything is written
    // over it or it is deleted, it is kept as "<file>.unreadable-<time>".
    void keepAsideBeforeWriting() { keepAside_.store(true); }
    // Writes the content that make() returns, on the worker, to path atomically (temporary
    // file, then rename), creating missing folders. Skipped when a clear came after the
    // request.
    void write(const QString& path, std::function<QByteArray()> make);
    // Deletes the file now and again after any write still under way, and voids the
    // writes that are queued.
    void remove(const QString& path);
    // Returns once every job asked for so far has run.
    void drain() { queue_.drain(); }

    // Why the last write failed, empty after a write that worked; any thread.
    QString problem() const;
    // Changes whenever problem() does (cheap to poll).
    unsigned problemSerial() const { return problemSerial_.load(std::memory_order_acquire); }

private:
    // On the worker: moves an unreadable file aside if one is waiting to be; false (with the
    // problem set) when it is still in the way.
    bool keepUnreadableAside(const QString& path);
    void setProblem(const QString& path, const QString& reason);

    std::atomic<bool> keepAside_{false};
    std::atomic<unsigned> generation_{0};
    mutable std::mutex problemMutex_; // guards problem_
    QString problem_;
    std::atomic<unsigned> problemSerial_{0};
    WriteQueue queue_; // last: its thread stops before the fields above go
};

} // namespace orbo
