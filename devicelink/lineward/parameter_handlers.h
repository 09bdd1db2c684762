// The parameter write and read-out commands of the command socket, and the
// parameter transfer they need on the link.
// Each handler runs on the command thread and sends at most one reply.
//
//   WriRvlPara  exporter run, its archive read whole, image built and armed
//               with the archive after it; 14 (nothing armed) when the export
//               failed or its archive is missing, unreadable or too large,
//               12 without an open port, else 0 when the module has
//               acknowledged the last packet within the budget, 11 otherwise.
//   WriRvlPAlt  image alone (no exporter, no archive), then the port named
//               in the request; 0, 11 or 12 as above.
//   ReaRvlPara  the read-out: the module's parameters and its archive copy
//               (device_from_rvlp.7z, handed to the importer); the record,
//               11, 12, 13, 0x10 (archive too large) or 8 (the archive came
//               incomplete or could not be stored, or its import failed),
//               at once.
// A write that cannot be built (no database, a locked configuration
// database, a failing read, no station) arms nothing and answers 11 at
// once; a write answered 11 or 12 is disarmed, so none of it reaches the
// module later. The transfer is lw.transfer, used under lw.linkMutex.
#pragma once

#include <string>

#include "devicelink/lineward/command_records.h"
#include "devicelink/lineward/reply.h"

struct Lineward;

void handleWriRvlPara(Lineward& lw, const CommandRequest& request, Reply& reply);
void handleWriRvlPAlt(Lineward& lw, const CommandRequest& request, Reply& reply);
void handleReaRvlPara(Lineward& lw, const CommandRequest& request, Reply& reply);

// Runs the importer on the read-back archive. Called by the serial loop
// when lw.link.importerDue(), without the link mutex held; the loop then
// hands a failure (empty after success) to lw.transfer.importFailed and
// calls importerDone().
std::string runReadBackImporter(Lineward& lw);
