// The start and timing lines of an import step on standard output:
//   "Start: " + name + "\n"                      (on construction)
//   name + " took " + whole ms + "ms to run.\n"  (finish; no blank before "ms")
// A step without a name prints "took " + whole ms + "ms to run.\n".
// Elapsed time comes from the monotonic clock with nanosecond resolution and
// is truncated to whole milliseconds. A step that ends by a failure prints no
// timing line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class StepTimer {
public:
    explicit StepTimer(std::string name, bool printStart = true);
    // Prints the timing line (once).
    void finish();

private:
    std::string name_;
    int64_t startNs_;
    bool finished_ = false;
};

// The timing line alone, as finish() prints it.
std::string timingLine(const std::string& name, std::chrono::nanoseconds elapsed);
