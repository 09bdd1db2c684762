#include "devicelink/lineward/parameter_handlers.h"

#include <iostream>

#include "common/clock.h"
#include "common/string_format.h"
#include "devicelink/lineward/command_steps.h"
#include "devicelink/lineward/lineward.h"
#include "devicelink/paramimage/image_loader.h"
#include "devicelink/paramimage/parameter_transfer.h"
#include "devicelink/paramimage/read_out_files.h"
#include "devicelink/paramimage/tool_runs.h"

using namespace cmdsock;

namespace {

constexpr int kWriteBudget = 70000;
constexpr int kReadOutBudget = 90000;
constexpr int kQueryRepeatAfter = 2000;
constexpr int kQueryRepeats = 5;
// bit 3 (read-back failed) or 4 (archive too large): reply returnInfo's low byte
constexpr uint32_t kReturnInfoReplyBits =
    paramimage::kReturnInfoReadBackFailed | paramimage::kReturnInfoTooLarge;

// A write has no cascade outcome: it ends done or timed out.
constexpr OutcomeTexts kWriteTexts{"Parameter to RVLP: fertig!(okay) Time: ", "Parameter to RVLP: Timmeout!",
                                   nullptr};
constexpr OutcomeTexts kReadOutTexts{"Parameter von RVLP: fertig!(okay) Time: ", "Parameter von RVLP: Timmeout!",
                                     "Parameter von RVLP: Cascade communication error!"};

// Runs the exporter and reads its archive whole, before anything of the
// write is armed. False with `failure` naming the step that failed.
bool exportArchive(Lineward& lw, std::vector<uint8_t>& stream, std::string& failure) {
    const ToolRun run = paramimage::runExporter(lw.paths, lw.linkLog);
    if (run.status != 0) {
        failure = "export failed: " + run.failure;
        return false;
    }
    const std::string path = paramimage::archiveToModule(lw.paths);
    if (paramimage::readArchiveStream(path, stream, failure)) return true;
    failure = "device archive " + path + ": " + failure;
    return false;
}

// Installs the built image and arms it (with the archive's stream after it,
// when given) under the lock.
void arm(Lineward& lw, const paramimage::LoadedImage& loaded, std::vector<uint8_t>* archiveStream) {
    MutexLock lock(lw.linkMutex);
    lw.transfer.install(lw.link, loaded.built, archiveStream);
}

void disarm(Lineward& lw) {
    MutexLock lock(lw.linkMutex);
    lw.transfer.disarm(lw.link);
}

// Waits for the armed write; replies 0 or 11 (a write given up is disarmed
// so nothing of it reaches the module later).
void awaitWrite(Lineward& lw, Reply& reply) {
    enableSerialLoop(lw);
    int steps = 0;
    bool done = pollSteps(lw, kWriteBudget, steps,
                          [](DeviceLink& link, int&) { return link.parameterWriteDone(); });
    if (!done) disarm(lw);
    if (reportOutcome(lw, done ? PollOutcome::Done : PollOutcome::Timeout, steps, kWriteTexts, reply))
        reply.status(kStatusDone);
}

void noImage(Lineward& lw, const paramimage::LoadedImage& loaded, Reply& reply) {
    outcomeLine(lw, "Parameter to RVLP: no parameter image: " + loaded.failure + ", nothing sent\r\n");
    reply.status(kStatusTimeout);
    closePortAndResetLink(lw);
}

// The write's image and archive, read from one committed state: the image
// and the configured devices first, then the exporter's run while that
// state is still held, so the archive's files hold the same state. 0 with
// the image loaded and `archive` filled; else the failure's status, with
// `failure` naming it.
uint16_t prepareWrite(Lineward& lw, paramimage::LoadedImage& loaded, std::vector<uint8_t>& archive,
                      std::string& failure) {
    paramimage::ImageState state(lw.paths);
    loaded = state.load(std::cerr);
    if (loaded.status != paramimage::kImageLoaded && loaded.status != paramimage::kImageNoStation)
        return kStatusTimeout;  // no image to send
    // The module would keep an archive that lacks a station it runs.
    failure = paramimage::stationWithoutDeviceFile(loaded);
    if (!failure.empty()) return kStatusNoArchive;
    const bool exported = exportArchive(lw, archive, failure);
    state.release();
    return exported ? 0 : kStatusNoArchive;
}

}  // namespace

