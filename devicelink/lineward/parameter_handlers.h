// The parameter write and read-out commands of the command socket, and the
// parameter transfer they need on the link.
// Each handler runs on the command thread and sends at most one reply.
//
//   WriRvlPara  image built, exporter run, its archive read whole, image
//               armed with the archive after it; 14 (nothing armed) when the
//               export failed, its archive is missing, unreadable or too
//               large, or it would lack a station's device file,
//               12 without an open port, else 0 when the module has
//               acknowledged the last packet within the budget, 11 otherwise.
//   WriRvlPAlt  image alone (no exporter, no archive), then the port named
//               in the request; 0, 11 or 12 as above.
//   ReaRvlPara  the read-out: the module's parameters and its archive copy
//               (device_from_rvlp.7z); the record, 11, 12, 13, 0x10 (archive
//               too large) or 8 (the archive came incomplete, out of
//               sequence or could not be stored, or its import failed), at
//               once. The importer runs only after every station has come,
//               so a read-out answered with a failure imports nothing.
// WriRvlPara's image and archive come from one committed state (ImageState,
// paramimage/image_loader.h, held while the exporter runs); a station of the
// image whose device is not configured has no file in the archive, and such
// a write answers 14 as well. A write that cannot be built (no database, a
// configuration database locked past the busy time-out, a failing read, no
// station for WriRvlPAlt) arms nothing and answers 11 at once, the outcome
// line naming why; a write answered 11 or 12 is disarmed, so none of it
// reaches the module later. The transfer is lw.transfer, used under
// lw.linkMutex.
#pragma once

#include <string>

#include "devicelink/lineward/command_records.h"
#include "devicelink/lineward/reply.h"

struct Lineward;

void handleWriRvlPara(Lineward& lw, const CommandRequest& request, Reply& reply);
void handleWriRvlPAlt(Lineward& lw, const CommandRequest& request, Reply& reply);
void handleReaRvlPara(Lineward& lw, const CommandRequest& request, Reply& reply);
