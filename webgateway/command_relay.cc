/*
 * Carries one command to Lineward over a fresh TCP connection and turns the binary reply into the
 * text of a web response. dispatchCommand leads: it connects, sends, waits for the reply, formats
 * it and closes again. The connection lives in fd_, which the helpers share and which is -1
 * whenever none is open. An object therefore serves one command at a time.
 */
#include "webgateway/command_relay.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/clock.h"
#include "common/little_endian.h"
#include "common/socket_owner.h"
#include "devicelink/protocol/command_socket_format.h"
#include "webgateway/request_body.h"
#include "webgateway/xml_replies.h"

using cmdsock::ReplyKind;

// The effective user is taken once, here; listeners are compared with it for the life of the
// object.
CommandRelay::CommandRelay(LogFile& log, int replyTimeoutMs, std::function<bool()> stopRequested)
    : log_(log), replyTimeoutMs_(replyTimeoutMs), stopRequested_(std::move(stopRequested)),
      self_(geteuid()) {}

// Resetting fd_ to -1 makes a second call harmless and keeps a reused descriptor number from being
// closed by mistake.
void CommandRelay::closeSocket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Whoever else listens on the port while Lineward does not (before the
// first login, after a logout) would get our requests and answer for it:
// such a listener counts as none, and nothing is sent to it.
bool CommandRelay::reachedOwnListener(int fd) {
    const std::optional<SocketEntry> server = serverEndEntry(fd);
    if (listenerAllowed(server, self_)) return true;
    const std::optional<uid_t> owner = listenerOwner(server);
    // The log shows -1 when no owner could be determined.
    log_.printf("CGI listener refused (uid %ld)\n", owner ? static_cast<long>(*owner) : -1L);
    return false;
}

int CommandRelay::openCommandSocket() {
    // A retry comes through here with the failed connection still open; closing it first avoids a
    // descriptor leak.
    closeSocket();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(cmdsock::kPort);
    if (::getaddrinfo(cmdsock::kAddress, port.c_str(), &hints, &found) != 0) return 1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc;
        do rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        while (rc != 0 && errno == EINTR);
        // The owner can only be looked up on an established connection, so the check follows
        // connect. fd_ is set after it passes, which keeps sendRequest from writing to a refused
        // listener.
        if (rc == 0 && reachedOwnListener(fd)) {
            fd_ = fd;
            break;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return fd_ >= 0 ? 0 : 1;
}

// Reads until Lineward closes the connection, a dump is complete or the
// buffer is full, within one overall time-out.
CommandRelay::Received CommandRelay::receiveReply(ReplyKind kind, std::string& reply) {
    uint8_t buf[cmdsock::kReplyBufferBytes];
    std::size_t got = 0;
    // Fixed before the loop, so a reply that trickles in cannot extend the wait with each piece.
    const int64_t deadline = monotonicMs() + replyTimeoutMs_;
    for (;;) {
        if (kind == ReplyKind::InputData && got >= 2) {
            // The first word counts 16-bit words including itself: a count of 4 means 8 bytes, the
            // count and one triplet of 6. A count of 0 gives no length to wait for, so reading
            // goes on until another condition ends it.
            const std::size_t want = 2u * readLe16(buf);
            if (want > 0 && got >= want) break;
        }
        // Must come before recv: with no room left, recv would be asked for 0 bytes and its 0
        // would look like a closed connection.
        if (got == sizeof buf) break;
        const int64_t left = deadline - monotonicMs();
        if (left <= 0) return Received::Failed;
        pollfd p{fd_, POLLIN, 0};
        int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc < 0) {
            // An interrupted wait resumes with the time that remains, unless a stop is requested,
            // which ends it as a failure.
            if (errno == EINTR && !(stopRequested_ && stopRequested_())) continue;
            return Received::Failed;
        }
        if (rc == 0) return Received::Failed;
        ssize_t n = ::recv(fd_, buf + got, sizeof buf - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Received::Failed;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    reply.assign(reinterpret_cast<const char*>(buf), got);
    return got ? Received::Data : Received::Closed;
}

void CommandRelay::dispatchCommand(const cmdsock::CommandSpec& command, uint8_t p1, uint8_t p2, uint8_t p3,
                                   std::string& response) {
    // Zeroed first, so a name shorter than the name field is padded with zero bytes; a longer one
    // is cut to the field by the copy.
    uint8_t request[cmdsock::kRequestWithParams]{};
    std::memcpy(request, command.name.data(), std::min(command.name.size(), cmdsock::kNameBytes));
    request[cmdsock::kParamOffset] = p1;
    request[cmdsock::kParamOffset + 1] = p2;
    request[cmdsock::kParamOffset + 2] = p3;
    // False without a connection and after a partial send. MSG_NOSIGNAL turns a connection closed
    // by the peer into an error return instead of a SIGPIPE that could end the process.
    auto sendRequest = [&] {
        return fd_ >= 0 && ::send(fd_, request, command.requestBytes, MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(command.requestBytes);
    };
    openCommandSocket();
    // One retry on a new connection, and only when sending failed. Once a request has gone out in
    // full it is not sent again, even if the reply is lost, so the command is not repeated.
    if (!sendRequest() && (openCommandSocket() != 0 || !sendRequest())) {
        closeSocket();
        response = std::string(kHtmlHeader) + "cgiConnBad";
        return;
    }
    std::string reply;
    switch (receiveReply(command.reply, reply)) {
    case Received::Failed:
        closeSocket();
        response = std::string(kHtmlHeader) + "cgiSockStop";
        log_.printf("RCV Timeout\n");
        return;
    case Received::Closed:
        log_.printf("RCV_Len=0\n");
        closeSocket();
        return;
    case Received::Data:
        break;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(reply.data());
    switch (command.reply) {
    case ReplyKind::InputData:
        response = std::string(kXmlHeader) + "<html><head>" +
                   "<meta http-equiv=\"Content-Type\" content=\"xml/html; charset=ISO-8859-1\">"
                   "</meta></head><body>";
        buildInputDataXml(bytes, reply.size(), response);
        response += "\n</body></html>";
        break;
    case ReplyKind::DeviceInfo:
        response = std::string(kXmlHeader);
        buildDeviceInfoXml(bytes, reply.size(), response);
        break;
    case ReplyKind::Status:
        // Received::Data guarantees at least one byte, so bytes[0] exists. Any code but 0, such as
        // 11 for a time-out, gives the error text.
        response = std::string(kHtmlHeader) + (bytes[0] == 0 ? "ok\t" : "err\t cgiErrWri");
        break;
    }
    closeSocket();
}
