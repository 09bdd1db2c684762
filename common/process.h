// Starting other programs: never through a shell, always by argument vector.
//
// Every child gets its standard input set explicitly (/dev/null or a pipe
// carrying `input`), so no descriptor of the parent — in the FastCGI
// programs descriptor 0 is the listening socket — leaks into it; all
// descriptors above 2 are closed in the child. The working directory is set
// in the child only, never by a chdir of the (possibly threaded) parent.
//
// Exit codes are read as the child's exit status taken as a signed 8-bit
// number, so exit(-1) reads -1. Death by a signal sets `signaled` and reads
// as -1: it always counts as a failure.
//
// A file-size limit (RLIMIT_FSIZE) and a file mode mask (umask) for the
// child have no spawn attribute: the parent's soft limit is lowered, and its
// umask widened, for the moment of the spawn, which the child inherits, and
// restored at once. So only a single-threaded parent may ask for either. A
// child with a file-size limit gets SIGXFSZ at its default action: a write
// past the limit ends it by that signal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class ChildOutput {
    Inherit,       // the parent's standard output
    DevNull,
    AppendToFile,  // `outputPath`, opened with O_APPEND as a working file (common/file_modes.h)
    Capture,       // read through a pipe into ProcessResult::output (runProcess only)
};

struct ProcessSpec {
    ProcessSpec() = default;
    ProcessSpec(std::vector<std::string> arguments) : argv(std::move(arguments)) {}

    std::vector<std::string> argv;      // argv[0] is the program file
    std::string workingDirectory;       // empty: the parent's
    ChildOutput output = ChildOutput::Inherit;
    std::string outputPath;
    bool errorToDevNull = false;        // otherwise standard error is inherited, unless
    bool captureError = false;          // read through a pipe into ProcessResult::errorOutput
                                        // (runProcess only)
    std::optional<std::string> input;   // written to standard input; none: /dev/null
    std::optional<uint64_t> fileSizeLimit;  // bytes any file the child writes may hold
    std::optional<mode_t> fileModeMask;     // bits the child's umask adds to the parent's
};

struct ProcessResult {
    bool started = false;
    std::string startError;  // why it could not be started
    int exitCode = -1;
    bool signaled = false;
    std::string output;      // ChildOutput::Capture only
    std::string errorOutput; // ProcessSpec::captureError only
    bool outputComplete = false;  // the capture pipe was read to its end
};

// Runs the program to its end.
ProcessResult runProcess(const ProcessSpec& launch);

// Starts the program and returns its pid, or -1 with `error` set. Capture is
// not available here; `input`, when given, is written before returning.
pid_t startProcess(const ProcessSpec& launch, std::string* error = nullptr);

// Waits for a started child. With a time-out it returns false when the child
// is still running after `timeoutMs`.
ProcessResult waitProcess(pid_t pid);
bool waitProcessFor(pid_t pid, int timeoutMs, ProcessResult& result);

// SIGTERM, then SIGKILL after `graceMs`, then reaped. Only for our own
// children that have not been reaped yet.
ProcessResult stopChild(pid_t pid, int graceMs = 1000);

// Every running process whose /proc/PID/exe is `programFile` (compared by
// real path). Never by name pattern.
std::vector<pid_t> processesRunning(const std::string& programFile);

// Ends every process running `programFile` that is not a child of ours:
// SIGTERM, SIGKILL after `graceMs`. Returns how many were signalled.
int endProcessesRunning(const std::string& programFile, int graceMs = 1000);

// A tool run: `argv` in `workingDirectory`, standard input /dev/null,
// standard output appended to `logFile`, standard error inherited.
ProcessSpec toolSpec(std::vector<std::string> argv, const std::string& workingDirectory,
                     const std::string& logFile);

struct ToolRun {
    int status = -1;      // the exit status; -1 when it could not start or died by a signal
    bool started = false;
    std::string failure;  // for the caller's log, empty after status 0:
                          // "<program>: could not start: <why>", "<program>: ended by a
                          // signal" or "<program>: exit status <status>"
};

// Runs a tool to its end. A log it appends to (ChildOutput::AppendToFile)
// that already holds the log bound goes to its backup first
// (rotateLogAtBound, common/log_file.h), so that a program that runs tools
// for months keeps its tool logs bounded.
ToolRun runTool(const ProcessSpec& launch);

// The argument vector joined by blanks, as programs print it.
std::string commandLineText(const std::vector<std::string>& argv);
