// Lineward's shared state: what the serial thread and the command thread
// both touch, and the one mutex over it.
//
// `link`, `transfer`, `port` and `serialLoopEnabled` are guarded by
// `linkMutex` (GUARDED_BY: clang's -Wthread-safety checks every access). It
// is taken for short steps only (one serial-loop cycle, one polling test,
// one handler step) and never while sleeping, running a tool or doing
// socket I/O. The log files have their own locks and may be written while
// it is held (never the other way round).
#pragma once

#include <cstdint>
#include <string>

#include "common/install_paths.h"
#include "common/log_file.h"
#include "common/mutex.h"
#include "common/thread_annotations.h"
#include "devicelink/lineward/diagnostic_files.h"
#include "devicelink/lineward/serial_port.h"
#include "devicelink/paramimage/parameter_transfer.h"
#include "devicelink/protocol/device_link.h"

class Clock;

// logLine: the link core's messages, stamped, into comm.log.
class CommLinkLog : public LinkLog {
public:
    explicit CommLinkLog(LogFile& file) : file_(file) {}

protected:
    void write(const std::string& message) override { file_.stamped(message); }

private:
    LogFile& file_;
};

struct Lineward {
    Lineward(Clock& c, InstallPaths p)
        : clock(c), paths(std::move(p)), commLog(c), commandLog(c), linkLog(commLog),
          diagnostics(paths.absolute(kDiagFile), paths.tmp("zel_rvl_conf.txt")),
          transfer(paths), link(c, linkLog) {
        link.setDiagnosticsHooks(&diagnostics);
        link.setTransferHooks(&transfer);
    }
    Lineward(const Lineward&) = delete;
    Lineward& operator=(const Lineward&) = delete;

    Clock& clock;
    const InstallPaths paths;
    LogFile commLog;     // comm.log: the link log
    LogFile commandLog;  // comm2.log: the command log
    CommLinkLog linkLog;
    DiagnosticFiles diagnostics;

    Mutex linkMutex;
    // The parameter image and the archive transfer; the link calls into it,
    // so it is declared first and outlives the link.
    paramimage::ParameterTransfer transfer GUARDED_BY(linkMutex);
    DeviceLink link GUARDED_BY(linkMutex);
    SerialPort port GUARDED_BY(linkMutex);
    bool serialLoopEnabled GUARDED_BY(linkMutex) = false;  // set by the first port command, never cleared

    bool portOpen() EXCLUDES(linkMutex) {
        MutexLock lock(linkMutex);
        return port.isOpen();
    }
};
