/*
 * Supplies the monotonic tick, wall-clock time and sleeping, for real and for tests. The
 * millisecond values derive from the nanosecond reading, and the 32-bit tick is that value's low
 * half.
 */
#include "common/clock.h"

#include <time.h>

int64_t monotonicMs() { return monotonicNs() / 1000000; }

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

uint32_t SystemClock::tickMs() { return static_cast<uint32_t>(monotonicMs()); }

void SystemClock::localTime(std::tm& out, int& milliseconds) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &out);
    milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
}

void SystemClock::sleepMs(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in `ts`, so the loop sleeps only the
    // remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void FakeClock::localTime(std::tm& out, int& milliseconds) {
    // A fixed date that moves with the fake tick, so log stamps stay predictable.
    time_t seconds = 1767225600 + static_cast<time_t>(now_ / 1000);  // 2026-01-01 00:00:00 UTC
    gmtime_r(&seconds, &out);
    milliseconds = static_cast<int>(now_ % 1000);
}

// Built on first use and shared by its callers.
SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}
