// One-line log messages of the lock guard on stderr, with the wall-clock time so tests can
// line them up with what they did. Never given the password.
#pragma once

namespace orbo::guard {

void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
long long monotonicMs();

} // namespace orbo::guard
