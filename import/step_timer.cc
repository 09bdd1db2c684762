#include "import/step_timer.h"

#include <iostream>
#include <utility>

StepTimer::StepTimer(std::string name, bool printStart)
    : name_(std::move(name)), start_(std::chrono::steady_clock::now()) {
    if (printStart) std::cout << "Start: " << name_ << "\n";
}

void StepTimer::finish() {
    if (finished_) return;
    finished_ = true;
    std::cout << timingLine(name_, std::chrono::steady_clock::now() - start_) << std::flush;
}

std::string timingLine(const std::string& name, std::chrono::nanoseconds elapsed) {
    const long long ms = elapsed.count() / 1000000;
    return name + " took " + std::to_string(ms) + "ms to run.\n";
}
