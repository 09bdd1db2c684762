// The Lineward process that Frontgate starts at login.
//
// States:
//   none     no process held (start, after stopLineward)
//   running  started by `startIfNone`, not yet reaped
//   exited   reaped by `pollExit` or by the wait after the start; held
//            until the next `stopLineward` so that it is not started again before
//            the next logout and login
// Transitions: none -start-> running -pollExit sees it end-> exited;
// running/exited -stopLineward-> none. Only a running process is ever signalled: a
// reaped pid may already belong to another process.
#pragma once

#include <sys/types.h>

#include <string>

class LogFile;

class LinewardProcess {
public:
    LinewardProcess(std::string programFile, std::string workingDirectory);

    // Ends every process whose executable is this installation's program
    // file (one left from an earlier run).
    void endLeftovers();

    // Starts the program (no arguments, standard streams on /dev/null, no
    // descriptor inherited) when none is held, then waits up to 1 s on it.
    void startIfNone(LogFile& log);

    // Reads the exit status without waiting; false when no process is held.
    bool pollExit();

    // SIGTERM, SIGKILL after 1 s, reaped; then none.
    void stopLineward();

    bool running() const { return state_ == State::Running; }
    pid_t pid() const { return pid_; }

private:
    enum class State { None, Running, Exited };
    std::string programFile_;
    std::string workingDirectory_;
    State state_ = State::None;
    pid_t pid_ = -1;
    int exitCode_ = 0;
};
