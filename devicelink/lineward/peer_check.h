// Who is on the other end of a loopback TCP connection.
//
// The command socket serves only processes of Lineward's own user. The
// kernel's entry for the client's socket names its owner: it is looked up by
// the connection's addresses through NETLINK_SOCK_DIAG, and in /proc/net/tcp
// when that is not available. Only an entry of a live connection names its
// owner truly: once the client's process has closed its socket, the entry
// has inode 0, and in TIME_WAIT (or its FIN_WAIT2 stand-in) the kernel
// reports uid 0 whoever the owner was.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

struct TcpEndpoints {
    sockaddr_in local{};   // the client's end: its socket is the one looked up
    sockaddr_in remote{};  // our end
};

// The kernel's entry for one socket, as both lookups report it.
struct SocketEntry {
    uid_t uid = 0;
    int state = 0;       // TCP_ESTABLISHED, TCP_TIME_WAIT, ... (netinet/tcp.h)
    uint64_t inode = 0;  // 0: no process holds the socket any more
};

// The entry of the socket at `ends.local` connected to `ends.remote`.
std::optional<SocketEntry> socketEntry(const TcpEndpoints& ends);

// The client's end as seen from an accepted connection.
std::optional<TcpEndpoints> clientEndpoints(int acceptedFd);

// One table of /proc/net/tcp, searched for the socket at `ends.local`
// connected to `ends.remote`.
std::optional<SocketEntry> entryFromProcNetTcp(const std::string& table, const TcpEndpoints& ends);

// The owner the entry names, when it is of a live connection.
std::optional<uid_t> liveOwner(const std::optional<SocketEntry>& entry);

// The decision: only our own user, from a live connection; nobody we cannot
// identify.
inline bool peerAllowed(const std::optional<SocketEntry>& entry, uid_t self) {
    const std::optional<uid_t> owner = liveOwner(entry);
    return owner && *owner == self;
}
