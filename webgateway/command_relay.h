// The client of Lineward's command socket: one connection per command.
#pragma once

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

    // openCommandSocket: 0 connected, 1 not.
    int openCommandSocket();

private:
    enum class Received { Data, Closed, Failed };
    Received receiveReply(cmdsock::ReplyKind kind, std::string& reply);
    void closeSocket();

    LogFile& log_;
    int replyTimeoutMs_;
    std::function<bool()> stopRequested_;
    int fd_ = -1;
};