void handleWriRvlPara(Lineward& lw, const CommandRequest&, Reply& reply) {
    commandLogText(lw, "Parameter zu RVLP senden.  ");
    paramimage::LoadedImage loaded;
    std::vector<uint8_t> archive;
    std::string failure;
    const uint16_t prepared = prepareWrite(lw, loaded, archive, failure);
    if (prepared == 0) arm(lw, loaded, &archive);
    int handle;
    {
        MutexLock lock(lw.linkMutex);
        handle = lw.port.handle();
    }
    commandLogText(lw, formatString("(rvlPort = %d)\r\n", handle));  // ends the line begun above
    if (prepared == kStatusTimeout) return noImage(lw, loaded, reply);
    if (prepared != 0) {
        outcomeLine(lw, "Parameter to RVLP: " + failure + ", nothing sent\r\n");
        reply.status(prepared);
        closePortAndResetLink(lw);
        return;
    }
    if (handle == SerialPort::kNoPort) {
        disarm(lw);
        outcomeLine(lw, formatString("Com Port Erro! (Parameter.write)%d\r\n", 0));
        reply.status(kStatusNoPort);
    } else {
        awaitWrite(lw, reply);
    }
    closePortAndResetLink(lw);
}

void handleWriRvlPAlt(Lineward& lw, const CommandRequest& request, Reply& reply) {
    commandLogText(lw, "Parameter zu RVLP alte Version senden.\r\n");
    const paramimage::LoadedImage loaded = paramimage::loadParameterImage(lw.paths, std::cerr);
    if (loaded.status != paramimage::kImageLoaded) return noImage(lw, loaded, reply);
    arm(lw, loaded, nullptr);
    lw.clock.sleepMs(2000);
    if (!openRequestedPort(lw, request)) {
        disarm(lw);
        outcomeLine(lw, formatString("Com Port Erro! (Parameter.write)%d\r\n", 0));
        reply.status(kStatusNoPort);
    } else {
        lw.clock.sleepMs(1000);
        awaitWrite(lw, reply);
    }
    closePortAndResetLink(lw);
}

void handleReaRvlPara(Lineward& lw, const CommandRequest& request, Reply& reply) {
    resetLinkForCommand(lw);
    commandLogText(lw, "Parameter von RVLP lesen.\r\n");
    paramimage::clearReadOutFiles(lw.paths, lw.clock);
    {
        MutexLock lock(lw.linkMutex);
        lw.link.readOutImage.fill(0);
        lw.link.readOutCounter = 0;
        lw.transfer.resetReadBack();
    }
    if (!openRequestedPort(lw, request)) {
        outcomeLine(lw, formatString("Com Port Erro! (Parameter.read)%d\r\n", 0));
        reply.status(kStatusNoPort);
        closePortAndResetLink(lw);
        return;
    }
    enableSerialLoop(lw);
    lw.clock.sleepMs(1);
    {
        MutexLock lock(lw.linkMutex);
        lw.link.requestParameterQuery();
    }

    int steps = 0, queries = 0;
    bool cascade = false, finished = false;
    uint32_t info = 0;
    pollSteps(lw, kReadOutBudget, steps, [&](DeviceLink& link, int& step) {
        info = link.returnInfo;
        if (link.readOutCounter >= kReadOutAllStations || (info & kReturnInfoStart) == 0) {
            finished = true;
            return true;
        }
        if (link.cascadeErrorActive()) {
            cascade = true;
            return true;
        }
        if (!link.engine.readOutSeen && step > kQueryRepeatAfter && queries < kQueryRepeats) {
            ++queries;
            link.requestParameterQuery();
            step = 0;
        }
        return false;
    });

    // Only a read-out that came whole imports its archive: one that failed
    // leaves no row of it pending for the next commit.
    bool stored;
    {
        MutexLock lock(lw.linkMutex);
        stored = lw.transfer.readBackStored();
    }
    if (finished && (info & kReturnInfoReplyBits) == 0 && stored) {
        const ToolRun run = paramimage::runImporter(lw.paths, lw.linkLog);
        if (run.status != 0) {
            MutexLock lock(lw.linkMutex);
            lw.transfer.importFailed(lw.link, "import failed: " + run.failure);
            info = lw.link.returnInfo;
        }
    }

    // The read-back's own outcome in returnInfo counts first; its low byte
    // is then the reply.
    const bool answered = (info & kReturnInfoReplyBits) != 0;
    if (info & paramimage::kReturnInfoReadBackFailed) {
        std::string failure;
        {
            MutexLock lock(lw.linkMutex);
            failure = lw.transfer.readBackFailure();
        }
        outcomeLine(lw, formatString("Parameter von RVLP: read-back failed: %s!%d\r\n", failure.c_str(), steps));
        reply.status(static_cast<uint16_t>(info & 0xFF));
        closePortAndResetLink(lw);
        return;
    }
    const PollOutcome outcome = answered  ? PollOutcome::Timeout
                                : cascade ? PollOutcome::Cascade
                                : finished ? PollOutcome::Done
                                           : PollOutcome::Timeout;
    const uint16_t timeoutStatus = answered ? static_cast<uint16_t>(info & 0xFF) : kStatusTimeout;
    if (reportOutcome(lw, outcome, steps, kReadOutTexts, reply, timeoutStatus)) {
        std::vector<uint8_t> record;
        {
            MutexLock lock(lw.linkMutex);
            record = lw.link.moduleConfig.reply(0, true);
        }
        reply.send(record);
    }
    closePortAndResetLink(lw);
}
