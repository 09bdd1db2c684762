/*
 * Holds at most one child process and tracks it through start, reaping and stop. The state decides
 * what each call may do: a start needs an empty slot, and waiting or signalling needs a running
 * child.
 */
#include "webgateway/lineward_process.h"

#include "common/log_file.h"
#include "common/process.h"

namespace {
constexpr int kStartWaitMs = 1000;
constexpr int kStopGraceMs = 1000;
}  // namespace

LinewardProcess::LinewardProcess(std::string programFile, std::string workingDirectory)
    : programFile_(std::move(programFile)), workingDirectory_(std::move(workingDirectory)) {}

void LinewardProcess::endLeftovers() { endProcessesRunning(programFile_, kStopGraceMs); }

void LinewardProcess::startIfNone(LogFile& log) {
    if (state_ != State::None) return;
    ProcessSpec launch;
    launch.argv = {programFile_};
    launch.workingDirectory = workingDirectory_;
    launch.output = ChildOutput::DevNull;
    launch.errorToDevNull = true;
    std::string error;
    pid_t pid = startProcess(launch, &error);
    // The state stays None, so the next call tries again.
    if (pid < 0) {
        log.printf("Lineward start failed: %s\n", error.c_str());
        return;
    }
    pid_ = pid;
    state_ = State::Running;
    ProcessResult result;
    // A child that ends within the wait is reaped here and becomes Exited; otherwise it stays
    // Running and pollExit reaps it later.
    if (waitProcessFor(pid_, kStartWaitMs, result)) {
        state_ = State::Exited;
        exitCode_ = result.exitCode;
    }
}

bool LinewardProcess::pollExit() {
    if (state_ == State::None) return false;
    if (state_ == State::Running) {
        ProcessResult result;
        if (waitProcessFor(pid_, 0, result)) {
            state_ = State::Exited;
            exitCode_ = result.exitCode;
        }
    }
    return true;
}

void LinewardProcess::stopLineward() {
    if (state_ == State::Running) stopChild(pid_, kStopGraceMs);
    // Clearing the state also frees an Exited slot, which lets startIfNone launch again.
    state_ = State::None;
    pid_ = -1;
}
