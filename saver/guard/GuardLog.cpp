// The lock guard's log lines and clock.
#include "saver/guard/GuardLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace orbo::guard {

// Formats into a 512-byte buffer (longer text is cut short), then prints one stderr line with the
// pid and wall-clock time: 12 s and 34,000,000 ns print as 12.034.
void logLine(const char* format, ...) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "orbo-lock-guard[%d] %lld.%03ld: %s\n", getpid(), static_cast<long long>(now.tv_sec),
                 now.tv_nsec / 1000000, text);
}

// Monotonic milliseconds for deadlines: 5 s and 250,000,000 ns give 5250.
long long monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace orbo::guard
