// The command handlers on the command thread alone, with the fake clock:
// no serial loop runs, so no module ever answers and each wait runs to its
// budget without real time passing.
#include "devicelink/lineward/command_handlers.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/clock.h"
#include "devicelink/lineward/lineward.h"

namespace {

// Keeps the bytes of the latest reply and counts the calls, so a test can tell no reply from an
// empty one.
struct CapturedReply : Reply {
    using Reply::send;
    std::vector<uint8_t> bytes;
    int replies = 0;
    void send(const uint8_t* b, size_t n) override {
        bytes.assign(b, b + n);
        ++replies;
    }
    // Puts the little-endian word together again: bytes 0C 00 give 12. Any other length gives
    // 0xFFFF, so a missing reply cannot pass for status 0.
    uint16_t status() const { return bytes.size() == 2 ? uint16_t(bytes[0] | bytes[1] << 8) : 0xFFFF; }
};

// Lays out a request as a client sends it: the name from byte 0, the parameters from byte 10. The
// length is 10 without parameters and 13 with them, however short the text is; "99" fills bytes 10
// and 11 and leaves byte 12 as CommandRequest sets it up.
CommandRequest request(const std::string& name, std::string params = "") {
    CommandRequest r;
    std::copy(name.begin(), name.end(), r.bytes.begin());
    std::copy(params.begin(), params.end(), r.bytes.begin() + 10);
    r.length = params.empty() ? 10 : 13;
    return r;
}

// An installation tree whose COM12 is a pseudo-terminal nobody answers on.
struct Installation {
    std::string base;
    int master = -1;
    std::string slave;
    // Declared before lw, which is built on it. Waits advance this clock, so 18 seconds of waiting
    // cost the test almost nothing.
    FakeClock clock{5000};
    std::unique_ptr<Lineward> lw;

    Installation() {
        // An array rather than a literal, because mkdtemp writes the final name into it.
        char name[] = "/tmp/lwcmdXXXXXX";
        base = mkdtemp(name);
        std::filesystem::create_directories(base + "/KVO/tmp");
        std::filesystem::create_directories(base + "/KVO/dev");
        // The master side stays open for the life of the fixture, so the slave can be opened as a
        // port while nothing ever answers on it.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
        // The link gives the pseudo-terminal the COM name that the commands look for under the
        // installation's dev directory.
        std::filesystem::create_symlink(slave, base + "/KVO/dev/COM12");
        lw = std::make_unique<Lineward>(clock, InstallPaths{base});
        lw->commLog.open(base + "/KVO/tmp/comm.log", "w");
        lw->commandLog.open(base + "/KVO/tmp/comm2.log", "w");
    }
    ~Installation() {
        // Goes first, while the terminal and the directory with its logs still exist.
        lw.reset();
        close(master);
        std::filesystem::remove_all(base);
    }
    // Runs the command to its end on the calling thread, so the reply, the logs and the link state
    // can be checked as soon as it returns.
    CapturedReply run(const CommandRequest& r) {
        CapturedReply reply;
        handleCommand(*lw, r, reply);
        return reply;
    }
    std::string commandLog() { return readFile(base + "/KVO/tmp/comm2.log"); }
    std::string linkLog() { return readFile(base + "/KVO/tmp/comm.log"); }
};

// The table covers each command name, then near misses. A ten-letter name must match in all ten
// bytes, while RvlStop is found whatever stands in the three bytes behind it.
TEST(FindCommand, NamesOverTenBytesAndRvlStopOverSeven) {
    struct Case {
        std::string bytes;
        const char* expected;  // nullptr: unknown
    } cases[] = {
        {"GetZelData", "GetZelData"}, {"SetZelData", "SetZelData"}, {"IniRvlComm", "IniRvlComm"},
        {"ReaRvlPara", "ReaRvlPara"}, {"ReaRvlConf", "ReaRvlConf"}, {"reaRvlSize", "reaRvlSize"},
        {"WriRvlPara", "WriRvlPara"}, {"WriRvlPAlt", "WriRvlPAlt"}, {std::string("RvlStop\0ab", 10), "RvlStop"},
        {"RvlStopXYZ", "RvlStop"},  // only 7 letters are compared
        {"ReaRvlSize", nullptr},    // the names are case-sensitive
        {"GetZelDat", nullptr},     // one byte short: the zero behind it does not match
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const SocketCommand* found = findCommand(request(c.bytes));
        if (c.expected) {
            ASSERT_NE(found, nullptr) << c.bytes;
            EXPECT_EQ(found->command.name, c.expected);
        } else {
            EXPECT_EQ(found, nullptr) << c.bytes;
        }
    }
}

// The reply count is checked rather than the status, because the handler must not call send at
// all.
TEST(CommandHandlers, UnknownCommandSendsNothing) {
    Installation inst;
    EXPECT_EQ(inst.run(request("NoSuchCmd!", "12")).replies, 0);
}

TEST(CommandHandlers, SilentModuleRunsEachWaitToItsBudget) {
    struct Case {
        const char* name;
        const char* outcome;  // nullptr: the command logs none
        // ReaRvlConf gives the port back after its time-out; the other two leave it open.
        bool portStaysOpen;
    } cases[] = {
        {"IniRvlComm", nullptr, true},
        {"ReaRvlConf", "Konfiguration von RVLP: Timmeout!18000\r\n", false},
        {"reaRvlSize", "Size Konfiguration von RVLP: Timmeout!18000\r\n", true},
    };
    for (const Case& c : cases) {
        Installation inst;
        uint32_t before = inst.clock.tickMs();
        // The explicit length keeps the zero in the string. That zero ends the port number, so
        // each command opens COM12.
        CapturedReply reply = inst.run(request(c.name, std::string("12\0", 3)));
        EXPECT_EQ(reply.status(), cmdsock::kStatusTimeout) << c.name;
        // A lower bound, since a command may let the fake clock run on for other steps besides the
        // 18000 of the wait.
        EXPECT_GE(inst.clock.tickMs() - before, 18000u) << c.name;  // 18000 steps of 1 ms
        EXPECT_EQ(inst.lw->portOpen(), c.portStaysOpen) << c.name;
        EXPECT_TRUE(inst.lw->serialLoopEnabled) << c.name;
        EXPECT_NE(inst.linkLog().find(":: ComPort: " + inst.base + "/KVO/dev/COM12 RvlPort: "), std::string::npos) << c.name;
        if (c.outcome) {
            std::string log = inst.commandLog();
            size_t at = log.find(c.outcome);
            ASSERT_NE(at, std::string::npos) << log;
            // Searched from the outcome text onwards, so the test also proves the order of the two
            // lines.
            EXPECT_NE(log.find(":: Return Info: 80000000\r\n", at), std::string::npos) << log;
        }
    }
}

// The line a command starts the command log with: stamped for ReaRvlConf
// only; WriRvlPara's line ends after the exporter run and the build, with
// the port handle. Port 99 does not exist and no database is there, so each
// command ends at once.
TEST(CommandHandlers, FirstCommandLogLineAsItStands) {
    // Day, month, year and a time with milliseconds, closed by two colons and a space. The digits
    // are left open because only the form matters here.
    const std::string stamp = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}:: )";
    struct Case {
        const char* name;
        std::string firstLine;  // a regular expression
    } cases[] = {
        {"IniRvlComm", "Init COM \r\n"},
        {"ReaRvlConf", stamp + "Konfiguration von RVLP lesen\\.\r\n"},
        {"reaRvlSize", "Size Konfiguration von RVLP lesen\\.\r\n"},
        {"ReaRvlPara", "Parameter von RVLP lesen\\.\r\n"},
        {"WriRvlPara", "Parameter zu RVLP senden\\.  \\(rvlPort = -1\\)\r\n"},
        {"WriRvlPAlt", "Parameter zu RVLP alte Version senden\\.\r\n"},
    };
    for (const Case& c : cases) {
        // A new tree for each case: the logs start empty, so the first line is sure to come from
        // the command under test.
        Installation inst;
        inst.run(request(c.name, "99"));
        std::string log = inst.commandLog();
        // Includes the line feed. Without one, npos + 1 wraps to 0 and the text is empty, which
        // matches none of the patterns.
        std::string first = log.substr(0, log.find('\n') + 1);
        // regex_match wants the whole line to fit, so extra text before or after the expected
        // words fails too.
        EXPECT_TRUE(std::regex_match(first, std::regex(c.firstLine))) << c.name << ": " << log;
    }
}

