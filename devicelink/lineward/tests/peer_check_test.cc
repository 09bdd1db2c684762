/*
 * Checks in three steps how the server learns who is calling: finding a connection's owner in the
 * text of the kernel's TCP table, comparing that owner with our own user, and doing the lookup on
 * a live connection.
 */
#include "devicelink/lineward/peer_check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

TEST(OwnerFromProcNetTcp, FindsTheClientSocketByBothEnds) {
    // 127.0.0.1:51000 listening (uid 0); client 127.0.0.1:40000 (uid 1000)
    // connected to it; and its accepted twin with the ends swapped (uid 0).
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:C738 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1\n"
        "   1: 0100007F:9C40 0100007F:C738 01 00000000:00000000 00:00000000 00000000  1000        0 2\n"
        "   2: 0100007F:C738 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 3\n";
    TcpEndpoints ends{loopback(40000), loopback(51000)};
    EXPECT_EQ(ownerFromProcNetTcp(table, ends), std::optional<uid_t>(1000));

    // Port 40001 is 9C41, which no row has.
    TcpEndpoints unknown{loopback(40001), loopback(51000)};
    EXPECT_FALSE(ownerFromProcNetTcp(table, unknown).has_value());
    EXPECT_FALSE(ownerFromProcNetTcp("", ends).has_value());
}

// Even uid 0 is refused when it is not our own.
TEST(PeerAllowed, OnlyOurOwnUser) {
    EXPECT_TRUE(peerAllowed(uid_t(1000), 1000));
    EXPECT_FALSE(peerAllowed(uid_t(0), 1000));
    EXPECT_FALSE(peerAllowed(uid_t(1001), 1000));
    EXPECT_FALSE(peerAllowed(std::nullopt, 1000));  // cannot tell: refused
}

TEST(SocketOwner, RealLoopbackConnectionBelongsToUs) {
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = loopback(0);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t len = sizeof(any);
    getsockname(server, reinterpret_cast<sockaddr*>(&any), &len);

    int client = socket(AF_INET, SOCK_STREAM, 0);
    // Completes before accept is called, because the listen queue takes the connection; one thread
    // can thus play both sides.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
    int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);

    // Asked of the accepted socket, but the result must name the client's end first.
    auto ends = clientEndpoints(accepted);
    ASSERT_TRUE(ends.has_value());
    EXPECT_EQ(socketOwner(*ends), std::optional<uid_t>(geteuid()));

    close(accepted);
    close(client);
    close(server);
}

}  // namespace
