// The IO thread of the loopback host: it plays the audio server's IO cycle for the plug-in,
// paced in real time by the driver's zero time stamps. Each 10 ms cycle it takes what the
// pipe sink rendered, writes it with WriteMix at the cycle's sample time, reads the same
// sample time back with ReadInput and feeds it to the pipe source. A sink that is
// streaming but late makes its cycle wait (up to 100 ms) rather than hand out a gap.
#pragma once

#include "driver/host/PlugInHost.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace orbo::loopback {

class LoopbackEngine {
public:
    struct Stats {
        uint64_t cycles = 0;
        uint64_t framesFromSink = 0;
        uint64_t shortCycles = 0;   // the sink was streaming but could not fill a cycle in time
        uint64_t framesDropped = 0; // the source's pipe was full
        uint64_t resyncs = 0;       // the thread woke far too late and skipped ahead
    };

    explicit LoopbackEngine(PlugInHost& host) : host_(host) {}
    ~LoopbackEngine();

    bool open(const QString& sinkFifo, const QString& sourceFifo);
    bool start();
    void stop();
    // Set by the IO thread when a pipe is closed under it (the server went away).
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    Stats stats() const;
    QString errorString() const { return error_; }

private:
    void run();
    bool fillFromSink();
    void takeCycle(float* frames);
    void writeSource(const float* frames);

    PlugInHost& host_;
    int sinkFd_ = -1;
    int sourceFd_ = -1;
    uint32_t cycleFrames_ = 0;
    double sampleRate_ = 0;
    // Allocated before the thread starts; the IO thread allocates nothing.
    std::vector<float> mix_, input_;
    std::vector<char> pending_;
    size_t pendingBytes_ = 0;
    bool sinkStreaming_ = false; // the last cycle got a whole cycle from the sink
    std::thread thread_;
    bool ioStarted_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::atomic<uint64_t> cycles_{0}, framesFromSink_{0}, shortCycles_{0}, framesDropped_{0}, resyncs_{0};
    QString error_;
};

} // namespace orbo::loopback
