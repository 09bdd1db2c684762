/*
 * Runs the command server against real loopback connections and the system clock, so its time
 * limits pass in real time. The fixture binds on the test's thread and then serves a fixed number
 * of connections on a second one. Each test plays the client, reads until the server closes, and
 * then looks at the recorded requests or the log files. The recorded requests have no lock: they
 * are read only after the server thread has been joined.
 */
#include "devicelink/lineward/command_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/log_file.h"
#include "common/log_text.h"
#include "devicelink/protocol/link_log.h"

namespace {

// Binds to port 0 so that the system picks an unused port, reads the number back and gives the
// socket up, leaving the port for the server to bind.
uint16_t freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Returns a connected client socket, or -1 when nobody listens.
int connectTo(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(s);
        return -1;
    }
    // Ten seconds is far above the server's own limits; it only keeps a test from hanging when the
    // server never closes.
    timeval wait{10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    return s;
}

// Collects data until the peer closes, an error occurs or the receive time-out passes. An empty
// result therefore means that no reply came.
std::string receiveAll(int s) {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = recv(s, buf, sizeof(buf), 0)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
}

// A server on a free loopback port, serving `rounds` connections on its own
// thread with a handler that records each request and echoes its length.
struct Fixture {
    std::string dir;
    // The logs and the port stand before the server, because members are built in this order and
    // the server is built from them.
    LogFile linkLog{systemClock()}, commandLog{systemClock()};
    uint16_t port = freePort();
    CommandServer server{systemClock(), linkLog, commandLog, kDefaultLogMask, port};
    std::vector<CommandRequest> seen;
    std::thread thread;

