// Lineward: keeps the serial telegram link to the signalling module and
// serves the local command socket. No arguments; runs until it is ended.
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>

#include "common/base_directory.h"
#include "common/clock.h"
#include "common/text_error.h"
#include "devicelink/lineward/command_handlers.h"
#include "devicelink/lineward/command_server.h"
#include "devicelink/lineward/lineward.h"
#include "devicelink/lineward/serial_loop.h"
#include "devicelink/lineward/version_info.h"

namespace {

// Frontgate ends Lineward with SIGTERM: the port must not stay exclusive.
void endBySignal(int signalNumber) {
    releasePortsForExit();
    // With the default action back, the raised signal ends the process, and the parent sees a
    // death by that signal instead of a normal exit.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Serves requests one after another for the life of the process, so two commands never run at the
// same time on this server.
[[noreturn]] void commandSocketThread(Lineward& lw, CommandServer& server) {
    lw.commandLog.open(lw.paths.tmp("comm2.log"), "w", kRotatedLog);
    for (;;)
        server.serveOne([&lw](const CommandRequest& request, Reply& reply) { handleCommand(lw, request, reply); });
}

int run() {
    std::string base;
    if (baseDirectory(base, 2) < 0) {
        std::fprintf(stderr, "Lineward: cannot find the installation's base directory\n");
        return 1;
    }
    // Installed before the serial loop or the command thread starts, so a port opened by either is
    // released on these signals.
    signal(SIGTERM, endBySignal);
    signal(SIGINT, endBySignal);
    // Static, as is the server below, because the detached thread keeps references to both and
    // could outlast run()'s stack frame when an exception unwinds it.
    static Lineward lw(systemClock(), InstallPaths{base});
    {
        MutexLock lock(lw.linkMutex);
        lw.link.initProcessImage();
        lw.link.initFaultTable();
    }
    // Must come before either log is opened: mode "w" would empty the previous run's log before it
    // could be kept.
    rotateLog(lw.paths.tmp("comm.log"), lw.paths.tmp("comm.bak"));
    rotateLog(lw.paths.tmp("comm2.log"), lw.paths.tmp("comm2.bak"));
    writeVersionFile(lw.paths.tmp("Version_Lineward.txt"));
    lw.commLog.open(lw.paths.tmp("comm.log"), "w", kRotatedLog);

    static CommandServer server(lw.clock, lw.commLog, lw.commandLog, lw.linkLog.logMask);
    server.bind();
    std::thread(commandSocketThread, std::ref(lw), std::ref(server)).detach();
    serialLoop(lw);
}

}  // namespace

int main() {
    try {
        // Catches what startup and the serial loop throw on the main thread; an exception leaving
        // the command thread does not arrive here.
        return run();
    } catch (const TextError& e) {
        std::fprintf(stderr, "exception: %s\n", e.message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception: %s\n", e.what());
    }
    return 1;
}
