/*
 * Checks the log's time stamps, its writing and its rotation to a .bak file, each time by reading
 * back the bytes on disk. Messages pass through a LogFile, which stamps them from a clock or
 * writes them bare, and which may first move a full log to its backup. The free functions rotate a
 * log that no LogFile holds open. Several tests read the file while the log is still open, so they
 * also check when the text reaches the disk.
 */
#include "common/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/clock.h"
#include "common/testing/test_files.h"

namespace {

// std::tm counts months from 0 and years from 1900, so 2 and 125 read as 03.2025. Milliseconds are
// filled up to three digits: 12 gives .012.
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
    // The log has been moved, not copied, which also sets up the next call's case.
    EXPECT_NE(access(dir.file("comm.log").c_str(), F_OK), 0);

    // No log to move: the old backup still goes.
    rotateLog(dir.file("comm.log"), dir.file("comm.bak"));
    EXPECT_NE(access(dir.file("comm.bak").c_str(), F_OK), 0);
}

TEST(LogFile, StampedAndPlainTextsAsTheyStand) {
    TempDirectory dir;
    // The number is in milliseconds: 1234 shows in the stamps as second 01 and .234.
    FakeClock clock(1234);
    LogFile log(clock);
    ASSERT_TRUE(log.open(dir.file("comm.log"), "w"));
    // No call adds a line end of its own; the messages bring theirs. The file is read below
    // without a close, so each message must have reached it already.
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
    // The folder does not exist, so the open fails and the object stays in its closed state; the
    // calls after it must cope with that.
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
    // Neither kind of write may reach the file once the log is closed; the text read back ends
    // with the session's last message.
    log.writeRaw("after close");
    log.printf("after close %d", 1);
    EXPECT_EQ(readFile(dir.file("FCGI.log")), "WorkingDir: /inst\nSignal terminate\n\rSession Stop\n\r");
}

// A bound of 20 bytes; each case starts with an older backup beside the log.
TEST(LogFile, RotatedBetweenMessagesAtTheBoundWithLinesWhole) {
    // The size is checked before a message is written. 11 + 9 bytes make exactly 20 and stay; the
    // next message then starts a new log. 11 + 12 would cross the bound at a line end, so the log
    // is rotated first. 16 + 12 crosses it inside a line, so the line is finished and the log
    // rotated at the next message. Without line ends, 7 + 7 + 7 = 21 is reached before the fourth
    // message rotates. A 24-byte message in an empty log is written whole.
    struct Case {
        const char* what;
        std::vector<std::string> messages;
        std::string log, bak;
    };
    const Case cases[] = {
        {"under", {"0123456789\n"}, "0123456789\n", "older"},
        {"at", {"0123456789\n", "abcdefgh\n"}, "0123456789\nabcdefgh\n", "older"},
        {"past: the next message", {"0123456789\n", "abcdefgh\n", "x\n"}, "x\n", "0123456789\nabcdefgh\n"},
        {"across at a line end", {"0123456789\n", "abcdefghijk\n"}, "abcdefghijk\n", "0123456789\n"},
        {"across inside a line", {"ComPort: /dev/x ", "RvlPort: 5\r\n", "next\n"}, "next\n",
         "ComPort: /dev/x RvlPort: 5\r\n"},
        {"no line ends at all", {"check 0", "check 1", "check 2", "check 3"}, "check 3", "check 0check 1check 2"},
        {"longer than the bound", {"0123456789abcdefghijXYZ\n", "y\n"}, "y\n", "0123456789abcdefghijXYZ\n"},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        // This text surviving shows that no rotation took place; a rotation replaces it.
        writeFile(dir.file("comm.bak"), "older");
        LogFile log;
        ASSERT_TRUE(log.open(dir.file("comm.log"), "w", LogOptions{20, true}));
        for (const std::string& m : c.messages) log.write(m);
        EXPECT_EQ(readFile(dir.file("comm.log")), c.log) << c.what;
        EXPECT_EQ(readFile(dir.file("comm.bak")), c.bak) << c.what;
    }
}

// A test or a tool may append to a log that is open: its lines count
// towards the bound and are never overwritten.
TEST(LogFile, WhatOthersAppendedCountsAndStays) {
    TempDirectory dir;
    LogFile log;
    ASSERT_TRUE(log.open(dir.file("sess.log"), "w", LogOptions{20, true}));
    log.write("start\n");
    // The temporary stream closes at the end of this statement, so its 20 bytes are on disk before
    // the next message. With the 6 of "start" the file holds 26, past the bound, and "mine" goes
    // to a new log. Counting only its own 6 + 5 bytes, the LogFile would not rotate.
    std::ofstream(dir.file("sess.log"), std::ios::app) << "appended by another\n";
    log.write("mine\n");
    EXPECT_EQ(readFile(dir.file("sess.bak")), "start\nappended by another\n");
    EXPECT_EQ(readFile(dir.file("sess.log")), "mine\n");
}

TEST(RotateLogAtBound, ToolLogBecomesItsBackupOnceItHoldsTheBound) {
    TempDirectory dir;
    const std::string log = dir.file("ZELConfigUpload.log");
    writeFile(dir.file("ZELConfigUpload.bak"), "older");
    // One byte below the bound the log stays; at 20 it is moved at once, without waiting for a
    // next message as an open LogFile does.
    writeFile(log, std::string(19, 'x'));
    rotateLogAtBound(log, 20);
    EXPECT_EQ(readFile(log).size(), 19u);
    writeFile(log, std::string(20, 'y'));
    rotateLogAtBound(log, 20);
    EXPECT_NE(access(log.c_str(), F_OK), 0);
    EXPECT_EQ(readFile(dir.file("ZELConfigUpload.bak")), std::string(20, 'y'));
    // Only an extension in the last path component is replaced: the dot in "v1.2" belongs to a
    // folder, so FCGI gets .bak added.
    EXPECT_EQ(logBackup("/b/KVO/tmp/comm2.log"), "/b/KVO/tmp/comm2.bak");
    EXPECT_EQ(logBackup("/b/v1.2/FCGI"), "/b/v1.2/FCGI.bak");
}

// A run's log is written in the stream's buffer and reaches the file at close.
TEST(LogFile, RunLogIsWrittenAtClose) {
    TempDirectory dir;
    LogFile log;
    ASSERT_TRUE(log.open(dir.file("xml_creat_log.tmp"), "w", kRunLog));
    log.printf("L0: %s\n", "Config");
    log.write("L1: AnnunciatorConfig \n");
    // Both lines are still in the buffer here, unlike with the logs above, whose messages can be
    // read while they are open.
    EXPECT_EQ(readFile(dir.file("xml_creat_log.tmp")), "");
    log.close();
    EXPECT_EQ(readFile(dir.file("xml_creat_log.tmp")), "L0: Config\nL1: AnnunciatorConfig \n");
}

}  // namespace
