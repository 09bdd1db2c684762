// EntryWrites writes exactly what setValue writes key by key, whatever rows
// the entry holds before, in the same order.
#include "configdb/entry_writes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "configdb/tests/fixture.h"

namespace {

// Rows of entry (102, 0) in every state a key can be in, and rows a write
// must not take for the key's (NULL state, a blob key), and another entry.
const char* const kEntrySql = R"(
INSERT INTO dataItems VALUES (102, 0, 'committed', 'c', NULL, 0);
INSERT INTO dataItems VALUES (102, 0, 'pending', 'p', NULL, 1);
INSERT INTO dataItems VALUES (102, 0, 'replaced', 'r', NULL, 7);
INSERT INTO dataItems VALUES (102, 0, 'both', 'old', NULL, 7);
INSERT INTO dataItems VALUES (102, 0, 'both', 'new', NULL, 1);
INSERT INTO dataItems VALUES (102, 0, 'noState', 'n', NULL, NULL);
INSERT INTO dataItems VALUES (102, 0, X'626C6F62', 'b', NULL, 0);
INSERT INTO dataItems VALUES (102, 1, 'committed', 'other entry', NULL, 0);
)";

std::string rowsOf(ConfigDatabase& db) {
    Statement rows(db,
                   "select nodeId, listIndex, quote(key), value, quote(transactionLock) from dataItems "
                   "order by nodeId, listIndex, quote(key), quote(transactionLock), value;",
                   "SQL error: ");
    std::string text;
    while (rows.next())
        for (int c = 0; c < 5; ++c) text += rows.columnText(c) + (c == 4 ? "\n" : "|");
    return text;
}

TEST(EntryWritesTest, WritesWhatSetValueWritesKeyByKey) {
    // Every existing kind of key, a new key written twice, the blob key's text.
    const std::vector<std::pair<std::string, std::string>> writes = {
        {"committed", "1"}, {"pending", "2"}, {"replaced", "3"}, {"both", "4"},
        {"noState", "5"},   {"blob", "6"},    {"fresh", "7"},    {"fresh", "8"},
    };
    for (const char* state : {kStatePending, kStateCommitted}) {
        TempDirectory dir;
        const std::string byKey = dir.file("by_key.db"), byEntry = dir.file("by_entry.db");
        createTestDatabase(byKey, std::string(kNodesSql) + kEntrySql);
        createTestDatabase(byEntry, std::string(kNodesSql) + kEntrySql);
        ConfigDatabase expected(kIngestraProfile), actual(kIngestraProfile);
        expected.openDatabase(byKey);
        actual.openDatabase(byEntry);
        const std::string before = rowsOf(expected);

        for (const auto& [key, value] : writes) expected.setValue("102", "0", key, value, state);
        actual.beginTransaction();
        EntryWrites entry(actual, "102", "0", state);
        for (const auto& [key, value] : writes) entry.set(key, value);
        entry.finish();
        actual.endTransaction();

        EXPECT_NE(rowsOf(expected), before) << state;
        EXPECT_EQ(rowsOf(actual), rowsOf(expected)) << state;
    }
}

TEST(EntryWritesTest, FailsAsSetValueFails) {
    TempDirectory dir;
    const std::string path = dir.file("ZelConfig.db");
    createTestDatabase(path, kNodesSql);
    ConfigDatabase db(kIngestraProfile);
    EXPECT_EQ(failureOf([&] { EntryWrites(db, "102", "0", kStatePending); }),
              failureOf([&] { db.setValue("102", "0", "k", "v", kStatePending); }));
    db.openDatabase(path);
    EXPECT_THROW(EntryWrites(db, "102", "zero", kStatePending), std::invalid_argument);
}

}  // namespace
