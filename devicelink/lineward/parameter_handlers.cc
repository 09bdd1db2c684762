#include "parameter_handlers.h"

#include "lineward.h"

// Placeholders until the parameter image exists: no port, 12; else 11.
namespace {
void notYet(Lineward& lw, Reply& reply) {
    reply.status(lw.portOpen() ? cmdsock::kStatusTimeout : cmdsock::kStatusNoPort);
}
}  // namespace

void handleWriRvlPara(Lineward& lw, const CommandRequest&, Reply& reply) { notYet(lw, reply); }
void handleWriRvlPAlt(Lineward& lw, const CommandRequest&, Reply& reply) { notYet(lw, reply); }
void handleReaRvlPara(Lineward& lw, const CommandRequest&, Reply& reply) { notYet(lw, reply); }

void attachParameterTransfer(Lineward&) {}
void runReadBackImporter(Lineward&) {}
