// Opening, closing, binding and the generic statements.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "common/text_error.h"
#include "configdb/tests/fixture.h"

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("ZelConfig.db");
        createTestDatabase(path, kNodesSql);
    }
    // Declared before `db`, so that `db` is destroyed first and closes its connection while the
    // folder object still exists.
    TempDirectory dir;
    std::string path;
    ConfigDatabase db{kIngestraProfile};
};

// The four files fail at different points: the missing one cannot be opened at all, while the
// empty file and the empty path open as databases without a schema (version 0). The text file
// opens too, and its content is refused only when a statement first reads it, hence the "SQL
// error" wording.
TEST_F(ConnectionTest, OpenFailuresLeaveTheObjectClosedWithTheirMessages) {
    const std::string missing = dir.file("missing.db");
    const std::string empty = dir.file("empty.db");
    std::ofstream(empty).close();
    const std::string text = dir.file("text.db");
    std::ofstream(text) << std::string(2048, 'x');

    struct Case {
        std::string file;
        std::string message;
        bool noDatabase;  // the file opened but holds no database
    } cases[] = {
        {missing, "Error open DB " + missing + " unable to open database file", false},
        {empty, "Not a valid SQLiteDB '" + empty + "', schema_version=0", true},
        {text, "SQL error: file is not a database", true},
        {"", "Not a valid SQLiteDB '', schema_version=0", true},
    };
    for (const Case& c : cases) {
        db.openDatabase(path);  // an open object is closed by the failed open
        EXPECT_EQ(failureOf([&] { db.openDatabase(c.file); }), c.message) << c.file;
        EXPECT_FALSE(db.isOpen()) << c.file;
        // Tells a file that could not be opened from one that opened without holding a database;
        // only the first gives false.
        EXPECT_EQ(db.openFoundNoDatabase(), c.noDatabase) << c.file;
    }
    // The missing file, once it exists, opens normally on the same object.
    createTestDatabase(missing, kNodesSql);
    db.openDatabase(missing);
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.getNodeId("/system/time"), "102");
}

TEST_F(ConnectionTest, ReopeningAndClosing) {
    EXPECT_EQ(db.closeDatabase(), 0);  // closed already: nothing happens
    const std::string other = dir.file("other.db");
    createTestDatabase(other, "INSERT INTO nodes (nodeId, nodePath) VALUES (7, '/other');");
    db.openDatabase(path);
    db.openDatabase(other);  // the first connection is closed, not leaked
    // Node 7 is inserted only in the second file, so the answer shows which connection is in use.
    EXPECT_EQ(db.readOneValue("select nodeId from nodes where nodePath = '/other';", "", {}, ""), "7");
    EXPECT_EQ(db.closeDatabase(), 0);
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(failureOf([&] { db.executeSql("delete from dataItems;"); }), "Database not open");
    EXPECT_EQ(failureOf([&] { db.executeBoundSql("delete from dataItems;", "", {}); }),
              "Database not open");
    EXPECT_EQ(failureOf([&] { db.deleteAllData(); }), "Database not open");
    // This call fails while preparing, hence the prefix. The default "x" is not returned: it
    // stands in for a missing row, not for a failure.
    EXPECT_EQ(failureOf([&] { db.readOneValue("select 1;", "", {}, "x"); }),
              "Failed to prepare command: Database not open");
    // The destructor closes a connection that is still open (the sanitizer
    // build reports a leaked connection).
    ConfigDatabase leftOpen(kEmittraProfile);
    leftOpen.openDatabase(path);
}

// The first call breaks two rules, three letters against two values and against two ?'s, and
// reports the list, so that check comes first. In the second call the letters and values agree at
// three, which leaves the count of ?'s to fail. The third has matching counts and an unknown
// letter.
TEST_F(ConnectionTest, BindErrors) {
    db.openDatabase(path);
    const std::string two = "select ? + ?;";
    EXPECT_EQ(failureOf([&] { db.readOneValue(two, "iis", {"1", "2"}, "d"); }),
              "binding format string and parameter list dont match");
    EXPECT_EQ(failureOf([&] { db.readOneValue(two, "iis", {"1", "2", "3"}, "d"); }),
              "binding format string does not match ?'s in sql statement");
    EXPECT_EQ(failureOf([&] { db.readOneValue(two, "ix", {"1", "2"}, "d"); }),
              "binding format string invalid");

    // Conversion failures come out as standard exceptions, so the type is checked along with the
    // text.
    try {
        db.readOneValue(two, "ii", {"1", "abc"}, "d");
        FAIL() << "no failure";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "invalid stoi argument");
    }
    try {
        // 4294967296 is 2 to the power 32, too large for a 32-bit integer. The conversion takes
        // leading blanks and stops at the first character that is no digit, so " 40abc" below
        // counts as 40 and the sum is 42.
        db.readOneValue(two, "ii", {"1", "4294967296"}, "d");
        FAIL() << "no failure";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "stoi argument out of range");
    }
    // Integers read as the decimal conversion reads them; texts are copies.
    EXPECT_EQ(db.readOneValue(two, "ii", {" 40abc", "2"}, "d"), "42");
    std::string text = "kept";
    EXPECT_EQ(db.readOneValue("select ? || '';", "s", {text}, "d"), "kept");
    EXPECT_TRUE(db.isOpen());  // bind errors do not close the object
}

