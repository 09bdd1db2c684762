// The steps the command handlers share: opening and closing the port,
// resetting the link, polling for states the serial loop sets, and the
// command log's lines.
//
// Each step takes the link mutex itself, for that step only; none is called
// with it held (EXCLUDES). A poll sleeps between its tests without it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/thread_annotations.h"
#include "devicelink/lineward/command_records.h"
#include "devicelink/lineward/lineward.h"
#include "devicelink/lineward/reply.h"

// returnInfo while a read command waits.
constexpr uint32_t kReturnInfoStart = 0x80000000u;

// Link reset (repeatCount 8, linkBroken, linkState 0) and returnInfo = start.
void resetLinkForCommand(Lineward& lw) EXCLUDES(lw.linkMutex);

// openComPort with the port named by request bytes 10..12; logs the device
// path and the descriptor to comm.log. False (port closed) when the bytes
// name no port or the port cannot be opened.
bool openRequestedPort(Lineward& lw, const CommandRequest& request) EXCLUDES(lw.linkMutex);
// openComPort: closes an open port first; returns the descriptor or -1.
int openComPort(Lineward& lw, const std::string& portName) EXCLUDES(lw.linkMutex);

void enableSerialLoop(Lineward& lw) EXCLUDES(lw.linkMutex);

// After the reply of a command that ends with the port closed.
void closePortAndResetLink(Lineward& lw) EXCLUDES(lw.linkMutex);

// Up to `budget` steps of a 1 ms sleep followed by `test`, which runs under
// the link mutex and returns true to end the wait (a test that touches lw's
// guarded members says REQUIRES(lw.linkMutex)). `test` may set `steps` back
// (a wait that starts again). Returns true when `test` ended it; `steps` is
// the number of steps taken.
bool pollSteps(Lineward& lw, int budget, int& steps, const std::function<bool(DeviceLink&, int& steps)>& test)
    EXCLUDES(lw.linkMutex);

// How a command's wait for the module ended.
enum class PollOutcome { Done, Timeout, Cascade };

// pollSteps for a command's result: `done` ends the wait; at every other
// step the link's cascade error is noted. A wait that `done` ended right
// after a step that noted a cascade error is a Cascade.
PollOutcome pollForOutcome(Lineward& lw, int budget, int& steps,
                           const std::function<bool(DeviceLink&)>& done) EXCLUDES(lw.linkMutex);

// A command's outcome lines, each followed by the step count and CR LF.
struct OutcomeTexts {
    const char* done;     // "...: fertig!(okay) Time: "
    const char* timeout;  // "...: Timmeout!"
    const char* cascade;  // "...: Cascade communication error!"
};

// Logs the outcome line of `outcome` after `steps` steps and answers a
// Timeout with `timeoutStatus` and a Cascade with 13. True for Done: its
// reply is the caller's.
bool reportOutcome(Lineward& lw, PollOutcome outcome, int steps, const OutcomeTexts& texts,
                   Reply& reply, uint16_t timeoutStatus = cmdsock::kStatusTimeout) EXCLUDES(lw.linkMutex);

// Stamped lines of the command log (comm2.log, mask 64).
void commandLogLine(Lineward& lw, const std::string& text);
// Text of the command log without a stamp (mask 64): the lines a command
// starts with, and the end of a line begun without a line end.
void commandLogText(Lineward& lw, const std::string& text);
// The stamped "Return Info: %4x\r\n" with returnInfo.
void returnInfoLine(Lineward& lw) EXCLUDES(lw.linkMutex);
// An outcome line: the stamped text, then the Return Info line.
void outcomeLine(Lineward& lw, const std::string& text) EXCLUDES(lw.linkMutex);
