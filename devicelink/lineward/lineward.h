// Lineward's shared state: what the serial thread and the command thread
// both touch, and the one mutex over it.
//
// Everything below `linkMutex` is guarded by it. It is taken for short steps
// only (one serial-loop cycle, one polling test, one handler step) and never
// while sleeping, running a tool or doing socket I/O. Log files have their
// own locks and may be written while it is held.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "log_file.h"
#include "serial_port.h"

class Clock;

// Absolute paths of the installation, from the base directory.
struct InstallPaths {
    std::string base;
    std::string kvo() const { return base + "/KVO"; }
    std::string tmp(const std::string& name) const { return base + "/KVO/tmp/" + name; }
    std::string cfg(const std::string& name) const { return base + "/KVO/cfg/" + name; }
};

struct Lineward {
    Lineward(Clock& c, InstallPaths p) : clock(c), paths(std::move(p)), commLog(c), commandLog(c) {}

    Clock& clock;
    const InstallPaths paths;
    LogFile commLog;     // comm.log: logLine, the link's lines
    LogFile commandLog;  // comm2.log: the command log

    std::mutex linkMutex;
    SerialPort port;
    bool serialLoopEnabled = false;
    uint32_t returnInfo = 0;

    bool portOpen() {
        std::lock_guard<std::mutex> lock(linkMutex);
        return port.isOpen();
    }
};