// The three parameter bytes land in code, k and v: 05, 07 and FE become 5, 7 and 0xFE. Type 2 and
// kind 32 do not come from the request. With no link up the entry stays in the ring, where the
// test can look at it, and the client still gets status 0.
TEST(CommandHandlers, SetZelDataQueuesWhileTheLinkIsDown) {
    Installation inst;
    CapturedReply reply = inst.run(request("SetZelData", "\x05\x07\xfe"));
    EXPECT_EQ(reply.status(), 0);
    ASSERT_EQ(inst.lw->link.ring.size(), 1u);
    const auto& entry = inst.lw->link.ring.oldest();
    EXPECT_EQ(entry.type, 2);
    EXPECT_EQ(entry.code, 5);
    EXPECT_EQ(entry.kind, 32);
    EXPECT_EQ(entry.k, 7);
    EXPECT_EQ(entry.v, 0xFE);
}

TEST(CommandHandlers, RvlStopClosesThePortAndStopsTheLink) {
    Installation inst;
    inst.run(request("reaRvlSize", std::string("12\0", 3)));  // leaves the port open
    ASSERT_TRUE(inst.lw->portOpen());
    // Set by hand, as no module is there to bring the link up; otherwise the change to stopped
    // would prove less.
    inst.lw->link.engine.linkState = kLinkNormal;
    CapturedReply reply = inst.run(request("RvlStop"));
    EXPECT_EQ(reply.status(), 0);
    EXPECT_FALSE(inst.lw->portOpen());
    EXPECT_EQ(inst.lw->link.engine.linkState, kLinkStopped);
    EXPECT_EQ(inst.lw->link.engine.repeatCount, kRepeatsStopped);
    EXPECT_TRUE(inst.lw->link.engine.linkBroken);
    EXPECT_TRUE(inst.lw->serialLoopEnabled);  // stays enabled
}

// Plants an old diagnostic file and old version counters, then shows that the command clears all
// three even though its port cannot be opened. The reset therefore comes before the port is
// needed.
TEST(CommandHandlers, ConfigurationReadOutStartsAFreshDiagFile) {
    Installation inst;
    std::ofstream(inst.base + "/KVO/tmp/zel_diag") << "Grundmodul RVL Version: stale\n";
    inst.lw->link.versionCount = 0x81;
    inst.lw->link.versionReportedMask = 1;
    inst.run(request("ReaRvlConf", "99"));  // no such port: 12 at once
    EXPECT_FALSE(std::filesystem::exists(inst.base + "/KVO/tmp/zel_diag"));
    EXPECT_EQ(inst.lw->link.versionCount, 0u);
    EXPECT_EQ(inst.lw->link.versionReportedMask, 0);
}

}  // namespace
