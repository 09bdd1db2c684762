#include "devicelink/lineward/command_steps.h"

#include "common/clock.h"
#include "common/serial_port_map.h"
#include "common/string_format.h"
#include "devicelink/lineward/lineward.h"

void resetLinkForCommand(Lineward& lw) {
    std::lock_guard<std::mutex> lock(lw.linkMutex);
    lw.link.resetLink();
    lw.link.returnInfo = kReturnInfoStart;
}

int openComPort(Lineward& lw, const std::string& portName) {
    std::lock_guard<std::mutex> lock(lw.linkMutex);
    lw.port.close();
    std::string device = comPortDevicePath(lw.paths.base, portName);
    lw.commLog.stampedPrintf("ComPort: %s ", device.c_str());
    int fd = device.empty() ? SerialPort::kNoPort : lw.port.open(device);
    lw.commLog.printf("RvlPort: %d\r\n", fd);
    return fd;
}

bool openRequestedPort(Lineward& lw, const CommandRequest& request) {
    auto name = portNameFromRequest(request);
    if (!name) {
        std::lock_guard<std::mutex> lock(lw.linkMutex);
        lw.port.close();
        return false;
    }
    return openComPort(lw, *name) >= 0;
}

void enableSerialLoop(Lineward& lw) {
    std::lock_guard<std::mutex> lock(lw.linkMutex);
    lw.serialLoopEnabled = true;
}

void closePortAndResetLink(Lineward& lw) {
    std::lock_guard<std::mutex> lock(lw.linkMutex);
    lw.port.close();
    lw.link.resetLink();
}

bool pollSteps(Lineward& lw, int budget, int& steps,
               const std::function<bool(DeviceLink&, int& steps)>& test) {
    for (steps = 0; steps < budget;) {
        lw.clock.sleepMs(1);
        ++steps;
        std::lock_guard<std::mutex> lock(lw.linkMutex);
        if (test(lw.link, steps)) return true;
    }
    return false;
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
        std::lock_guard<std::mutex> lock(lw.linkMutex);
        info = lw.link.returnInfo;
    }
    commandLogLine(lw, formatString("Return Info: %4x\r\n", info));
}

void outcomeLine(Lineward& lw, const std::string& text) {
    commandLogLine(lw, text);
    returnInfoLine(lw);
}
