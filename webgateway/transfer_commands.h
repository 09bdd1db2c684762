// Uploads, imports, exports and downloads: the commands of the chain that
// move files. Each gets the response with the HTML header already in it
// (getFile: empty, it writes its own headers).
#pragma once

#include <string>
#include <string_view>

#include "common/log_file.h"
#include "webgateway/gateway_paths.h"
#include "webgateway/request_body.h"
#include "webgateway/session.h"

struct TransferContext {
    const GatewayPaths& paths;
    const WebSessions& sessions;
    LogFile& log;
    const RequestTokens& tokens;
    std::string& response;
};

class TransferCommands {
public:
    // A multipart body; `body` is the raw body, also in fileTrans.hlp.
    void upload(TransferContext& c, std::string_view body);
    void importConfiguration(TransferContext& c);  // impConf
    void exportProject(TransferContext& c);        // expZipPro
    void sendFile(TransferContext& c);             // getFile
    void renameDeviceFile(TransferContext& c);     // RenaDevCfg

private:
    int importReady_ = 0;  // 2 after a successful upload check
    bool uploadStored_ = false;
};
