// The command socket: TCP on 127.0.0.1:51000, one request and at most one
// reply per connection.
//
// States: unbound (descriptor -1) -> listening. A failed bind or listen
// closes the socket and returns to unbound; the next round binds again.
// Connections from another user's processes are closed unanswered and
// unread. A request runs once it is whole (its command's full length); one
// that stays shorter within the client's time runs nothing and is closed
// unanswered, as a receive error.
// Socket I/O happens here only, never under the link mutex.
#pragma once

#include <sys/types.h>

#include <functional>

#include "devicelink/lineward/command_records.h"
#include "devicelink/lineward/reply.h"

class Clock;
class LogFile;

class CommandServer {
public:
    using Handler = std::function<void(const CommandRequest&, Reply&)>;

    // `logMask`: the link log's mask; the command log's lines need kLogReceived.
    CommandServer(Clock& clock, LogFile& linkLog, LogFile& commandLog, uint32_t logMask,
                  uint16_t port = cmdsock::kPort);
    ~CommandServer();
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    // bindCommandSocket: true when the socket listens.
    bool bind();
    bool isListening() const { return listenFd_ >= 0; }

    // One round of the server loop: (re)bind when needed, accept one
    // connection, check the peer, receive the whole request, handle it, close.
    void serveOne(const Handler& handle);

private:
    void closeListener();

    Clock& clock_;
    LogFile& linkLog_;
    LogFile& commandLog_;
    bool logCommands_;
    uint16_t port_;
    int listenFd_ = -1;
    bool bindFailedBefore_ = false;
    uid_t self_;
};