// An empty default makes the row required: without one the call fails with "data not found", while
// any other default is returned instead. The default does not cover a row of the wrong type, as
// the NULL case with "d" shows. Of several rows the first one counts.
TEST_F(ConnectionTest, ReadOneValueResults) {
    db.openDatabase(path);
    struct Case {
        const char* sql;
        const char* defaultValue;
        const char* result;  // or the message
    } cases[] = {
        {"select 42;", "", "42"},
        {"select -1;", "", "-1"},
        {"select 'text';", "", "text"},
        {"select nodeId from nodes where nodePath = '/none';", "-not present-", "-not present-"},
        {"select nodeId from nodes where nodePath = '/none';", "", "data not found"},
        {"select 1.5;", "", "readOneValue: unexpected return type"},
        {"select NULL;", "d", "readOneValue: unexpected return type"},
        {"select nodeId from nodes order by nodeId;", "", "1"},
    };
    for (const Case& c : cases) {
        std::string got;
        // A message lands in the same variable as a value, so one comparison serves both kinds of
        // case.
        try {
            got = db.readOneValue(c.sql, "", {}, c.defaultValue);
        } catch (const TextError& error) {
            got = error.message();
        }
        EXPECT_EQ(got, c.result) << c.sql;
    }
    // A statement that cannot be prepared closes the object.
    EXPECT_EQ(failureOf([&] { db.readOneValue("select from;", "", {}, "d"); }),
              "Failed to prepare command: near \"from\": syntax error");
    EXPECT_FALSE(db.isOpen());
}

TEST_F(ConnectionTest, ListQueriesAndExecution) {
    db.openDatabase(path);
    db.executeSql(
        "insert into dataItems (nodeId, listIndex, key, value, transactionLock) values "
        "(5, 0, 'k', '1', 0), (5, 1, 'k', '2', 0), (5, 2, 'n', NULL, 0);");
    // The map, like the list further down, starts with a stale element to show that a query
    // replaces the contents rather than adding to them.
    KeyValueMap map{{"stale", "x"}};
    db.queryKeyValueMap("select key, value from dataItems where nodeId = ? order by listIndex;", "i",
                        {"5"}, map);
    EXPECT_EQ(map, (KeyValueMap{{"k", "1"}, {"n", ""}}));  // first value counts; NULL reads ""

    std::vector<int32_t> list{99};
    db.queryIntList("select listIndex from dataItems where nodeId = ? order by listIndex desc;", "i",
                    {"5"}, list);
    EXPECT_EQ(list, (std::vector<int32_t>{2, 1, 0}));

    EXPECT_TRUE(db.checkExistence("select 1 from dataItems where nodeId = ?;", "i", {"5"}));
    EXPECT_FALSE(db.checkExistence("select 1 from dataItems where nodeId = ?;", "i", {"6"}));

    EXPECT_EQ(failureOf([&] { db.executeSql("delete from missingTable;"); }),
              "SQL error: no such table: missingTable");
    EXPECT_EQ(failureOf([&] { db.executeBoundSql("delete from missingTable where x = ?;", "i", {"1"}); }),
              "SQL error: no such table: missingTable");
    // The same missing table is worded differently here because the list query fails while
    // preparing. Unlike readOneValue, it leaves the connection open after that, as the check below
    // shows.
    EXPECT_EQ(failureOf([&] { db.queryIntList("select x from missingTable;", "", {}, list); }),
              "Failed to prepare command: no such table: missingTable");
    EXPECT_TRUE(db.isOpen());

    EXPECT_EQ(db.beginTransaction(), 0);
    // The refused second begin leaves the first transaction active, which is why the end that
    // follows succeeds and only the one after it fails.
    EXPECT_EQ(failureOf([&] { db.beginTransaction(); }),
              "Error in BEGIN TRANSACTION: cannot start a transaction within a transaction");
    EXPECT_EQ(db.endTransaction(), 0);
    EXPECT_EQ(failureOf([&] { db.endTransaction(); }),
              "Error in END TRANSACTION: cannot commit - no transaction is active");
    EXPECT_EQ(db.commitChanges(), 0);
    EXPECT_EQ(db.commitChanges(), 0);  // twice in a row changes nothing
    // With no pending rows there is nothing to revert, and a repeated call must not fail either.
    db.revertChanges();
    db.revertChanges();
}

}  // namespace
