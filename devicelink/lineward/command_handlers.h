// handleCommand: one request from the command socket, run to its end on
// the command thread, with at most one reply.
//
// After IniRvlComm (and reaRvlSize unless the module software is old) the
// port stays open and the link runs; GetZelData, SetZelData and WriRvlPara
// rely on that. ReaRvlPara, ReaRvlConf, WriRvlPara, WriRvlPAlt and RvlStop
// end with the port closed and the link reset.
#pragma once

#include <cstddef>

#include "devicelink/lineward/command_records.h"
#include "devicelink/lineward/reply.h"
#include "devicelink/protocol/command_socket_format.h"

struct Lineward;

using CommandHandler = void (*)(Lineward& lw, const CommandRequest& request, Reply& reply);

struct SocketCommand {
    const cmdsock::CommandSpec& command;
    CommandHandler run;
};

// The entry whose name the request starts with, or nullptr (unknown: no reply).
const SocketCommand* findCommand(const CommandRequest& request);

// How many bytes make `request` whole: a name's worth until its command is
// known, then that command's full length. An unknown name is whole as it
// stands: it runs nothing.
std::size_t requestBytesWanted(const CommandRequest& request);

void handleCommand(Lineward& lw, const CommandRequest& request, Reply& reply);

// Polling budgets in 1 ms steps.
constexpr int kConfigurationBudget = 18000;  // IniRvlComm, ReaRvlConf, reaRvlSize
