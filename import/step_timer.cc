/*
 * Notes the monotonic time at construction and prints the time passed since then at the first
 * finish(); further calls print nothing.
 */
#include "import/step_timer.h"

#include <iostream>
#include <utility>

#include "common/clock.h"

StepTimer::StepTimer(std::string name, bool printStart) : name_(std::move(name)), startNs_(monotonicNs()) {
    if (printStart) std::cout << "Start: " << name_ << "\n";
}

void StepTimer::finish() {
    if (finished_) return;
    finished_ = true;
    std::cout << timingLine(name_, std::chrono::nanoseconds(monotonicNs() - startNs_)) << std::flush;
}

std::string timingLine(const std::string& name, std::chrono::nanoseconds elapsed) {
    // Integer division drops the rest: 1999999 ns gives 1 ms.
    const long long ms = elapsed.count() / 1000000;
    return (name.empty() ? "" : name + " ") + "took " + std::to_string(ms) + "ms to run.\n";
}
