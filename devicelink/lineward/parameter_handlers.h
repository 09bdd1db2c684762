// The parameter write and read-out commands of the command socket, and the
// parameter transfer they need on the link.
// Each handler runs on the command thread and sends at most one reply.
#pragma once

#include "command_records.h"
#include "reply.h"

struct Lineward;

void handleWriRvlPara(Lineward& lw, const CommandRequest& request, Reply& reply);
void handleWriRvlPAlt(Lineward& lw, const CommandRequest& request, Reply& reply);
void handleReaRvlPara(Lineward& lw, const CommandRequest& request, Reply& reply);

// Called once at start, before either thread runs: installs the image and
// archive transfer hooks on lw.link.
void attachParameterTransfer(Lineward& lw);

// Runs the importer on the read-back archive. Called by the serial loop
// when lw.link.importerDue(), without the link mutex held; the loop calls
// importerDone() afterwards.
void runReadBackImporter(Lineward& lw);
