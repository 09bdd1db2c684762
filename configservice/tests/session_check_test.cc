/*
 * Checks how a request is admitted from the session table, the age of that table, the session id
 * and the action name. Most tests pass the table text and its age straight to admitRequest, so
 * neither a file nor the clock is involved. The last test goes through checkSession, which takes
 * both from a real file. A valid session and an admitted action are separate results, and the
 * permissions are reported even when only the action is refused.
 */
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "configdb/testing/test_database.h"
#include "configservice/action_table.h"
#include "configservice/session_check.h"

namespace {

// One row of the table below: table is the text of the session file, age the seconds since it was
// written, and the last three members are the expected result.
struct AdmissionCase {
    const char* name;
    const char* table;
    long long age;
    const char* sid;
    const char* action;
    bool valid;
    bool admitted;
    uint32_t permissions;
};

// A session is valid when its first number has both bits 1 and 2, so 3 and 7 pass while 1 and 2
// alone do not. The second number is then matched against the mask of the action: 11 is 8 + 2 + 1
// and shares no bit with mask 4, so emptyDBComplete is refused. An invalid session reports
// permissions 0.
TEST(SessionCheck, AdmissionTable) {
    const AdmissionCase cases[] = {
        {"admin commits", "S:7:11\n", 0, "S", "commit", true, true, 11},
        {"admin never empties (mask 4)", "S:7:11\n", 0, "S", "emptyDBComplete", true, false, 11},
        {"admin factory reset", "S:7:11\n", 0, "S", "factoryReset", true, true, 11},
        {"user reads", "S:3:1\n", 0, "S", "getDataByNodePath", true, true, 1},
        {"user may not commit", "S:3:1\n", 0, "S", "commit", true, false, 1},
        {"user may not read pending", "S:3:1\n", 0, "S", "getUncommittedDataByNodePath", true, false, 1},
        {"flag 1 only", "S:1:11\n", 0, "S", "getNodeList", false, false, 0},
        {"flag 2 only", "S:2:11\n", 0, "S", "getNodeList", false, false, 0},
        {"action in another case", "S:7:11\n", 0, "S", "getnodelist", true, false, 11},
        {"unknown action", "S:7:11\n", 0, "S", "dropEverything", true, false, 11},
        {"session id compared exactly", "S:7:11\n", 0, "s", "getNodeList", false, false, 0},
        {"empty session id", "S:7:11\n", 0, "", "getNodeList", false, false, 0},
        {"request id longer than the table's", "S:7:11\n", 0, "S2", "getNodeList", false, false, 0},
        {"request id a prefix of the table's", "SS:7:11\n", 0, "S", "getNodeList", false, false, 0},
        {"ids differing in the last byte", "abcX:7:11\n", 0, "abcY", "getNodeList", false, false, 0},
        {"blanks before the numbers", "S: 7: 11\n", 0, "S", "commit", true, true, 11},
        {"empty table", "", 0, "S", "getNodeList", false, false, 0},
        {"carriage return after permissions", "S:7:11\r\n", 0, "S", "commit", true, true, 11},
        {"no newline at the end", "S:7:11", 0, "S", "commit", true, true, 11},
        {"first line of an id counts", "S:3:1\nS:7:11\n", 0, "S", "commit", true, false, 1},
        {"lines with fewer than two colons skipped", "junk\nonly:one\nS:7:11\n", 0, "S", "commit", true, true, 11},
        {"other sessions do not matter", "T:7:11\nS:3:1\n", 0, "S", "getNodeList", true, true, 1},
        {"written 1799 s ago", "S:7:11\n", 1799, "S", "commit", true, true, 11},
        {"written 1800 s ago", "S:7:11\n", 1800, "S", "commit", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An age of 1799 is still accepted and 1800 is not, so the limit itself already counts as
        // expired.
        Admission a = admitRequest(c.table, c.age, c.sid, c.action);
        EXPECT_EQ(a.sessionValid, c.valid);
        EXPECT_EQ(a.admitted, c.admitted);
        EXPECT_EQ(a.permissions, c.permissions);
        // Dispatch runs the row admission found.
        ASSERT_EQ(a.action != nullptr, c.admitted);
        if (a.action) {
            EXPECT_STREQ(a.action->name, c.action);
        }
    }
}

// Numbers are read for lines of other sessions too, so the broken line of T stops a request by S
// although S has a good line after it. The value 99999999999 is made of digits only but does not
// fit 32 bits, hence the different exception.
TEST(SessionCheck, UnreadableNumberRefusesEveryRequest) {
    // A standard exception, answered as an internal failure, whichever
    // session the request names.
    EXPECT_THROW(admitRequest("S:x:11\n", 0, "S", "commit"), std::invalid_argument);
    EXPECT_THROW(admitRequest("T:abc:1\nS:7:11\n", 0, "S", "commit"), std::invalid_argument);
    EXPECT_THROW(admitRequest("S:7:\n", 0, "S", "commit"), std::invalid_argument);
    EXPECT_THROW(admitRequest("S:7:99999999999\n", 0, "S", "commit"), std::out_of_range);
    // A sign is no digit: "-1" must not wrap into every flag and permission bit.
    EXPECT_THROW(admitRequest("S:-1:-1\n", 0, "S", "emptyDBComplete"), std::invalid_argument);
    EXPECT_THROW(admitRequest("S:+7:11\n", 0, "S", "commit"), std::invalid_argument);
    EXPECT_THROW(admitRequest("S:7:-11\n", 0, "S", "commit"), std::invalid_argument);
}

// The caller's permissions variable is left alone when there is no file, which the starting value
// 99 shows. It is written once the session is found valid, even if the action is then refused.
TEST(SessionCheck, ReadsTheTableFileAndItsAge) {
    TempDirectory dir;
    const std::string path = dir.file("cgiSessionTable");
    uint32_t permissions = 99;
    EXPECT_FALSE(checkSession("S", "commit", permissions, path));  // no file
    EXPECT_EQ(permissions, 99u);

    // The temporary stream closes at the end of this statement, so the text is in the file before
    // checkSession reads it.
    std::ofstream(path) << "S:7:11\n";
    EXPECT_TRUE(checkSession("S", "commit", permissions, path));
    EXPECT_EQ(permissions, 11u);

    permissions = 0;
    EXPECT_FALSE(checkSession("S", "emptyDBComplete", permissions, path));
    EXPECT_EQ(permissions, 11u);  // the session itself is valid

    // A table left from a session that expired without being rewritten.
    struct stat st {};
    // Passing a time counted from the file's own modification time tests both sides of the limit
    // without waiting.
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_FALSE(checkSession("S", "commit", permissions, path, st.st_mtime + 1800));
    EXPECT_TRUE(checkSession("S", "commit", permissions, path, st.st_mtime + 1799));
}

}  // namespace
