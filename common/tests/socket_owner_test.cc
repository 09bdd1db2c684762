#include "common/socket_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

TEST(EntryFromProcNetTcp, FindsTheClientSocketByBothEnds) {
    // 127.0.0.1:51000 listening (uid 0); client 127.0.0.1:40000 (uid 1000)
    // connected to it; its accepted twin with the ends swapped (uid 0); and
    // a client 127.0.0.1:40002 that has closed (FIN_WAIT2 kept as TIME_WAIT).
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:C738 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1\n"
        "   1: 0100007F:9C40 0100007F:C738 01 00000000:00000000 00:00000000 00000000  1000        0 2\n"
        "   2: 0100007F:C738 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 3\n"
        "   3: 0100007F:9C42 0100007F:C738 05 00000000:00000000 03:0000176A 00000000     0        0 0 3\n";
    TcpEndpoints ends{loopback(40000), loopback(51000)};
    auto entry = entryFromProcNetTcp(table, ends);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->uid, 1000u);
    EXPECT_EQ(entry->state, TCP_ESTABLISHED);
    EXPECT_EQ(entry->inode, 2u);

    auto closed = entryFromProcNetTcp(table, TcpEndpoints{loopback(40002), loopback(51000)});
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->state, TCP_FIN_WAIT2);
    EXPECT_EQ(closed->inode, 0u);

    TcpEndpoints unknown{loopback(40001), loopback(51000)};
    EXPECT_FALSE(entryFromProcNetTcp(table, unknown).has_value());
    EXPECT_FALSE(entryFromProcNetTcp("", ends).has_value());
}

TEST(PeerAllowed, OnlyOurOwnUserFromALiveConnection) {
    const uid_t self = 1000;
    const struct {
        std::optional<SocketEntry> entry;
        bool allowed;
    } cases[] = {
        {SocketEntry{1000, TCP_ESTABLISHED, 7}, true},
        {SocketEntry{1000, TCP_FIN_WAIT1, 7}, true},  // sent and shut down, still held
        {SocketEntry{0, TCP_ESTABLISHED, 7}, false},
        {SocketEntry{1001, TCP_ESTABLISHED, 7}, false},
        {SocketEntry{1000, TCP_ESTABLISHED, 0}, false},  // closed by its process
        {SocketEntry{1000, TCP_FIN_WAIT1, 0}, false},
        {SocketEntry{1000, TCP_TIME_WAIT, 7}, false},
        {std::nullopt, false},  // cannot tell: refused
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(peerAllowed(cases[i].entry, self), cases[i].allowed) << "case " << i;
    // A closed connection's owner shows as uid 0: root is refused it too.
    EXPECT_FALSE(peerAllowed(SocketEntry{0, TCP_FIN_WAIT2, 0}, 0));
    EXPECT_FALSE(peerAllowed(SocketEntry{0, TCP_TIME_WAIT, 0}, 0));
}

TEST(ListenerAllowed, OnlyOurOwnUserFromAnEstablishedServerEnd) {
    const uid_t self = 1000;
    const struct {
        std::optional<SocketEntry> entry;
        bool allowed;
    } cases[] = {
        {SocketEntry{1000, TCP_ESTABLISHED, 7}, true},  // accepted
        {SocketEntry{1000, TCP_ESTABLISHED, 0}, true},  // not yet accepted: the listener's uid
        {SocketEntry{1001, TCP_ESTABLISHED, 0}, false},
        {SocketEntry{65534, TCP_ESTABLISHED, 7}, false},
        {SocketEntry{0, TCP_SYN_RECV, 0}, false},       // handshake under way: nobody yet
        {SocketEntry{1000, TCP_SYN_RECV, 0}, false},
        {SocketEntry{1000, TCP_FIN_WAIT1, 7}, false},   // the server has closed its end
        {SocketEntry{1000, TCP_CLOSE_WAIT, 7}, false},
        {SocketEntry{1000, TCP_TIME_WAIT, 0}, false},
        {std::nullopt, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(listenerAllowed(cases[i].entry, self), cases[i].allowed) << "case " << i;
    // A closed server end shows uid 0: root is refused it too.
    EXPECT_FALSE(listenerAllowed(SocketEntry{0, TCP_TIME_WAIT, 0}, 0));
    EXPECT_FALSE(listenerAllowed(SocketEntry{0, TCP_FIN_WAIT2, 0}, 0));
}

// A listener on a free loopback port and a client connected to it, not yet
// accepted.
void connectOnLoopback(int& server, int& client) {
    server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = loopback(0);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t len = sizeof(any);
    getsockname(server, reinterpret_cast<sockaddr*>(&any), &len);
    client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
}

std::optional<SocketEntry> entryInProcNetTcp(const TcpEndpoints& ends) {
    std::ifstream file("/proc/net/tcp");
    std::stringstream table;
    table << file.rdbuf();
    return entryFromProcNetTcp(table.str(), ends);
}

TEST(SocketEntry, LiveClientIsOursAndOneThatClosedIsNobodys) {
    int server = -1, client = -1;
    ASSERT_NO_FATAL_FAILURE(connectOnLoopback(server, client));
    int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);

    auto ends = peerEnd(accepted);
    ASSERT_TRUE(ends.has_value());
    EXPECT_EQ(liveOwner(socketEntry(*ends)), std::optional<uid_t>(geteuid()));
    EXPECT_TRUE(peerAllowed(entryInProcNetTcp(*ends), geteuid()));

    // Sent and closed at once: the entry outlives the socket, and for a
    // root server its uid 0 would pass for our own.
    ASSERT_EQ(send(client, "RvlStop\0\0\0", 10, 0), 10);
    close(client);
    EXPECT_FALSE(peerAllowed(socketEntry(*ends), geteuid()));
    EXPECT_FALSE(peerAllowed(entryInProcNetTcp(*ends), geteuid()));

    close(accepted);
    close(server);
}

TEST(ServerEndEntry, NamesTheListenersUserBeforeAndAfterTheAccept) {
    int server = -1, client = -1;
    ASSERT_NO_FATAL_FAILURE(connectOnLoopback(server, client));
    const std::optional<SocketEntry> waiting = serverEndEntry(client);
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->inode, 0u);
    EXPECT_EQ(listenerOwner(waiting), std::optional<uid_t>(geteuid()));
    auto ends = peerEnd(client);
    ASSERT_TRUE(ends.has_value());
    EXPECT_TRUE(listenerAllowed(entryInProcNetTcp(*ends), geteuid()));

    int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    const std::optional<SocketEntry> served = serverEndEntry(client);
    ASSERT_TRUE(served.has_value());
    EXPECT_NE(served->inode, 0u);
    EXPECT_TRUE(listenerAllowed(served, geteuid()));
    EXPECT_FALSE(listenerAllowed(served, geteuid() + 1));

    // The server has gone: its end names nobody.
    close(accepted);
    close(server);
    EXPECT_FALSE(listenerAllowed(serverEndEntry(client, 0), geteuid()));
    close(client);
}

}  // namespace
