#include "driver/host/LoopbackEngine.h"

#include "driver/host/LoopbackLog.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace orbo::loopback {

namespace {

constexpr size_t kFrameBytes = 2 * sizeof(float);
// The sink renders only as fast as its pipe is drained, so the pipe stays nearly full and
// what it holds is latency: 8 KiB is 1024 frames (21 ms at 48 kHz). When the server's
// thread is scheduled too late to refill it, a cycle waits for the sink (below) instead.
constexpr int kSinkPipeBytes = 8192;
// The source's pipe is drained at once while anyone records, so its size is slack for a
// server that is slow to read, not latency; while nobody records it is not read at all,
// and the frames that do not fit are dropped.
constexpr int kSourcePipeBytes = 32768;
// Pipe writes up to this size are atomic, so whole frames are never split.
constexpr size_t kAtomicWriteBytes = 4096;
constexpr uint64_t kResyncAfterNs = 200'000'000;
// How long a cycle waits for a streaming sink that is late before it hands out silence.
constexpr uint64_t kSinkLateAllowanceNs = 100'000'000;

uint64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

void sleepUntil(uint64_t hostTime) {
    const timespec until{time_t(hostTime / 1'000'000'000u), long(hostTime % 1'000'000'000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace

LoopbackEngine::~LoopbackEngine() {
    stop();
    if (sinkFd_ >= 0) close(sinkFd_);
    if (sourceFd_ >= 0) close(sourceFd_);
}

bool LoopbackEngine::open(const QString& sinkFifo, const QString& sourceFifo) {
    sinkFd_ = ::open(sinkFifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    sourceFd_ = ::open(sourceFifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (sinkFd_ < 0 || sourceFd_ < 0) {
        error_ = QStringLiteral("cannot open the pipes %1 and %2: %3")
                     .arg(sinkFifo, sourceFifo, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (fcntl(sinkFd_, F_SETPIPE_SZ, kSinkPipeBytes) < 0 ||
        fcntl(sourceFd_, F_SETPIPE_SZ, kSourcePipeBytes) < 0)
        qCWarning(lcLoopback) << "cannot size the pipes:" << strerror(errno);
    return true;
}

bool LoopbackEngine::start() {
    sampleRate_ = host_.sampleRate();
    cycleFrames_ = uint32_t(std::lround(sampleRate_ / 100.0));
    if (cycleFrames_ == 0) {
        error_ = QStringLiteral("the device reports no sample rate");
        return false;
    }
    mix_.assign(size_t(cycleFrames_) * 2, 0.0f);
    input_.assign(size_t(cycleFrames_) * 2, 0.0f);
    pending_.assign(size_t(cycleFrames_) * kFrameBytes, 0);
    if (const OSStatus result = host_.table().StartIO(host_.driver(), kDeviceID, 1)) {
        error_ = QStringLiteral("the device did not start (status %1)").arg(result);
        return false;
    }
    ioStarted_ = true;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void LoopbackEngine::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (ioStarted_) host_.table().StopIO(host_.driver(), kDeviceID, 1);
    ioStarted_ = false;
}

LoopbackEngine::Stats LoopbackEngine::stats() const {
    return Stats{cycles_.load(), framesFromSink_.load(), shortCycles_.load(), framesDropped_.load(),
                 resyncs_.load()};
}

void LoopbackEngine::run() {
    sched_param priority{};
    priority.sched_priority = 10;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) != 0)
        qCDebug(lcLoopback) << "IO thread runs without real-time priority";

    DriverInterface& driver = host_.table();
    const DriverRef ref = host_.driver();
    const double ticksPerFrame = 1.0e9 / sampleRate_;
    IOCycleInfo cycle{};
    uint64_t sampleTime = 0;

    while (!stopping_.load(std::memory_order_relaxed)) {
        double zeroSampleTime = 0;
        uint64_t zeroHostTime = 0, seed = 0;
        driver.GetZeroTimeStamp(ref, kDeviceID, 1, &zeroSampleTime, &zeroHostTime, &seed);
        // A cycle runs once its last frame's time has passed: never ahead of real time.
        const double framesPastZero = double(sampleTime + cycleFrames_) - zeroSampleTime;
        const uint64_t due = zeroHostTime + uint64_t(std::max(0.0, framesPastZero * ticksPerFrame));
        const uint64_t now = monotonicNow();
        if (now < due) {
            sleepUntil(due);
            continue; // ask for a fresh zero time stamp after sleeping
        }
        if (now - due > kResyncAfterNs) {
            // Woken far too late (the process was stopped): skip ahead rather than race.
            const double current = zeroSampleTime + double(now - zeroHostTime) / ticksPerFrame;
            sampleTime = uint64_t(std::max(0.0, current - double(cycleFrames_)));
            resyncs_.fetch_add(1, std::memory_order_relaxed);
        }

        if (!fillFromSink() && (pendingBytes_ > 0 || sinkStreaming_) && now - due < kSinkLateAllowanceNs) {
            // The sink is streaming but late with this cycle's audio (its thread was not
            // scheduled in time): wait a moment for it rather than hand out a gap.
            pollfd sink{sinkFd_, POLLIN, 0};
            poll(&sink, 1, 2);
            continue;
        }
        takeCycle(mix_.data());
        cycle.cycleCounter = cycles_.load(std::memory_order_relaxed);
        cycle.nominalFrameCount = cycleFrames_;
        cycle.currentTime.sampleTime = double(sampleTime);
        cycle.outputTime.sampleTime = double(sampleTime);
        cycle.inputTime.sampleTime = double(sampleTime);
        driver.DoIOOperation(ref, kDeviceID, kOutputStreamID, 1, operation::writeMix, cycleFrames_, &cycle,
                             mix_.data(), nullptr);
        driver.DoIOOperation(ref, kDeviceID, kInputStreamID, 1, operation::readInput, cycleFrames_, &cycle,
                             input_.data(), nullptr);
        writeSource(input_.data());
        sampleTime += cycleFrames_;
        cycles_.fetch_add(1, std::memory_order_relaxed);
    }
}

// Reads what the sink's pipe holds, up to one cycle; true when a whole cycle is there.
bool LoopbackEngine::fillFromSink() {
    const size_t wanted = size_t(cycleFrames_) * kFrameBytes;
    while (pendingBytes_ < wanted) {
        const ssize_t got = read(sinkFd_, pending_.data() + pendingBytes_, wanted - pendingBytes_);
        if (got > 0) {
            pendingBytes_ += size_t(got);
            continue;
        }
        if (got == 0) failed_.store(true, std::memory_order_release); // the sink closed its end
        break;
    }
    return pendingBytes_ == wanted;
}

// Takes one cycle of frames; what the sink has not rendered is silence. A partial frame
// waits for its rest in the next cycle.
void LoopbackEngine::takeCycle(float* frames) {
    const size_t wanted = size_t(cycleFrames_) * kFrameBytes;
    const size_t whole = pendingBytes_ / kFrameBytes * kFrameBytes;
    std::memcpy(frames, pending_.data(), whole);
    std::memset(reinterpret_cast<char*>(frames) + whole, 0, wanted - whole);
    if (whole < wanted && (whole > 0 || sinkStreaming_)) shortCycles_.fetch_add(1, std::memory_order_relaxed);
    sinkStreaming_ = whole == wanted;
    framesFromSink_.fetch_add(whole / kFrameBytes, std::memory_order_relaxed);
    std::memmove(pending_.data(), pending_.data() + whole, pendingBytes_ - whole);
    pendingBytes_ -= whole;
}

void LoopbackEngine::writeSource(const float* frames) {
    const char* bytes = reinterpret_cast<const char*>(frames);
    size_t left = size_t(cycleFrames_) * kFrameBytes;
    while (left > 0) {
        const size_t chunk = std::min(left, kAtomicWriteBytes);
        const ssize_t written = write(sourceFd_, bytes, chunk);
        if (written < 0) {
            if (errno == EPIPE) failed_.store(true, std::memory_order_release);
            framesDropped_.fetch_add(left / kFrameBytes, std::memory_order_relaxed);
            return;
        }
        bytes += written;
        left -= size_t(written);
    }
}

} // namespace orbo::loopback
