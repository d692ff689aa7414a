// Holds the PulseAudio threaded main loop's lock for a scope, waits on the loop, and marks
// the callbacks that run on the loop's thread.
//
// ThreadSanitizer cannot see the loop's lock: it is taken inside the PulseAudio libraries,
// which are not instrumented. In a ThreadSanitizer build the lock, the waits and every
// callback on the loop's thread therefore also acquire and release one token of ours, so
// that what the lock orders the sanitizer sees ordered too. In other builds they cost nothing.
#pragma once

#include <pulse/thread-mainloop.h>

#if defined(__SANITIZE_THREAD__)
#define ORBO_TSAN_LOOP 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORBO_TSAN_LOOP 1
#endif
#endif

#ifdef ORBO_TSAN_LOOP
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace orbo {

namespace pulse_loop {
#ifdef ORBO_TSAN_LOOP
inline char token;
inline void acquired() {
    __tsan_acquire(&token);
}
inline void releasing() {
    __tsan_release(&token);
}
#else
inline void acquired() {}
inline void releasing() {}
#endif
} // namespace pulse_loop

class PulseLoopLock {
public:
    explicit PulseLoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
        pulse_loop::acquired();
    }
    ~PulseLoopLock() {
        pulse_loop::releasing();
        pa_threaded_mainloop_unlock(loop_);
    }
    PulseLoopLock(const PulseLoopLock&) = delete;
    PulseLoopLock& operator=(const PulseLoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// Waits, holding the lock, until the loop's thread signals (the lock is let go meanwhile).
inline void waitOnLoop(pa_threaded_mainloop* loop) {
    pulse_loop::releasing();
    pa_threaded_mainloop_wait(loop);
    pulse_loop::acquired();
}

// Declared first in every callback the loop's thread runs, which always holds the lock.
class PulseCallbackScope {
public:
    PulseCallbackScope() { pulse_loop::acquired(); }
    ~PulseCallbackScope() { pulse_loop::releasing(); }
    PulseCallbackScope(const PulseCallbackScope&) = delete;
    PulseCallbackScope& operator=(const PulseCallbackScope&) = delete;
};

} // namespace orbo
