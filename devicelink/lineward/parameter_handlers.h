// The parameter write and read-out commands of the command socket.
// Each runs on the command thread and sends at most one reply.
#pragma once

#include "command_records.h"
#include "reply.h"

struct Lineward;

void handleWriRvlPara(Lineward& lw, const CommandRequest& request, Reply& reply);
void handleWriRvlPAlt(Lineward& lw, const CommandRequest& request, Reply& reply);
void handleReaRvlPara(Lineward& lw, const CommandRequest& request, Reply& reply);
