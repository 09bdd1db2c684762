// The steps the command handlers share: opening and closing the port,
// resetting the link, polling for states the serial loop sets, and the
// command log's lines.
//
// Each step takes the link mutex itself, for that step only; none is called
// with it held. A poll sleeps between its tests without it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "devicelink/lineward/command_records.h"

struct Lineward;
class DeviceLink;

// returnInfo while a read command waits.
constexpr uint32_t kReturnInfoStart = 0x80000000u;

// Link reset (repeatCount 8, linkBroken, linkState 0) and returnInfo = start.
void resetLinkForCommand(Lineward& lw);

// openComPort with the port named by request bytes 10..12; logs the device
// path and the descriptor to comm.log. False (port closed) when the bytes
// name no port or the port cannot be opened.
bool openRequestedPort(Lineward& lw, const CommandRequest& request);
// openComPort: closes an open port first; returns the descriptor or -1.
int openComPort(Lineward& lw, const std::string& portName);

void enableSerialLoop(Lineward& lw);

// After the reply of a command that ends with the port closed.
void closePortAndResetLink(Lineward& lw);

// Up to `budget` steps of a 1 ms sleep followed by `test`, which runs under
// the link mutex and returns true to end the wait. `test` may set `steps`
// back (a wait that starts again). Returns true when `test` ended it;
// `steps` is the number of steps taken.
bool pollSteps(Lineward& lw, int budget, int& steps, const std::function<bool(DeviceLink&, int& steps)>& test);

// Stamped lines of the command log (comm2.log, mask 64).
void commandLogLine(Lineward& lw, const std::string& text);
// Text of the command log without a stamp (mask 64): the lines a command
// starts with, and the end of a line begun without a line end.
void commandLogText(Lineward& lw, const std::string& text);
// The stamped "Return Info: %4x\r\n" with returnInfo.
void returnInfoLine(Lineward& lw);
// An outcome line: the stamped text, then the Return Info line.
void outcomeLine(Lineward& lw, const std::string& text);
