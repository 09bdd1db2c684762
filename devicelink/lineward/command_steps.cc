/*
 * Holds the steps that the command handlers are put together from: reset the link, open the
 * requested port, enable the serial loop, poll, report the outcome. Helpers that touch the link or
 * port lock lw.linkMutex themselves, so they are called without it.
 */
#include "devicelink/lineward/command_steps.h"

#include "common/clock.h"
#include "common/serial_port_map.h"
#include "common/string_format.h"
#include "devicelink/lineward/lineward.h"

void resetLinkForCommand(Lineward& lw) {
    MutexLock lock(lw.linkMutex);
    lw.link.resetLink();
    lw.link.returnInfo = kReturnInfoStart;
}

int openComPort(Lineward& lw, const std::string& portName) {
    MutexLock lock(lw.linkMutex);
    // The old port goes first, so a failed open leaves no port open.
    lw.port.close();
    std::string device = comPortDevicePath(lw.paths.base, portName);
    lw.commLog.stampedPrintf("ComPort: %s ", device.c_str());
    int fd = device.empty() ? SerialPort::kNoPort : lw.port.open(device);
    // Completes the log line begun above with the descriptor.
    lw.commLog.printf("RvlPort: %d\r\n", fd);
    return fd;
}

bool openRequestedPort(Lineward& lw, const CommandRequest& request) {
    auto name = portNameFromRequest(request);
    if (!name) {
        MutexLock lock(lw.linkMutex);
        // A malformed port number ends like a failed open, with the previous port closed.
        lw.port.close();
        return false;
    }
    return openComPort(lw, *name) >= 0;
}

void enableSerialLoop(Lineward& lw) {
    MutexLock lock(lw.linkMutex);
    lw.serialLoopEnabled = true;
}

void closePortAndResetLink(Lineward& lw) {
    MutexLock lock(lw.linkMutex);
    lw.port.close();
    lw.link.resetLink();
}

bool pollSteps(Lineward& lw, int budget, int& steps,
               const std::function<bool(DeviceLink&, int& steps)>& test) {
    // The sleep comes before the lock, giving other threads time to move the link on. The test
    // runs under the mutex, at the earliest with steps at 1; a budget of 0 returns false without
    // calling it.
    for (steps = 0; steps < budget;) {
        lw.clock.sleepMs(1);
        ++steps;
        MutexLock lock(lw.linkMutex);
        if (test(lw.link, steps)) return true;
    }
    return false;
}

PollOutcome pollForOutcome(Lineward& lw, int budget, int& steps,
                           const std::function<bool(DeviceLink&)>& done) {
    bool cascade = false;
    // A cascade error does not end the wait. The flag holds what the last unfinished step saw: an
    // error at step 5 and done at step 6 gives Cascade, but if step 6 sees it cleared and done
    // comes at step 7, the outcome is Done.
    const bool ended = pollSteps(lw, budget, steps, [&](DeviceLink& link, int&) {
        if (done(link)) return true;
        cascade = link.cascadeErrorActive();
        return false;
    });
    if (!ended) return PollOutcome::Timeout;
    return cascade ? PollOutcome::Cascade : PollOutcome::Done;
}

bool reportOutcome(Lineward& lw, PollOutcome outcome, int steps, const OutcomeTexts& texts,
                   Reply& reply, uint16_t timeoutStatus) {
    const char* text = outcome == PollOutcome::Done      ? texts.done
                       : outcome == PollOutcome::Timeout ? texts.timeout
                                                         : texts.cascade;
    outcomeLine(lw, formatString("%s%d\r\n", text, steps));
    if (outcome == PollOutcome::Timeout) reply.status(timeoutStatus);
    if (outcome == PollOutcome::Cascade) reply.status(cmdsock::kStatusCascade);
    // True means nothing has been answered yet and the caller owes the reply.
    return outcome == PollOutcome::Done;
}

void commandLogLine(Lineward& lw, const std::string& text) {
    if (lw.linkLog.wants(kLogReceived)) lw.commandLog.stamped(text);
}

void commandLogText(Lineward& lw, const std::string& text) {
    if (lw.linkLog.wants(kLogReceived)) lw.commandLog.write(text);
}

void returnInfoLine(Lineward& lw) {
    uint32_t info;
    {
        MutexLock lock(lw.linkMutex);
        // Copied so that the log is written with the mutex free.
        info = lw.link.returnInfo;
    }
    commandLogLine(lw, formatString("Return Info: %4x\r\n", info));
}

void outcomeLine(Lineward& lw, const std::string& text) {
    commandLogLine(lw, text);
    returnInfoLine(lw);
}
