/*
 * Starts child programs, feeds and captures their standard streams, waits for them and ends them.
 * runProcess() and startProcess() both go through spawnChild(); the first serves the pipes and
 * then reaps the child, the second returns a pid that the caller has to reap with waitProcess(),
 * waitProcessFor() or stopChild(). The file-size limit, the umask and the SIGPIPE action belong to
 * the whole process, so each is changed only for a short stretch and then put back. Finding and
 * ending programs by their file works through /proc and needs no parent relation.
 */
#include "common/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/clock.h"
#include "common/file_modes.h"
#include "common/log_file.h"

extern char** environ;

namespace {

// Owns one descriptor and closes it when the scope ends; -1 means none. reset() may be called
// again at no harm, which lets the pipe loops close an end early.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// 1500 ms splits into 1 s and 500000000 ns. A signal may end the sleep early, so callers loop on a
// deadline of their own.
void sleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

ProcessResult fromStatus(int status) {
    ProcessResult r;
    r.started = true;
    if (WIFEXITED(status)) {
        // The status byte is read as signed: a child that exits with 255 gives -1, the same code
        // as one killed by a signal. Tell the two apart by `signaled`.
        r.exitCode = static_cast<signed char>(WEXITSTATUS(status));
    } else {
        r.signaled = true;
        r.exitCode = -1;
    }
    return r;
}

// The parent's soft file-size limit lowered to `limit` while it lives (see
// the header); never raised above what the parent has.
class FileSizeLimitForSpawn {
public:
    explicit FileSizeLimitForSpawn(const std::optional<uint64_t>& limit) {
        if (!limit) return;
        if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) {
            error_ = errno;
            return;
        }
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(*limit);
        // A soft limit of 100 with 200 asked for stays at 100; with 50 asked for it drops to 50.
        // The hard limit is kept as it was, so the destructor may raise the soft one again.
        if (saved_.rlim_cur != RLIM_INFINITY && lowered.rlim_cur > saved_.rlim_cur)
            lowered.rlim_cur = saved_.rlim_cur;
        if (setrlimit(RLIMIT_FSIZE, &lowered) != 0) error_ = errno;
        else set_ = true;
    }
    FileSizeLimitForSpawn(const FileSizeLimitForSpawn&) = delete;
    FileSizeLimitForSpawn& operator=(const FileSizeLimitForSpawn&) = delete;
    ~FileSizeLimitForSpawn() {
        if (set_) setrlimit(RLIMIT_FSIZE, &saved_);
    }
    int error() const { return error_; }

private:
    rlimit saved_{};
    bool set_ = false;
    int error_ = 0;
};

// The parent's umask widened by `mask` while it lives (see the header): the
// child's files are never more open than the parent's would be.
class FileModeMaskForSpawn {
public:
    explicit FileModeMaskForSpawn(const std::optional<mode_t>& mask) : set_(mask.has_value()) {
        if (!set_) return;
        // umask() can be read only by setting it, hence two calls. A saved 022 with a mask of 007
        // ends as 027.
        saved_ = ::umask(*mask);
        ::umask(saved_ | *mask);
    }
    FileModeMaskForSpawn(const FileModeMaskForSpawn&) = delete;
    FileModeMaskForSpawn& operator=(const FileModeMaskForSpawn&) = delete;
    ~FileModeMaskForSpawn() {
        if (set_) ::umask(saved_);
    }

private:
    bool set_;
    mode_t saved_ = 0;
};

