/*
 * Serves the command socket one connection at a time. serveOne binds the listener if there is
 * none, accepts a client, checks which user it belongs to, receives the request and passes it to
 * the handler with a SocketReply. Between rounds only the listener and the memory of a failed bind
 * change; listenFd_ is -1 while unbound. Failed rounds sleep before returning, so a caller that
 * loops over serveOne does not spin.
 */
#include "devicelink/lineward/command_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/clock.h"
#include "common/log_file.h"
#include "common/log_text.h"
#include "common/string_format.h"
#include "devicelink/lineward/command_handlers.h"
#include "common/socket_owner.h"
#include "devicelink/protocol/link_log.h"

namespace {

constexpr uint32_t kRebindPauseMs = 100;

// Borrows the descriptor: serveOne closes it once the handler returns, so a handler must not keep
// the reply. The using line keeps the other send overloads visible, which the override would
// otherwise hide.
class SocketReply : public Reply {
public:
    explicit SocketReply(int fd) : fd_(fd) {}
    using Reply::send;
    void send(const uint8_t* bytes, size_t length) override {
        // The kernel may take fewer bytes than offered, so the rest is sent in further rounds. On
        // an error the remainder is dropped and the handler is not told.
        size_t done = 0;
        while (done < length) {
            // A client that has gone must not end Lineward with SIGPIPE.
            ssize_t n = ::send(fd_, bytes + done, length - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

private:
    int fd_;
};

// Receives until the request is whole, within the time a client is given
// from the start of the receive; false when the client fails, stops sending
// or runs out of time first.
bool receiveWholeRequest(int fd, CommandRequest& request) {
    // One deadline covers the whole request, so a client that sends single bytes cannot extend its
    // time.
    const int64_t deadline = monotonicMs() + cmdsock::kReceiveTimeoutMs;
    while (request.length < requestBytesWanted(request)) {
        const int64_t left = deadline - monotonicMs();
        if (left <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        const int rc = ::poll(&ready, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        // Readiness from poll is no guarantee; without MSG_DONTWAIT a recv that finds nothing
        // would block past the deadline. EAGAIN goes back to the time check instead.
        const ssize_t n = ::recv(fd, request.bytes.data() + request.length,
                                 request.bytes.size() - request.length, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        request.length += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CommandServer::CommandServer(Clock& clock, LogFile& linkLog, LogFile& commandLog, uint32_t logMask,
                             uint16_t port)
    : clock_(clock), linkLog_(linkLog), commandLog_(commandLog),
      logCommands_((logMask & kLogReceived) != 0), port_(port), self_(geteuid()) {}

CommandServer::~CommandServer() { closeListener(); }

void CommandServer::closeListener() {
    if (listenFd_ >= 0) ::close(listenFd_);
    // Marks the server unbound, so a second call closes nothing and the next serveOne binds again.
    listenFd_ = -1;
}

bool CommandServer::bind() {
    closeListener();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int error = errno;
    bool ok = fd >= 0;
    if (ok) {
        int on = 1;
        // Lets a restarted server bind while connections of the previous one are still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        inet_pton(AF_INET, cmdsock::kAddress, &address.sin_addr);
        // Listen only on a bound socket: Linux would bind an unbound one to
        // every interface.
        ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
             ::listen(fd, cmdsock::kListenBacklog) == 0;
        // Saved before the close, which may change errno.
        error = errno;
        if (!ok) ::close(fd);
    }
    if (!ok) {
        // Only the first failure of a series is logged, since serveOne retries about every 100 ms;
        // a successful bind arms the message again.
        if (!bindFailedBefore_) linkLog_.printf("fehler cgi bind %d\r\n", error);
        bindFailedBefore_ = true;
        return false;
    }
    bindFailedBefore_ = false;
    listenFd_ = fd;
    linkLog_.stamped("cgi bind o.k. \r\n");
    return true;
}

void CommandServer::serveOne(const Handler& handle) {
    if (listenFd_ < 0 && !bind()) {
        clock_.sleepMs(kRebindPauseMs);
        return;
    }
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // These two mean the descriptor no longer works as a listener, so it is dropped and bound
        // anew next round. Other errors concern a single accept and keep it.
        if (errno == EBADF || errno == EINVAL) closeListener();
        clock_.sleepMs(1);
        return;
    }

    // Checked before anything is read: a refused peer's request stays unread.
    std::optional<SocketEntry> peer;
    // Stays empty when either lookup finds nothing; peerAllowed then decides on the empty value.
    if (auto ends = peerEnd(fd)) peer = socketEntry(*ends);
    if (!peerAllowed(peer, self_)) {
        const std::optional<uid_t> owner = liveOwner(peer);
        if (logCommands_)
            commandLog_.stampedPrintf("CGI peer refused (uid %ld)\r\n", owner ? static_cast<long>(*owner) : -1L);
        ::close(fd);
        clock_.sleepMs(1);
        return;
    }

    clock_.sleepMs(1);

    CommandRequest request;  // zeroed: a short request never shows an earlier one's bytes
    if (!receiveWholeRequest(fd, request)) {
        if (logCommands_) commandLog_.stamped("CGI Socket stopped\r\n");
    } else {
        if (logCommands_) {
            std::string dump;
            // Hex without leading zeros: the bytes 0x47, 0x0a and 0x00 appear as "47 a 0 ".
            for (size_t i = 0; i < request.length; ++i) dump += formatString("%x ", request.bytes[i]);
            commandLog_.stamped("CGI Pkt rcv: " + clientTextForLog(dump) + "\n");
        }
        SocketReply reply(fd);
        // Runs on this thread, so the next client waits until the handler is finished, which can
        // take many seconds for a command that polls.
        handle(request, reply);
    }
    ::close(fd);
    clock_.sleepMs(1);
}
