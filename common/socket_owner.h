// Who is on the other end of a loopback TCP connection.
//
// A local peer is checked at both ends of a socket, and each end trusts only
// its own user: Lineward's command socket serves only clients of Lineward's
// user, and Frontgate sends a request only to a listener of its own user.
// The kernel's entry for a socket names its owner: it is looked up by the
// connection's addresses through NETLINK_SOCK_DIAG, and in /proc/net/tcp when
// that is not available. The two ends read the entry differently:
//
// - The server looks up the client's end. Only an entry of a live
//   connection names its owner truly: once the client's process has closed
//   its socket, the entry has inode 0, and in TIME_WAIT (or its FIN_WAIT2
//   stand-in) the kernel reports uid 0 whoever the owner was (liveOwner).
// - The client looks up the server's end of the connection it made. Until
//   the server accepts it, that end has inode 0 and the listening socket's
//   uid; once accepted, the uid of the accepting process. Either way an
//   established server end names the listener's user. While the handshake
//   is still under way the kernel shows a request entry (SYN_RECV, uid 0),
//   which names nobody yet (listenerOwner).
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

struct TcpEndpoints {
    sockaddr_in local{};   // the end whose socket is looked up
    sockaddr_in remote{};  // the end it is connected to
};

// The kernel's entry for one socket, as both lookups report it.
struct SocketEntry {
    uid_t uid = 0;
    int state = 0;       // TCP_ESTABLISHED, TCP_TIME_WAIT, ... (netinet/tcp.h)
    uint64_t inode = 0;  // 0: no process holds the socket (not yet, or any more)
};

// The entry of the socket at `ends.local` connected to `ends.remote`.
std::optional<SocketEntry> socketEntry(const TcpEndpoints& ends);

// One table of /proc/net/tcp, searched for the socket at `ends.local`
// connected to `ends.remote`.
std::optional<SocketEntry> entryFromProcNetTcp(const std::string& table, const TcpEndpoints& ends);

// The other end of a connection, as the socket to look up: for an accepted
// connection the client's end, for one we made the server's end.
std::optional<TcpEndpoints> peerEnd(int fd);

// The client's owner, when the entry is of a live connection.
std::optional<uid_t> liveOwner(const std::optional<SocketEntry>& entry);

// The server's decision: only our own user, from a live connection; nobody
// we cannot identify.
inline bool peerAllowed(const std::optional<SocketEntry>& entry, uid_t self) {
    const std::optional<uid_t> owner = liveOwner(entry);
    return owner && *owner == self;
}

// The listener's owner, when the entry is of an established server end.
std::optional<uid_t> listenerOwner(const std::optional<SocketEntry>& entry);

// The client's decision: only a listener of our own user; nobody we cannot
// identify.
inline bool listenerAllowed(const std::optional<SocketEntry>& entry, uid_t self) {
    const std::optional<uid_t> owner = listenerOwner(entry);
    return owner && *owner == self;
}

// The entry of the server's end of `connectedFd`, looked up again while the
// handshake has not reached it yet (on loopback it has by the time connect
// returns, but not by contract), for at most `waitMs`.
std::optional<SocketEntry> serverEndEntry(int connectedFd, int waitMs = 100);