bool openPipe(Fd& parentEnd, Fd& childEnd, bool parentWrites, std::string& error) {
    int p[2];
    // Close-on-exec keeps these ends out of any other program started meanwhile, where a stray
    // write end would hold back the end of file. The child's own copies come from dup2, which does
    // not carry the flag over.
    if (pipe2(p, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    parentEnd.fd = parentWrites ? p[1] : p[0];
    childEnd.fd = parentWrites ? p[0] : p[1];
    return true;
}

// Spawns the child. `inPipe`/`outPipe`/`errPipe` receive the parent's ends
// when used.
pid_t spawnChild(const ProcessSpec& launch, Fd& inPipe, Fd& outPipe, Fd& errPipe, std::string& error) {
    if (launch.argv.empty()) {
        error = "empty argument vector";
        return -1;
    }
    Fd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull.fd < 0) {
        error = std::string("/dev/null: ") + std::strerror(errno);
        return -1;
    }
    // These close when the function returns, by whatever path. The parent must not keep them: with
    // its own copy of a write end open, reading the captured output would never reach the end.
    Fd childIn, childOut, childErr;
    if (launch.input && !openPipe(inPipe, childIn, true, error)) return -1;
    if (launch.captureError && !openPipe(errPipe, childErr, false, error)) return -1;
    switch (launch.output) {
    case ChildOutput::AppendToFile:
        // Opened here in the parent, so a relative outputPath counts from the parent's directory,
        // not from workingDirectory.
        childOut.fd = openWorkingFile(launch.outputPath, O_WRONLY | O_CREAT | O_APPEND);
        if (childOut.fd < 0) {
            error = launch.outputPath + ": " + std::strerror(errno);
            return -1;
        }
        break;
    case ChildOutput::Capture:
        if (!openPipe(outPipe, childOut, false, error)) return -1;
        break;
    default:
        break;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childIn.fd >= 0 ? childIn.fd : devNull.fd, 0);
    if (launch.output == ChildOutput::DevNull)
        posix_spawn_file_actions_adddup2(&actions, devNull.fd, 1);
    else if (childOut.fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, childOut.fd, 1);
    if (childErr.fd >= 0) posix_spawn_file_actions_adddup2(&actions, childErr.fd, 2);
    else if (launch.errorToDevNull) posix_spawn_file_actions_adddup2(&actions, devNull.fd, 2);
    // Runs after the dup2 actions, since it also closes the descriptors they copy from. The child
    // keeps just 0, 1 and 2, even where a parent descriptor lacks close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!launch.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, launch.workingDirectory.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    // Blocked and ignored signals survive an exec. Without the empty mask and the defaults below,
    // a child could inherit a parent's ignored SIGTERM and outlast the polite stage of
    // stopChild().
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGCHLD}) sigaddset(&defaults, s);
    // With the default action a child that writes past the limit is killed; were the signal
    // ignored, its write would merely fail with EFBIG.
    if (launch.fileSizeLimit) sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The pointers lead into launch.argv, which has to stay unchanged until the spawn is done. The
    // closing null is what ends the vector for exec.
    std::vector<char*> argv;
    for (const auto& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc;
    {
        // The child inherits both settings at the spawn, and the end of this block restores the
        // parent's. If the limit could not be set, nothing is started and that error is reported
        // instead.
        const FileSizeLimitForSpawn limit(launch.fileSizeLimit);
        const FileModeMaskForSpawn mask(launch.fileModeMask);
        rc = limit.error() ? limit.error()
                           : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        error = launch.argv[0] + ": " + std::strerror(rc);
        inPipe.reset();
        outPipe.reset();
        errPipe.reset();
        return -1;
    }
    return pid;
}

