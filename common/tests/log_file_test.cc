#include "common/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/clock.h"
#include "common/testing/test_files.h"

namespace {

TEST(LogStamp, FixedWidthFields) {
    std::tm t{};
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 125;
    t.tm_hour = 4;
    t.tm_min = 7;
    t.tm_sec = 9;
    EXPECT_EQ(logStamp(t, 12), "05.03.2025 04:07:09.012:: ");
    t.tm_mday = 31;
    t.tm_mon = 11;
    t.tm_hour = 23;
    EXPECT_EQ(logStamp(t, 999), "31.12.2025 23:07:09.999:: ");
}

TEST(RotateLog, PreviousLogReplacesOlderBackup) {
    TempDirectory dir;
    std::ofstream(dir.file("comm.log")) << "previous run";
    std::ofstream(dir.file("comm.bak")) << "older run";
    rotateLog(dir.file("comm.log"), dir.file("comm.bak"));
    EXPECT_EQ(readFile(dir.file("comm.bak")), "previous run");
    EXPECT_NE(access(dir.file("comm.log").c_str(), F_OK), 0);

    // No log to move: the old backup still goes.
    rotateLog(dir.file("comm.log"), dir.file("comm.bak"));
    EXPECT_NE(access(dir.file("comm.bak").c_str(), F_OK), 0);
}

TEST(LogFile, StampedAndPlainTextsAsTheyStand) {
    TempDirectory dir;
    FakeClock clock(1234);
    LogFile log(clock);
    ASSERT_TRUE(log.open(dir.file("comm.log"), "w"));
    log.stamped("cgi bind o.k. \r\n");
    log.printf("fehler cgi bind %d\r\n", 98);
    log.stampedPrintf("RX: (L=%u): ", 3u);
    // The fake clock's local time is 2026-01-01 00:00:01.234.
    EXPECT_EQ(readFile(dir.file("comm.log")),
              "01.01.2026 00:00:01.234:: cgi bind o.k. \r\n"
              "fehler cgi bind 98\r\n"
              "01.01.2026 00:00:01.234:: RX: (L=3): ");
}

TEST(LogFile, UnopenedFileSwallowsMessages) {
    FakeClock clock;
    LogFile log(clock);
    EXPECT_FALSE(log.open("/nonexistent-dir/comm.log", "w"));
    log.stamped("nothing\r\n");  // must not crash
    EXPECT_FALSE(log.isOpen());
}

// The signal handlers' write goes beside the stream, so it must find nothing
// of the stream pending; after close it writes nothing.
TEST(LogFile, RawWritesFollowFlushedMessagesAndStopAtClose) {
    TempDirectory dir;
    LogFile log;
    ASSERT_TRUE(log.open(dir.file("FCGI.log"), "a+"));
    log.printf("WorkingDir: %s\n", "/inst");
    log.writeRaw("Signal terminate\n\r");
    log.write("Session Stop\n\r");
    log.close();
    EXPECT_FALSE(log.isOpen());
    log.writeRaw("after close");
    log.printf("after close %d", 1);
    EXPECT_EQ(readFile(dir.file("FCGI.log")), "WorkingDir: /inst\nSignal terminate\n\rSession Stop\n\r");
}

}  // namespace
