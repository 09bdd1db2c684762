/*
 * Runs the signalling module script as a child process for a test and talks to it over two
 * channels. The link itself is either a socket pair, whose near end is kept here, or a
 * pseudo-terminal whose path the child reports. Commands go separately, as text lines to a control
 * socket in a private temporary directory, and come back as one JSON line each. Both factories go
 * through start(), which returns only after the child's ready line, so requests can follow at
 * once.
 */
#include "tests/support/signalling_module_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/process.h"
#include "common/text_error.h"

#ifndef SIGNALLING_MODULE_SCRIPT
#error "SIGNALLING_MODULE_SCRIPT must name tests/support/signalling_module.py"
#endif

extern char** environ;

namespace {

constexpr int kTimeoutMs = 10000;  // only stops a hang

// One line from `fd` within the time-out; empty when none came.
std::string readLine(int fd) {
    // Reading single bytes leaves whatever follows the line end in the descriptor. A line cut off
    // by end of file is dropped, not returned in part.
    std::string line;
    char c;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kTimeoutMs) <= 0) return {};
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        if (c == '\n') return line;
        line += c;
    }
}

}  // namespace

std::unique_ptr<SignallingModule> SignallingModule::onSocketPair(const std::vector<std::string>& knobs) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw TextError("socketpair failed");
    std::unique_ptr<SignallingModule> m(new SignallingModule);
    m->linkFd_ = pair[0];
    // The flag belongs to this end alone; the child's end stays blocking.
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    try {
        m->start({"--fd", "3"}, pair[1], knobs);
    } catch (...) {
        // The destructor of m closes only linkFd_, so the child's end has to be closed here.
        close(pair[1]);
        throw;
    }
    close(pair[1]);
    return m;
}

std::unique_ptr<SignallingModule> SignallingModule::onPty(const std::string& linkPath,
                                                          const std::vector<std::string>& knobs) {
    std::unique_ptr<SignallingModule> m(new SignallingModule);
    m->start({"--pty", linkPath}, -1, knobs);
    return m;
}

// Members are set as each resource is gained, so when this throws, the caller's unique_ptr cleans
// up through the destructor.
void SignallingModule::start(const std::vector<std::string>& linkArgs, int childFd,
                             const std::vector<std::string>& knobs) {
    char dirTemplate[] = "/tmp/sigmod_XXXXXX";
    if (!mkdtemp(dirTemplate)) throw TextError("mkdtemp failed");
    dir_ = dirTemplate;
    control_ = dir_ + "/control.sock";

    std::vector<std::string> args{"python3", SIGNALLING_MODULE_SCRIPT, "--control", control_};
    args.insert(args.end(), linkArgs.begin(), linkArgs.end());
    for (const std::string& k : knobs) {
        args.push_back("--set");
        args.push_back(k);
    }
    // These pointers lead into the strings of args, which must not change until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw TextError("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (childFd >= 0) posix_spawn_file_actions_adddup2(&actions, childFd, 3);
    int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy gone, a child that dies early gives end of file at once instead of the full
    // time-out.
    close(out[1]);
    stdoutFd_ = out[0];
    if (rc != 0) {
        // After a failed spawn the pid is unspecified; -1 makes the destructor skip the child.
        pid_ = -1;
        throw TextError("cannot start the signalling module");
    }
    std::string ready = readLine(stdoutFd_);
    if (ready.rfind("READY ", 0) != 0) throw TextError("the signalling module did not start: " + ready);
    // Drops the six characters of the prefix: "READY /tmp/x" leaves "/tmp/x".
    if (childFd < 0) ptyPath_ = ready.substr(6);
}

// Each request has its own connection. A reply without "ok" counts as a failure.
nlohmann::json SignallingModule::request(const std::string& line) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, control_.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) close(fd);
        throw TextError("cannot reach the signalling module's control socket");
    }
    std::string text = line + "\n";
    if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        close(fd);
        throw TextError("control request not sent");
    }
    std::string reply = readLine(fd);
    close(fd);
    if (reply.empty()) throw TextError("no reply to control request: " + line);
    nlohmann::json j = nlohmann::json::parse(reply);
    if (!j.value("ok", false)) throw TextError("control request failed: " + line + ": " + reply);
    return j;
}

void SignallingModule::report(unsigned kind, unsigned item, unsigned value, unsigned quality, unsigned cause) {
    request("report " + std::to_string(kind) + " " + std::to_string(item) + " " + std::to_string(value) + " " +
            std::to_string(quality) + " " + std::to_string(cause));
}

SignallingModule::~SignallingModule() {
    if (pid_ > 0) {
        try {
            request("quit");
        } catch (const TextError&) {
        }
        ProcessResult result;
        if (!waitProcessFor(pid_, 5000, result)) stopChild(pid_, 1000);
    }
    if (linkFd_ >= 0) close(linkFd_);
    if (stdoutFd_ >= 0) close(stdoutFd_);
    // The error code overload reports failure without throwing from the destructor.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}
