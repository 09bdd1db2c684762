/*
 * Runs the requests of the command socket: a table pairs each command name with a handler, and
 * handleCommand calls the one that matches. The handlers that open the port first reset the link,
 * then enable the serial loop and poll the link state in 1 ms steps until it shows the result or
 * the budget is spent. The link and the port are shared with other threads and are touched under
 * lw.linkMutex only. Replies are sent after the mutex is released, at most one per request.
 */
#include "devicelink/lineward/command_handlers.h"

#include <cstring>

#include "common/string_format.h"
#include "devicelink/lineward/command_steps.h"
#include "devicelink/lineward/lineward.h"
#include "devicelink/lineward/module_status.h"
#include "devicelink/lineward/parameter_handlers.h"

using namespace cmdsock;

namespace {

// reportOutcome appends the step count to whichever text applies, so 412 steps end the first one
// as "Time: 412".
constexpr OutcomeTexts kConfigurationTexts{"Konfiguration von RVLP: fertig!(okay) Time: ",
                                           "Konfiguration von RVLP: Timmeout!",
                                           "Konfiguration von RVLP: Cascade communication error!"};
constexpr OutcomeTexts kSizeTexts{"Size von RVLP: fertig!(okay) Time: ",
                                  "Size Konfiguration von RVLP: Timmeout!",
                                  "Size Konfiguration von RVLP: Cascade communication error!"};

// Starts a version read-out afresh: zel_diag and the reported mask go.
void clearVersionReports(Lineward& lw) {
    // The count must go together with the mask: resetLinkForCommand leaves it alone, and a
    // kVersionsComplete bit left from an earlier read-out could end the next wait too early.
    MutexLock lock(lw.linkMutex);
    lw.diagnostics.removeDiagFile();
    lw.link.versionReportedMask = 0;
    lw.link.versionCount = 0;
}

std::vector<uint8_t> currentRecordReply(Lineward& lw, uint8_t code) {
    // The reply is built under the mutex and returned by value, so the caller sends it with the
    // mutex free.
    MutexLock lock(lw.linkMutex);
    return lw.link.moduleConfig.reply(code);
}

void rvlStop(Lineward& lw, const CommandRequest&, Reply& reply) {
    closePortAndResetLink(lw);  // the serial loop stays enabled
    reply.status(kStatusDone);
}

void iniRvlComm(Lineward& lw, const CommandRequest& request, Reply& reply) {
    resetLinkForCommand(lw);
    commandLogText(lw, "Init COM \r\n");
    clearVersionReports(lw);
    if (!openRequestedPort(lw, request)) {
        reply.status(kStatusNoPort);
        return;
    }
    enableSerialLoop(lw);
    int steps = 0;
    // Both conditions must hold in the same step. With a budget of 18000 the wait lasts at least
    // 18 seconds before it counts as a timeout, and a timeout leaves the port open too.
    bool up = pollSteps(lw, kConfigurationBudget, steps, [](DeviceLink& link, int&) {
        return link.linkIsUp() && (link.versionCount & kVersionsComplete) != 0;
    });
    if (!up) {
        reply.status(kStatusTimeout);
        return;
    }
    reply.send(currentRecordReply(lw, 0));  // the port stays open, the link runs
}

void reaRvlConf(Lineward& lw, const CommandRequest& request, Reply& reply) {
    clearVersionReports(lw);
    commandLogLine(lw, "Konfiguration von RVLP lesen.\r\n");
    // Logged before the reset, which overwrites returnInfo with kReturnInfoStart; afterwards the
    // value left by the previous command would be lost.
    returnInfoLine(lw);
    resetLinkForCommand(lw);
    if (!openRequestedPort(lw, request)) {
        outcomeLine(lw, formatString("Com Port Erro! (Konf.read) %d\r\n", 0));
        reply.status(kStatusNoPort);
        closePortAndResetLink(lw);
        return;
    }
    enableSerialLoop(lw);
    int steps = 0;
    uint16_t status = 0;
    // The lambda writes each polled status to the outer variable, so the reply below uses the
    // value that ended the wait. Status 1 ends it at once; status 4 has neither low bit set and
    // also needs kVersionsComplete in the version count.
    const PollOutcome outcome = pollForOutcome(lw, kConfigurationBudget, steps, [&](DeviceLink& link) {
        status = moduleVersionStatus(link);
        return status != 0 && ((status & 3) != 0 || (link.versionCount & kVersionsComplete) != 0);
    });
    // On a timeout or cascade error reportOutcome has already answered, so the record goes out for
    // Done only.
    if (reportOutcome(lw, outcome, steps, kConfigurationTexts, reply))
        reply.send(currentRecordReply(lw, static_cast<uint8_t>(status & 3)));
    closePortAndResetLink(lw);
}

void reaRvlSize(Lineward& lw, const CommandRequest& request, Reply& reply) {
    commandLogText(lw, "Size Konfiguration von RVLP lesen.\r\n");
    resetLinkForCommand(lw);  // the version count and zel_diag stay as they are
    if (!openRequestedPort(lw, request)) {
        outcomeLine(lw, "Size von RVLP: Erro\r\n");
        reply.status(kStatusNoPort);
        return;
    }
    enableSerialLoop(lw);
    int steps = 0;
    uint16_t status = 0;
    // pollSteps calls this with the mutex held. That is why the port is closed and the link reset
    // in place: closePortAndResetLink would take the mutex itself.
    const PollOutcome outcome = pollForOutcome(lw, kConfigurationBudget, steps, [&](DeviceLink& link) REQUIRES(lw.linkMutex) {
        status = moduleVersionStatus(link);
        if (status == 1) {
            // Old module software: the link is not kept.
            lw.port.close();
            link.resetLink();
            link.returnInfo = kReturnInfoStart;
            return true;
        }
        return status != 0 && link.linkIsUp();
    });
    // Only the lowest status bit becomes the reply code: status 1 gives 1, status 2 gives 0.
    if (reportOutcome(lw, outcome, steps, kSizeTexts, reply))
        reply.send(currentRecordReply(lw, static_cast<uint8_t>(status & 1)));
}

void getZelData(Lineward& lw, const CommandRequest&, Reply& reply) {
    std::vector<uint8_t> dump;
    {
        MutexLock lock(lw.linkMutex);
        // Copied under the mutex and sent after it is released, so a slow client cannot hold up
        // the link.
        dump = lw.link.dumpProcessImage();
    }
    reply.send(dump);
}

void setZelData(Lineward& lw, const CommandRequest& request, Reply& reply) {
    {
        MutexLock lock(lw.linkMutex);
        lw.link.queueCommand(request.bytes[kParamOffset], request.bytes[kParamOffset + 1],
                             request.bytes[kParamOffset + 2]);
    }
    // Confirms that the three bytes were handed to the queue; nothing here waits for the module to
    // act on them.
    reply.status(kStatusDone);
}

const SocketCommand kCommands[] = {
    {kGetZelData, getZelData},
    {kSetZelData, setZelData},
    {kIniRvlComm, iniRvlComm},
    {kReaRvlPara, handleReaRvlPara},
    {kReaRvlConf, reaRvlConf},
    {kReaRvlSize, reaRvlSize},
    {kWriRvlPara, handleWriRvlPara},
    {kWriRvlPAlt, handleWriRvlPAlt},
    {kRvlStop, rvlStop},
};

}  // namespace

const SocketCommand* findCommand(const CommandRequest& request) {
    // The comparison is exact, case included, and ignores request.length, so the name bytes must
    // have arrived before the result means anything.
    for (const SocketCommand& entry : kCommands)
        if (std::memcmp(request.bytes.data(), entry.command.name.data(), entry.command.name.size()) == 0)
            return &entry;
    return nullptr;
}

// Asked again after each received piece, because the answer can grow once the name is in and its
// command is known.
std::size_t requestBytesWanted(const CommandRequest& request) {
    if (request.length < kNameBytes) return kNameBytes;
    const SocketCommand* entry = findCommand(request);
    return entry ? entry->command.requestBytes : kNameBytes;
}

void handleCommand(Lineward& lw, const CommandRequest& request, Reply& reply) {
    if (const SocketCommand* entry = findCommand(request)) entry->run(lw, request, reply);
}
