// Who is on the other end of a loopback TCP connection.
//
// The command socket serves only processes of Lineward's own user. The
// kernel knows the owner of the client's socket: it is looked up by the
// connection's addresses through NETLINK_SOCK_DIAG, and in /proc/net/tcp
// when that is not available.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>
#include <string>

struct TcpEndpoints {
    sockaddr_in local{};   // the client's end: its socket is the one looked up
    sockaddr_in remote{};  // our end
};

// The user id that owns the socket at `ends.local` connected to `ends.remote`.
std::optional<uid_t> socketOwner(const TcpEndpoints& ends);

// The client's end as seen from an accepted connection.
std::optional<TcpEndpoints> clientEndpoints(int acceptedFd);

// One table of /proc/net/tcp, searched for the socket at `ends.local`
// connected to `ends.remote`.
std::optional<uid_t> ownerFromProcNetTcp(const std::string& table, const TcpEndpoints& ends);

// The decision: only our own user, and nobody we cannot identify.
inline bool peerAllowed(std::optional<uid_t> peer, uid_t self) { return peer && *peer == self; }