// One read from a capture pipe into `text`; the pipe is closed at its end
// (0) or on an error (-1), not after an interrupted read.
ssize_t readInto(Fd& pipe, std::string& text) {
    char buf[4096];
    const ssize_t r = ::read(pipe.fd, buf, sizeof buf);
    if (r > 0) text.append(buf, static_cast<std::size_t>(r));
    else if (!(r < 0 && errno == EINTR)) pipe.reset();
    return r;
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the child closed its input: nothing more to give
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

pid_t startProcess(const ProcessSpec& launch, std::string* error) {
    ProcessSpec s = launch;
    // Nobody reads after this function returns, so a captured stream would block the child once
    // its pipe was full. Output goes to /dev/null instead, and the error stream follows
    // errorToDevNull.
    if (s.output == ChildOutput::Capture) s.output = ChildOutput::DevNull;
    s.captureError = false;
    Fd in, out, errors;
    std::string err;
    // SIGPIPE while feeding a child that has gone must not end the parent.
    pid_t pid = spawnChild(s, in, out, errors, err);
    if (pid < 0) {
        if (error) *error = err;
        return -1;
    }
    if (in.fd >= 0) {
        struct sigaction ignore{}, old{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &old);
        // The whole input is written before returning, so the caller waits for as long as the
        // child takes to accept it. `in` closes on return, which gives the child its end of file.
        writeAll(in.fd, *s.input);
        sigaction(SIGPIPE, &old, nullptr);
    }
    return pid;
}

ProcessResult runProcess(const ProcessSpec& launch) {
    Fd in, out, errors;
    ProcessResult result;
    pid_t pid = spawnChild(launch, in, out, errors, result.startError);
    if (pid < 0) return result;

    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    std::string captured, capturedErrors;
    bool complete = false;
    std::size_t written = 0;
    const std::string input = launch.input.value_or("");
    // An empty input has nothing to write; closing at once lets the child see the end of file.
    if (in.fd >= 0 && input.empty()) in.reset();
    // Runs until every pipe in use is closed, which is not the same as the child's exit: a
    // grandchild that inherited the output keeps it going.
    while (in.fd >= 0 || out.fd >= 0 || errors.fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (in.fd >= 0) fds[n++] = {in.fd, POLLOUT, 0};
        if (out.fd >= 0) fds[n++] = {out.fd, POLLIN, 0};
        if (errors.fd >= 0) fds[n++] = {errors.fd, POLLIN, 0};
        if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // Any event counts, not just the one asked for. A hangup may arrive as POLLHUP alone,
            // and only the read or write that follows closes the pipe and lets the loop end.
            if (fds[i].fd == in.fd && fds[i].revents) {
                ssize_t w = ::write(in.fd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0 || written == input.size()) in.reset();
            } else if (fds[i].fd == out.fd && fds[i].revents) {
                const ssize_t r = readInto(out, captured);
                // Only a real end of file counts. After a read error, or when output was not
                // captured, outputComplete stays false.
                if (r == 0) complete = true;
            } else if (fds[i].fd == errors.fd && fds[i].revents) {
                readInto(errors, capturedErrors);
            }
        }
    }
    sigaction(SIGPIPE, &old, nullptr);
    // Replaces the whole result, so the captured texts must be filled in afterwards.
    result = waitProcess(pid);
    result.output = std::move(captured);
    result.errorOutput = std::move(capturedErrors);
    result.outputComplete = complete;
    return result;
}

ProcessResult waitProcess(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal caught by the parent just restarts the wait. Other failures, such as a pid that
        // is no child or was already reaped, come back with started set and the reason in
        // startError.
        if (errno != EINTR) {
            ProcessResult r;
            r.started = true;
            r.startError = std::strerror(errno);
            return r;
        }
    }
    return fromStatus(status);
}

// True means the matter is settled: the child was reaped, or waiting for it failed. False means it
// still runs and still has to be reaped. The check comes before the deadline test, so a timeout of
// 0, or a negative one, still looks once without blocking.
bool waitProcessFor(pid_t pid, int timeoutMs, ProcessResult& result) {
    int64_t deadline = monotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result = fromStatus(status);
            return true;
        }
        if (r < 0 && errno != EINTR) {
            result = ProcessResult{};
            result.started = true;
            result.startError = std::strerror(errno);
            return true;
        }
        if (monotonicMs() >= deadline) return false;
        sleepMs(5);
    }
}

