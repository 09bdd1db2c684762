/*
 * Finds the kernel's entry for one TCP socket and decides whose user it names. socketEntry asks
 * over netlink first and turns to the text table when that gives nothing; both yield a
 * SocketEntry, so liveOwner and listenerOwner need not know the source. For a connected
 * descriptor, serverEndEntry gets the addresses from peerEnd and repeats the lookup until the
 * entry is settled or the wait is used up. An empty optional means at each step that nobody could
 * be identified.
 */
#include "common/socket_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A failure at any step, or a reply that does not fit, leaves the result empty, which sends
// socketEntry on to the text table.
std::optional<SocketEntry> entryFromNetlink(const TcpEndpoints& ends) {
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;  // one exact socket, no dump
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // All state bits are set, so the request leaves out no state; judging it is left to liveOwner
    // and listenerOwner.
    message.request.idiag_states = ~0u;
    // Ports and addresses are in network byte order on both sides, so they are copied without
    // conversion.
    message.request.id.idiag_sport = ends.local.sin_port;
    message.request.id.idiag_dport = ends.remote.sin_port;
    message.request.id.idiag_src[0] = ends.local.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = ends.remote.sin_addr.s_addr;
    message.request.id.idiag_if = 0;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<SocketEntry> entry;
    if (sendto(fd, &message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof(kernel)) == static_cast<ssize_t>(sizeof(message))) {
        alignas(nlmsghdr) char buffer[8192];
        timeval wait{1, 0};
        // Without a time-out a missing reply would block the caller for good; with it recv gives
        // up after one second.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            auto* h = reinterpret_cast<nlmsghdr*>(buffer);
            int left = static_cast<int>(n);
            for (; NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;  // NLMSG_ERROR or done
                // A message too short for inet_diag_msg must be refused before its fields are
                // read.
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) break;
                auto* d = static_cast<inet_diag_msg*>(NLMSG_DATA(h));
                // The reply has to name both ends asked for: an entry of another socket, such as a
                // listener on the same port, must not pass for this connection.
                if (d->id.idiag_sport == ends.local.sin_port &&
                    d->id.idiag_dport == ends.remote.sin_port &&
                    d->id.idiag_src[0] == ends.local.sin_addr.s_addr &&
                    d->id.idiag_dst[0] == ends.remote.sin_addr.s_addr) {
                    entry = SocketEntry{d->idiag_uid, d->idiag_state, d->idiag_inode};
                    break;
                }
            }
        }
    }
    close(fd);
    return entry;
}

// /proc/net/tcp prints an address as the 32-bit value in memory order, in
// hexadecimal, and the port in host order.
std::string procAddress(const sockaddr_in& a) {
    char text[32];
    std::snprintf(text, sizeof(text), "%08X:%04X", a.sin_addr.s_addr, ntohs(a.sin_port));
    return text;
}

}  // namespace

std::optional<SocketEntry> entryFromProcNetTcp(const std::string& table, const TcpEndpoints& ends) {
    const std::string local = procAddress(ends.local);
    const std::string remote = procAddress(ends.remote);
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, localField, remoteField, queues, timer, retransmits;
        unsigned state = 0;
        long uid = -1, timeout = 0;
        uint64_t inode = 0;
        // Only the state is read as hexadecimal here, so "0A" gives 10; uid and inode are decimal.
        // The queue and timer columns are pairs joined by a colon and read as one word each. A
        // line that lacks a field is skipped.
        if (!(fields >> slot >> localField >> remoteField >> std::hex >> state >> std::dec >> queues >>
              timer >> retransmits >> uid >> timeout >> inode))
            continue;
        if (strcasecmp(localField.c_str(), local.c_str()) == 0 &&
            strcasecmp(remoteField.c_str(), remote.c_str()) == 0 && uid >= 0)
            return SocketEntry{static_cast<uid_t>(uid), static_cast<int>(state), inode};
    }
    return std::nullopt;
}

std::optional<SocketEntry> socketEntry(const TcpEndpoints& ends) {
    // The table is also searched when netlink works but reports no such socket.
    if (auto entry = entryFromNetlink(ends)) return entry;
    std::ifstream file("/proc/net/tcp");
    if (!file) return std::nullopt;
    std::stringstream table;
    table << file.rdbuf();
    return entryFromProcNetTcp(table.str(), ends);
}

std::optional<uid_t> liveOwner(const std::optional<SocketEntry>& entry) {
    if (!entry || entry->state == TCP_TIME_WAIT || entry->inode == 0) return std::nullopt;
    return entry->uid;
}

std::optional<uid_t> listenerOwner(const std::optional<SocketEntry>& entry) {
    // Inode 0 is accepted here, unlike in liveOwner, because a connection still waiting for accept
    // has it.
    if (!entry || entry->state != TCP_ESTABLISHED) return std::nullopt;
    return entry->uid;
}


std::optional<TcpEndpoints> peerEnd(int fd) {
    TcpEndpoints ends;
    socklen_t length = sizeof(ends.local);
    // The ends are crossed on purpose, since the socket to look up is the other side's. For a
    // descriptor connected from port 40000 to port 80, local gets port 80 and remote port 40000.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&ends.local), &length) != 0 ||
        ends.local.sin_family != AF_INET)
        return std::nullopt;
    // getpeername has overwritten the length, so it is set again for the second call.
    length = sizeof(ends.remote);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ends.remote), &length) != 0)
        return std::nullopt;
    return ends;
}

std::optional<SocketEntry> serverEndEntry(int connectedFd, int waitMs) {
    const std::optional<TcpEndpoints> ends = peerEnd(connectedFd);
    if (!ends) return std::nullopt;
    // Each round sleeps about one millisecond, so `waited` counts sleeps, and the time the lookups
    // take comes on top. With waitMs 0 there is exactly one lookup.
    for (int waited = 0;; ++waited) {
        std::optional<SocketEntry> entry = socketEntry(*ends);
        // When the wait is used up, the last result is returned as it is: empty, or still in
        // SYN_RECV, which listenerOwner refuses.
        if ((entry && entry->state != TCP_SYN_RECV) || waited >= waitMs) return entry;
        timespec pause{0, 1000000L};
        nanosleep(&pause, nullptr);
    }
}
