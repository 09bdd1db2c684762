// A transaction that the engine ended by itself after a failure (a full
// database here, by max_page_count): nothing more is written until its end,
// which fails too, so that no statement commits on its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "configdb/entry_writes.h"
#include "configdb/tests/fixture.h"

namespace {

const char* const kRowsSql = R"(
INSERT INTO dataItems VALUES (2, 0, 'label', 'committed', NULL, 0);
INSERT INTO dataItems VALUES (102, 0, 'timeZone', 'CET', NULL, 0);
)";
const char* const kEveryRowSql =
    "select nodeId, listIndex, key, value, transactionLock from dataItems order by rowid;";
const std::string kFull = "SQL error: database or disk is full";

void setPageLimit(ConfigDatabase& db, const std::string& limit) {
    // The connection's own: executeSql counts as a write.
    ASSERT_EQ(sqlite3_exec(db.connection(), ("PRAGMA max_page_count = " + limit).c_str(), nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
}

// Begins a transaction and writes pending rows until the file is full.
std::string fillUntilFull(ConfigDatabase& db) {
    db.beginTransaction();
    const std::string pages = db.readOneValue("PRAGMA page_count;", "", {}, "");
    setPageLimit(db, pages);
    for (int i = 1; i < 10000; ++i) {
        const std::string failure =
            failureOf([&] { db.setValue("2", std::to_string(i), "label", std::string(300, 'x'), "1"); });
        if (failure != "(no failure)") return failure;
    }
    return "(never full)";
}

TEST(EndedTransactionTest, EveryWriteAndTheEndFailWithTheFirstFailure) {
    const std::vector<std::pair<const char*, std::function<void(ConfigDatabase&)>>> writes = {
        {"setValue pending", [](ConfigDatabase& db) { db.setValue("2", "0", "label", "new", "1"); }},
        {"setValue committed", [](ConfigDatabase& db) { db.setValue("2", "0", "label", "new", "0"); }},
        {"setPendingDefault", [](ConfigDatabase& db) { db.setPendingDefault("2", "5", "label", "d"); }},
        {"entry writes",
         [](ConfigDatabase& db) {
             EntryWrites entry(db, "2", "0", kStatePending);
             entry.set("label", "new");
             entry.set("other", "new");
             entry.finish();
         }},
        {"replaceNodeData",
         [](ConfigDatabase& db) {
             ResultTable table;
             table.setCell(0, "timeZone", "UTC");
             db.replaceNodeData("102", table, kStatePending);
         }},
        {"markNodeForDeletion", [](ConfigDatabase& db) { db.markNodeForDeletion("2"); }},
        {"executeBoundSql", [](ConfigDatabase& db) { db.executeBoundSql("delete from dataItems;", "", {}); }},
        {"executeSql", [](ConfigDatabase& db) { db.executeSql("select 1;"); }},
        {"deleteAllData", [](ConfigDatabase& db) { db.deleteAllData(); }},
        {"commitChanges", [](ConfigDatabase& db) { db.commitChanges(); }},
        {"revertChanges", [](ConfigDatabase& db) { db.revertChanges(); }},
    };
    for (const DatabaseProfile& profile : {kIngestraProfile, kDatagateProfile}) {
        TempDirectory dir;
        const std::string path = dir.file("ZelConfig.db");
        createTestDatabase(path, std::string(kNodesSql) + kRowsSql);
        const std::vector<std::string> before = queryRows(path, kEveryRowSql);
        ConfigDatabase db(profile);
        db.openDatabase(path);

        ASSERT_EQ(fillUntilFull(db), kFull);
        ASSERT_TRUE(sqlite3_get_autocommit(db.connection()));
        // Room again: a write let through would now commit on its own.
        setPageLimit(db, "1000000");
        for (const auto& [name, write] : writes)
            EXPECT_EQ(failureOf([&] { write(db); }), kFull) << name;
        EXPECT_EQ(db.getValue("2", "0", "label", ""), "committed");  // reads go on
        EXPECT_EQ(failureOf([&] { db.endTransaction(); }), kFull);
        EXPECT_EQ(queryRows(path, kEveryRowSql), before);

        // Ended: the object writes again.
        db.setValue("2", "0", "label", "after", "0");
        EXPECT_EQ(db.getValue("2", "0", "label", ""), "after");

        // Closing ends it too.
        ASSERT_EQ(fillUntilFull(db), kFull);
        setPageLimit(db, "1000000");
        db.closeDatabase();
        db.openDatabase(path);
        db.beginTransaction();
        db.setValue("102", "0", "timeZone", "UTC", "0");
        db.endTransaction();
        EXPECT_EQ(db.getValue("102", "0", "timeZone", ""), "UTC");
    }
}

}  // namespace