ProcessResult stopChild(pid_t pid, int graceMs) {
    ProcessResult result;
    // Guards kill() as well: a failed start returns -1, and kill() takes 0 and -1 as whole groups
    // of processes.
    if (pid <= 0) return result;
    // Reaps a child that has already ended, so it gets no signal. Until it is reaped its pid
    // cannot pass to another process, which keeps the two kills below on target.
    if (waitProcessFor(pid, 0, result)) return result;
    ::kill(pid, SIGTERM);
    if (waitProcessFor(pid, graceMs, result)) return result;
    ::kill(pid, SIGKILL);
    return waitProcess(pid);
}

// Compares the resolved program path with each process's /proc exe link. The caller itself is left
// out, and so are processes whose link cannot be read. A program file that does not resolve gives
// an empty list.
std::vector<pid_t> processesRunning(const std::string& programFile) {
    std::vector<pid_t> found;
    char target[PATH_MAX];
    if (!::realpath(programFile.c_str(), target)) return found;
    DIR* dir = ::opendir("/proc");
    if (!dir) return found;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
        std::string link = std::string("/proc/") + e->d_name + "/exe";
        char exe[PATH_MAX];
        // readlink() adds no terminator; one byte is held back for it.
        ssize_t n = ::readlink(link.c_str(), exe, sizeof exe - 1);
        if (n <= 0) continue;
        exe[n] = '\0';
        if (std::strcmp(exe, target) == 0) found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(dir);
    return found;
}

// Returns how many processes were found and signalled at the start, not how many ended. They need
// not be children, so their end is noticed by scanning again rather than by waitpid().
int endProcessesRunning(const std::string& programFile, int graceMs) {
    std::vector<pid_t> pids = processesRunning(programFile);
    const int signalled = static_cast<int>(pids.size());
    for (pid_t p : pids) ::kill(p, SIGTERM);
    int64_t deadline = monotonicMs() + graceMs;
    while (!pids.empty() && monotonicMs() < deadline) {
        sleepMs(10);
        // Keeps those both signalled and still running: from 10 and 20, a scan that finds 20 and
        // 30 leaves 20. An instance started later, here 30, is neither waited for nor killed.
        std::vector<pid_t> still = processesRunning(programFile);
        std::vector<pid_t> left;
        for (pid_t p : pids)
            for (pid_t q : still)
                if (p == q) left.push_back(p);
        pids = left;
    }
    // Only those found again by their program file get the hard signal: a pid
    // that has gone may already belong to another process.
    for (pid_t p : processesRunning(programFile))
        for (pid_t q : pids)
            if (p == q) ::kill(p, SIGKILL);
    return signalled;
}

ProcessSpec toolSpec(std::vector<std::string> argv, const std::string& workingDirectory,
                     const std::string& logFile) {
    ProcessSpec launch(std::move(argv));
    launch.workingDirectory = workingDirectory;
    launch.output = ChildOutput::AppendToFile;
    launch.outputPath = logFile;
    return launch;
}

ToolRun runTool(const ProcessSpec& launch) {
    // Has to come before the start: the tool holds the open file for its whole run, so a rename
    // during it would send the output on to the backup.
    if (launch.output == ChildOutput::AppendToFile) rotateLogAtBound(launch.outputPath);
    const ProcessResult r = runProcess(launch);
    ToolRun run;
    run.started = r.started;
    run.status = r.exitCode;  // -1 unless it started and exited
    const std::string program = launch.argv.empty() ? std::string() : launch.argv[0];
    if (!r.started) run.failure = program + ": could not start: " + r.startError;
    else if (r.signaled) run.failure = program + ": ended by a signal";
    else if (r.exitCode != 0) run.failure = program + ": exit status " + std::to_string(r.exitCode);
    return run;
}

// Joins without quoting, for people to read: the arguments "a b" and "c" give "a b c", which
// cannot be split back into the same vector.
std::string commandLineText(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& a : argv) {
        if (!text.empty()) text += ' ';
        text += a;
    }
    return text;
}
