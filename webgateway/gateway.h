// One Frontgate: the session, the command chain and the parts the commands
// work on (command_table.h). The request loop (frontgate_main.cc) hands it
// each request and writes back the response text it returns.
#pragma once

#include <functional>
#include <string>

#include "common/log_file.h"
#include "webgateway/command_chain.h"
#include "webgateway/command_relay.h"
#include "webgateway/gateway_paths.h"
#include "webgateway/lineward_process.h"
#include "webgateway/session.h"
#include "webgateway/transfer_commands.h"

struct WebRequest {
    enum class Method { Get, Post, Other };
    Method method = Method::Other;
    std::string queryString;  // GET
    std::string body;         // POST, as received
};

class Gateway {
public:
    // `log` is FCGI.log, opened by the caller.
    Gateway(const GatewayPaths& paths, LogFile& log, WallClock now, int relayTimeoutMs,
            std::function<bool()> stopRequested = {});

    // initSessions: sess.log rotated, session cleared, table written empty;
    // a raw upload body left by an earlier run is removed.
    void start();

    // The whole response (headers and body) to one request.
    std::string handle(const WebRequest& request);

    // After each answered request: false when no Lineward process is held.
    bool pollLineward() { return lineward_.pollExit(); }
    // The loop's end: Lineward ended, the session table emptied.
    void shutdown();

    LinewardProcess& lineward() { return lineward_; }
    const WebSessions& sessions() const { return sessions_; }

private:
    const GatewayPaths& paths_;
    LogFile& log_;
    WebSessions sessions_;
    CommandRelay relay_;
    LinewardProcess lineward_;
    TransferCommands transfer_;
};