    Fixture() {
        char name[] = "/tmp/lwsrvXXXXXX";
        dir = mkdtemp(name);
        linkLog.open(dir + "/comm.log", "w");
        commandLog.open(dir + "/comm2.log", "w");
    }
    void serve(int rounds, bool reply = true) {
        // Bound before the thread starts, so a client may connect as soon as serve returns.
        EXPECT_TRUE(server.bind());
        thread = std::thread([this, rounds, reply] {
            for (int i = 0; i < rounds; ++i)
                server.serveOne([this, reply](const CommandRequest& r, Reply& out) {
                    seen.push_back(r);
                    // Each of the 3000 bytes carries the request length, so the client can tell
                    // what length the handler saw: 10 arrives as 0x0A.
                    if (reply) out.send(std::vector<uint8_t>(3000, static_cast<uint8_t>(r.length)));
                });
        });
    }
    ~Fixture() {
        // The thread uses the fixture's members, and destroying a std::thread that is still
        // joinable ends the program.
        if (thread.joinable()) thread.join();
        std::filesystem::remove_all(dir);
    }
};

// The first request has 13 bytes, the second 10. If the buffer were carried over, "123" would
// still stand at bytes 10 to 12 of the second one and could be taken for its parameters.
TEST(CommandServer, ShortRequestNeverSeesAnEarlierOne) {
    Fixture f;
    f.serve(2);
    int a = connectTo(f.port);
    ASSERT_GE(a, 0);
    ASSERT_EQ(send(a, "ReaRvlConf123", 13, 0), 13);
    EXPECT_EQ(receiveAll(a).size(), 3000u);  // the whole reply, then the close
    close(a);

    int b = connectTo(f.port);
    ASSERT_GE(b, 0);
    ASSERT_EQ(send(b, "GetZelData", 10, 0), 10);
    EXPECT_EQ(receiveAll(b), std::string(3000, '\x0a'));
    close(b);
    f.thread.join();

    ASSERT_EQ(f.seen.size(), 2u);
    EXPECT_EQ(f.seen[1].length, 10u);
    for (size_t i = 10; i < f.seen[1].bytes.size(); ++i) ASSERT_EQ(f.seen[1].bytes[i], 0) << i;
    EXPECT_NE(readFile(f.dir + "/comm2.log").find("CGI Pkt rcv: 47 65 74 5a 65 6c 44 61 74 61 \n"),
              std::string::npos);
}

TEST(CommandServer, LongRequestIsLoggedCutShort) {
    Fixture f;
    f.serve(1);
    int a = connectTo(f.port);
    ASSERT_GE(a, 0);
    const std::string request(cmdsock::kMaxRequestBytes, 'A');
    ASSERT_EQ(send(a, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    receiveAll(a);
    close(a);
    f.thread.join();
    std::string dump;
    // A logged byte takes three characters, "41 " for 'A'. The division keeps whole triplets only,
    // as many as fit beside the cut mark.
    for (size_t i = 0; i < (kClientTextMax - kClientTextCutMark.size()) / 3; ++i) dump += "41 ";
    const std::string log = readFile(f.dir + "/comm2.log");
    EXPECT_EQ(log.substr(log.find("CGI Pkt rcv: ")), "CGI Pkt rcv: " + dump + std::string(kClientTextCutMark) + "\n");
}

// Writing to a reset connection can raise SIGPIPE, which by default ends the process. The second
// client's full reply shows that the server is still running.
TEST(CommandServer, ClientThatLeftBeforeTheReplyDoesNotEndTheServer) {
    Fixture f;
    f.serve(2);
    int a = connectTo(f.port);
    ASSERT_GE(a, 0);
    linger hardClose{1, 0};  // reset at close: the server's reply meets a dead peer
    setsockopt(a, SOL_SOCKET, SO_LINGER, &hardClose, sizeof(hardClose));
    ASSERT_EQ(send(a, "GetZelData", 10, 0), 10);
    close(a);

    int b = connectTo(f.port);
    ASSERT_GE(b, 0);
    ASSERT_EQ(send(b, "RvlStop\0xx", 10, 0), 10);
    EXPECT_EQ(receiveAll(b).size(), 3000u);
    close(b);
}

TEST(CommandServer, SilentClientTimesOutWithoutHandling) {
    Fixture f;
    f.serve(1);
    int a = connectTo(f.port);
    ASSERT_GE(a, 0);
    EXPECT_EQ(receiveAll(a), "");  // closed after the 1 s receive time-out
    close(a);
    f.thread.join();
    EXPECT_TRUE(f.seen.empty());
    EXPECT_NE(readFile(f.dir + "/comm2.log").find(":: CGI Socket stopped\r\n"), std::string::npos);
}

// SetZelData needs its ten name bytes and three parameters. The first two cases add up to 13 bytes
// within 200 ms. The last also reaches 13, but after two pauses of 900 ms: each gap is shorter
// than the 1 s limit, their sum of 1800 ms is not. So the limit must cover the request as a whole,
// not each read.
TEST(CommandServer, RequestRunsOnlyWhenWholeWithinTheClientsTime) {
    const struct {
        std::vector<std::string> pieces;
        int pauseMs;  // before each piece after the first
        bool runs;
    } cases[] = {
        {{"SetZelD", "ata\x05\x07\x09"}, 200, true},
        {{"S", "etZelData", "\x05", "\x07\x09"}, 50, true},
        {{"SetZelData"}, 0, false},  // then the end of sending
        {{"SetZelDa", "ta", "\x05\x07\x09"}, 900, false},  // whole only after its time
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Fixture f;
        f.serve(1);
        int s = connectTo(f.port);
        ASSERT_GE(s, 0);
        for (size_t p = 0; p < cases[i].pieces.size(); ++p) {
            if (p) std::this_thread::sleep_for(std::chrono::milliseconds(cases[i].pauseMs));
            const std::string& piece = cases[i].pieces[p];
            // The flag turns a SIGPIPE into an error return when the server has already closed.
            send(s, piece.data(), piece.size(), MSG_NOSIGNAL);  // may meet a closed end
        }
        // Ends the sending side but keeps the socket readable. In the third case the server learns
        // here that only 10 of 13 bytes will come.
        shutdown(s, SHUT_WR);
        EXPECT_EQ(receiveAll(s).size(), cases[i].runs ? 3000u : 0u);
        close(s);
        f.thread.join();
        if (cases[i].runs) {
            ASSERT_EQ(f.seen.size(), 1u);
            EXPECT_EQ(f.seen[0].length, 13u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.seen[0].bytes.data()), 13),
                      std::string("SetZelData\x05\x07\x09"));
        } else {
            EXPECT_TRUE(f.seen.empty());
            EXPECT_NE(readFile(f.dir + "/comm2.log").find(":: CGI Socket stopped\r\n"), std::string::npos);
        }
    }
}

TEST(CommandServer, BindFailureIsLoggedOnceAndRetried) {
    Fixture f;
    // Someone else holds the port.
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(f.port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(listen(holder, 1), 0);

    EXPECT_FALSE(f.server.bind());
    EXPECT_FALSE(f.server.isListening());
    // A second failure in a row; it must not add another line to the log.
    EXPECT_FALSE(f.server.bind());
    close(holder);
    EXPECT_TRUE(f.server.bind());

    std::string log = readFile(f.dir + "/comm.log");
    // 98 is EADDRINUSE on Linux, the errno of a bind to a port that is taken.
    size_t first = log.find("fehler cgi bind 98\r\n");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("fehler cgi bind", first + 1), std::string::npos) << log;
    EXPECT_NE(log.find(":: cgi bind o.k. \r\n"), std::string::npos);
}

}  // namespace
