// The client of Lineward's command socket: one connection per command.
// A connection counts only when the listener it reached is of our own user
// (common/socket_owner.h); any other is closed unused, as if nothing
// listened, with the line "CGI listener refused (uid N)" in the log.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/log_file.h"
#include "devicelink/protocol/command_socket_format.h"

class CommandRelay {
public:
    // `replyTimeoutMs`: how long a reply may take (95 s in service).
    // `stopRequested`: polled when a wait is interrupted by a signal.
    CommandRelay(LogFile& log, int replyTimeoutMs, std::function<bool()> stopRequested = {});

    // dispatchCommand: sends the request and turns the reply into the
    // response text (headers included); leaves `response` as it was when
    // Lineward closes without a reply.
    void dispatchCommand(const cmdsock::CommandSpec& command, uint8_t p1, uint8_t p2, uint8_t p3,
                         std::string& response);

    // openCommandSocket: 0 connected to a listener of our own user, 1 not.
    int openCommandSocket();

private:
    enum class Received { Data, Closed, Failed };
    Received receiveReply(cmdsock::ReplyKind kind, std::string& reply);
    void closeSocket();
    bool reachedOwnListener(int fd);

    LogFile& log_;
    int replyTimeoutMs_;
    std::function<bool()> stopRequested_;
    int fd_ = -1;
    uid_t self_;
};
