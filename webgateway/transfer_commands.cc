// Not built yet: each command answers as an unknown command does, so that a
// page sees a failure and nothing is moved.
#include "webgateway/transfer_commands.h"

namespace {
void notAvailable(TransferContext& c) {
    if (c.response.empty()) c.response = kHtmlHeader;
    c.response += "err\t cgiErrWri";
}
}  // namespace

void TransferCommands::upload(TransferContext& c, std::string_view) { notAvailable(c); }
void TransferCommands::importConfiguration(TransferContext& c) { notAvailable(c); }
void TransferCommands::exportProject(TransferContext& c) { notAvailable(c); }
void TransferCommands::sendFile(TransferContext& c) { notAvailable(c); }
void TransferCommands::renameDeviceFile(TransferContext& c) { notAvailable(c); }
