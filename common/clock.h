// The millisecond tick and local time, behind an interface tests can drive.
//
// The tick is CLOCK_MONOTONIC in milliseconds cut to 32 bits: it wraps after
// about 49 days, so users compare ticks by unsigned difference only.
#pragma once

#include <cstdint>
#include <ctime>

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t tickMs() = 0;
    // Local date and time with milliseconds.
    virtual void localTime(std::tm& out, int& milliseconds) = 0;
    virtual void sleepMs(uint32_t ms) = 0;
};

// CLOCK_MONOTONIC in milliseconds, uncut: for deadlines within one call.
int64_t monotonicMs();
// CLOCK_MONOTONIC in nanoseconds: for measuring how long a step took.
int64_t monotonicNs();

// The real clock of the machine.
class SystemClock : public Clock {
public:
    uint32_t tickMs() override;
    void localTime(std::tm& out, int& milliseconds) override;
    void sleepMs(uint32_t ms) override;
};

// A clock that moves only when told; sleeping advances it.
class FakeClock : public Clock {
public:
    explicit FakeClock(uint32_t start = 0) : now_(start) {}
    uint32_t tickMs() override { return now_; }
    void localTime(std::tm& out, int& milliseconds) override;
    void sleepMs(uint32_t ms) override { now_ += ms; }
    void advance(uint32_t ms) { now_ += ms; }
    void set(uint32_t ms) { now_ = ms; }

private:
    uint32_t now_;
};

SystemClock& systemClock();
