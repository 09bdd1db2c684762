// The connection that a Datagate object keeps between requests: closing lets
// go of every lock and of what an unfinished transaction wrote, and the next
// open takes the connection up again only while the file at the path is the
// one it has open, unchanged.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include "common/text_error.h"
#include "configdb/statement.h"
#include "configdb/tests/fixture.h"

namespace {

const char* const kTimeZoneSql = "INSERT INTO dataItems VALUES (102, 0, 'timeZone', 'kept', NULL, 0);";

// The committed time zone, read with a connection of its own.
std::string valueOnFile(const std::string& path) {
    ConfigDatabase reader(kIngestraProfile);
    reader.openDatabase(path);
    return reader.getValue("102", "0", "timeZone", "-none-");
}

class KeptConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("ZelConfig.db");
        createTestDatabase(path, std::string(kNodesSql) + kTimeZoneSql);
        db.setDatabasePath(path);
    }
    std::string timeZone() { return db.getValue("102", "0", "timeZone", "-none-"); }

    TempDirectory dir;
    std::string path;
    ConfigDatabase db{kDatagateProfile};
};

TEST_F(KeptConnectionTest, ClosingLetsGoOfLocksAndUnfinishedWork) {
    std::unique_ptr<Statement> reading;  // a caller's statement, still alive at the close
    struct Case {
        const char* left;
        std::function<void(ConfigDatabase&)> leave;
    } cases[] = {
        {"a transaction with a write",
         [](ConfigDatabase& d) {
             d.beginTransaction();
             d.executeSql("update dataItems set value = 'lost';");
         }},
        {"a write that failed inside its transaction",
         [](ConfigDatabase& d) {
             d.beginTransaction();
             d.setValue("102", "0", "timeZone", "lost", "1");
             EXPECT_THROW(d.setValue("102", "zero", "timeZone", "x", "1"), std::invalid_argument);
         }},
        {"a read not stepped to its end",
         [&](ConfigDatabase& d) {
             reading = std::make_unique<Statement>(d, "select value from dataItems;", "SQL error: ");
             reading->next();
         }},
        {"a deferred transaction that only read",
         [](ConfigDatabase& d) {
             d.beginTransaction();
             d.getValue("102", "0", "timeZone", "");
         }},
    };
    for (const Case& c : cases) {
        db.openDatabase(path);
        sqlite3* const connection = db.connection();
        c.leave(db);
        EXPECT_FALSE(exclusiveLockFree(path)) << c.left << ": the case holds a lock";
        db.closeDatabase();
        EXPECT_FALSE(db.isOpen());
        EXPECT_TRUE(exclusiveLockFree(path)) << c.left;
        EXPECT_EQ(valueOnFile(path), "kept") << c.left;
        // The same connection serves the next open.
        db.openDatabase(path);
        EXPECT_EQ(db.connection(), connection) << c.left;
        EXPECT_EQ(timeZone(), "kept") << c.left;
        db.closeDatabase();
        reading.reset();
    }
}

TEST_F(KeptConnectionTest, StatementsArePreparedOnceForTheConnection) {
    db.openDatabase(path);
    EXPECT_EQ(timeZone(), "kept");
    EXPECT_EQ(db.getNodeId("/system/time"), "102");
    const int prepared = statementCount(db.connection());
    db.closeDatabase();
    db.openIfClosed();
    EXPECT_EQ(timeZone(), "kept");
    EXPECT_EQ(db.getNodeIdByName("buttons"), "2");
    EXPECT_EQ(statementCount(db.connection()), prepared + 1);  // only the new text
    // A statement whose text is in use elsewhere gets one of its own.
    Statement outer(db, "select value from dataItems;", "SQL error: ");
    Statement inner(db, "select value from dataItems;", "SQL error: ");
    EXPECT_NE(outer.handle(), inner.handle());
    EXPECT_TRUE(outer.next());
    EXPECT_TRUE(inner.next());
}

TEST_F(KeptConnectionTest, TheFileAtThePathIsCheckedBeforeEachUse) {
    // Another file whose node ids differ: the node-id cache belongs to the
    // file it was read from.
    const std::string otherNodes =
        "INSERT INTO nodes VALUES (502, '/system/time', 'time', 1, 0, 0, 1, 0, '14', 'time');"
        "INSERT INTO dataItems VALUES (502, 0, 'timeZone', 'other', NULL, 0);";
    const std::string replacement = dir.file("replacement.db");
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::string nodeId, value;
    } cases[] = {
        {"none", [] {}, "102", "kept"},
        {"replaced by rename",
         [&] {
             createTestDatabase(replacement, otherNodes);
             ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
         },
         "502", "other"},
        {"changed by another program",
         [&] { runSqlOnFile(path, "update dataItems set value = 'changed';"); }, "102", "changed"},
        {"removed and recreated",
         [&] {
             ASSERT_EQ(::unlink(path.c_str()), 0);
             createTestDatabase(path, otherNodes);
         },
         "502", "other"},
    };
    for (const Case& c : cases) {
        createTestDatabase(path, std::string(kNodesSql) + kTimeZoneSql);
        db.openDatabase(path);
        EXPECT_EQ(db.getNodeId("/system/time"), "102");
        db.closeDatabase();
        c.apply();
        db.openIfClosed();
        const std::string nodeId = db.getNodeId("/system/time");
        EXPECT_EQ(nodeId, c.nodeId) << c.change;
        EXPECT_EQ(db.getValue(nodeId, "0", "timeZone", "-none-"), c.value) << c.change;
        db.closeDatabase();
    }

    // A removed file is not read through the connection that still has it.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(failureOf([&] { db.openIfClosed(); }),
              "Error open DB " + path + " unable to open database file");
    EXPECT_FALSE(db.isOpen());
}

}  // namespace
