// C++ side of the simulated signalling module (signalling_module.py): starts
// it as a child on one end of a socket pair or on a pseudo-terminal and
// talks to its control socket. Failures throw TextError.
//
//     auto module = SignallingModule::onSocketPair({"heartbeat=0"});
//     read/write module->linkFd() as the serial line
//     nlohmann::json s = module->state();   // s["commands"], s["time_syncs"], ...
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class SignallingModule {
public:
    // `knobs` as "name=json" (see the table in signalling_module.py).
    static std::unique_ptr<SignallingModule> onSocketPair(const std::vector<std::string>& knobs = {});
    // The pseudo-terminal's slave is linked at `linkPath` (e.g. B/KVO/dev/COM3).
    static std::unique_ptr<SignallingModule> onPty(const std::string& linkPath,
                                                   const std::vector<std::string>& knobs = {});
    ~SignallingModule();
    SignallingModule(const SignallingModule&) = delete;
    SignallingModule& operator=(const SignallingModule&) = delete;

    // Our end of the socket pair (non-blocking, close-on-exec); -1 on a pty.
    int linkFd() const { return linkFd_; }
    // The slave device path on a pty.
    const std::string& ptyPath() const { return ptyPath_; }

    // One control line; returns the reply, throws when it is not ok.
    nlohmann::json request(const std::string& line);
    nlohmann::json state() { return request("state")["state"]; }
    void set(const std::string& knob, const nlohmann::json& value) { request("set " + knob + " " + value.dump()); }
    void report(unsigned kind, unsigned item, unsigned value, unsigned quality, unsigned cause = 0);
    void live() { request("live"); }

private:
    SignallingModule() = default;
    void start(const std::vector<std::string>& linkArgs, int childFd, const std::vector<std::string>& knobs);

    pid_t pid_ = -1;
    int linkFd_ = -1;
    int stdoutFd_ = -1;
    std::string dir_;
    std::string control_;
    std::string ptyPath_;
};
