// Filling the configuration database from the default-value database.
#include <gtest/gtest.h>

#include "common/text_error.h"
#include "configdb/tests/fixture.h"

namespace {

// The last column is transactionLock, 0 for committed. Node 2 stores only entry 0, which a device
// fill repeats; node 12 stores entries 0, 1 and 7, and node 101 stores 0 and 3, so a fill that
// closed gaps in the indexes would show.
const char* const kDefaultRowsSql = R"(
INSERT INTO dataItems VALUES (2, 0, 'mode', 'toggle', 'text', 0);
INSERT INTO dataItems VALUES (2, 0, 'color', 'red', 'text', 0);
INSERT INTO dataItems VALUES (12, 0, 'text', 'ch0', 'text', 0);
INSERT INTO dataItems VALUES (12, 1, 'text', 'ch1', 'text', 0);
INSERT INTO dataItems VALUES (12, 7, 'text', 'ch7', 'text', 0);
INSERT INTO dataItems VALUES (1, 0, 'deviceType', '0', 'int', 0);
INSERT INTO dataItems VALUES (101, 0, 'formula', '', 'text', 0);
INSERT INTO dataItems VALUES (101, 3, 'formula', 'x', 'text', 0);
INSERT INTO dataItems VALUES (102, 0, 'timeZone', 'UTC', 'text', 0);
)";

class DefaultsTest : public ::testing::Test {
protected:
    // Both files get the same nodes, but only the default-value database gets data items, so
    // whatever appears in `config` was put there by the test.
    void SetUp() override {
        defaultsPath = dir.file("ZelConfigDefaultValues.db");
        configPath = dir.file("ZelConfig.db");
        createTestDatabase(defaultsPath, std::string(kNodesSql) + kDefaultRowsSql);
        createTestDatabase(configPath, kNodesSql);
        defaults.openDatabase(defaultsPath);
        config.openDatabase(configPath);
    }

    // Every data item of the configuration database, ordered; or what the
    // committed reads see, without the states.
    std::string dump(bool committedView = false) {
        // A second connection sees what has reached the file, not what `config` may still hold in
        // an open transaction. It is declared before the statement, so the statement is finalized
        // before the connection closes.
        ConfigDatabase reader(kIngestraProfile);
        reader.openDatabase(configPath);
        Statement st(reader,
                     committedView ? "select nodeId, listIndex, key, value, '' from dataItems "
                                     "where transactionLock in (0, 7) order by nodeId, listIndex, key;"
                                   : "select nodeId, listIndex, key, value, transactionLock from dataItems "
                                     "order by nodeId, listIndex, key, transactionLock;",
                     "");
        std::string text;
        // One line per row, such as "102/0/timeZone=UTC@0", with the state after the @. The
        // committed view selects an empty text there, so that rows in state 0 and 7 compare alike.
        while (st.next())
            text += st.columnText(0) + "/" + st.columnText(1) + "/" + st.columnText(2) + "=" +
                    st.columnText(3) + "@" + st.columnText(4) + "\n";
        return text;
    }

    // The order matters: the node map read from the defaults decides which rows are collected, and
    // only the finished list goes to `config`. For device 1 the eight entries of node 2 land at
    // indexes 8 to 15.
    void fillDevice(int32_t device) {
        DefaultNodeMap nodes;
        std::vector<DefaultRow> rows;
        defaults.loadDeviceDefaultNodes(nodes);
        defaults.collectDefaultRows(nodes, rows, device);
        config.writeDefaultRows(rows);
    }
    void fillSystem(DefaultWrite how = DefaultWrite::Committed) {
        DefaultNodeMap nodes;
        std::vector<DefaultRow> rows;
        defaults.loadSystemDefaultNodes(nodes);
        // Device 0 adds no offset, so the stored indexes are kept.
        defaults.collectDefaultRows(nodes, rows, 0);
        config.writeDefaultRows(rows, how);
    }
    // A configuration database of its own with these rows.
    void startConfig(const std::string& name, const std::string& rowsSql) {
        config.closeDatabase();
        // dump() opens configPath, so it has to follow `config` to the new file.
        configPath = dir.file(name);
        createTestDatabase(configPath, std::string(kNodesSql) + rowsSql);
        config.openDatabase(configPath);
    }

    TempDirectory dir;
    std::string defaultsPath, configPath;
    ConfigDatabase defaults{kIngestraProfile};
    ConfigDatabase config{kIngestraProfile};
};

// Pending defaults leave the committed view as it was until the commit, and
// settle there to what committed ones give, whatever rows a key had before.
TEST_F(DefaultsTest, PendingDefaultsCommitToWhatCommittedOnesGive) {
    const struct {
        const char* name;
        const char* rows;  // of the key timeZone, whose default is UTC
    } cases[] = {
        {"no row", ""},
        {"committed", "INSERT INTO dataItems VALUES (102, 0, 'timeZone', 'user', NULL, 0);"},
        {"replaced by a pending row", "INSERT INTO dataItems VALUES (102, 0, 'timeZone', 'user', NULL, 7);"
                                      "INSERT INTO dataItems VALUES (102, 0, 'timeZone', 'edit', NULL, 1);"},
        {"pending only", "INSERT INTO dataItems VALUES (102, 0, 'timeZone', 'edit', NULL, 1);"},
        {"marked for deletion", "INSERT INTO dataItems VALUES (102, 0, 'timeZone', 'user', NULL, 7);"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call starts from a file of its own, numbered by n, so it does not matter which of
        // the two runs in the comparison goes first.
        auto committedAfter = [&](DefaultWrite how) {
            startConfig("case" + std::to_string(++n) + ".db", c.rows);
            const std::string before = dump(true);
            fillSystem(how);
            // Only the pending fill must leave the committed view alone; a committed one changes
            // it at once.
            if (how == DefaultWrite::Pending) {
                EXPECT_EQ(dump(true), before);
            }
            config.commitChanges();
            return dump();
        };
        EXPECT_EQ(committedAfter(DefaultWrite::Pending), committedAfter(DefaultWrite::Committed));
    }
}

TEST_F(DefaultsTest, NodeMapsAndRowOrder) {
    // The stale node 999 must be gone after the load. In each pair the first number is the entries
    // per device, and a second number of 1 means that entry 0 is repeated for all of them.
    DefaultNodeMap nodes{{999, {1, 1}}};
    defaults.loadDeviceDefaultNodes(nodes);
    EXPECT_EQ(nodes, (DefaultNodeMap{{1, {1, 0}}, {2, {8, 1}}, {12, {8, 0}}}));
    defaults.loadSystemDefaultNodes(nodes);
    EXPECT_EQ(nodes, (DefaultNodeMap{{101, {4, 0}}, {102, {0, 0}}, {103, {1, 0}}}));

    // Numbers compare as numbers; key and value take no part.
    const DefaultRow a{"12", "3", "z", ""}, b{"12", "10", "a", ""}, c{"101", "0", "a", ""};
    // Compared as text, "10" would come before "3" and "101" before "12", so these two checks
    // would fail.
    EXPECT_TRUE(defaultRowLess(a, b));
    EXPECT_TRUE(defaultRowLess(b, c));
    EXPECT_FALSE(defaultRowLess(b, a));
    EXPECT_FALSE(defaultRowLess(a, DefaultRow{"12", "3", "a", ""}));
    EXPECT_THROW(defaultRowLess(a, DefaultRow{"x", "3", "a", ""}), std::invalid_argument);
}

TEST_F(DefaultsTest, DeviceRowsForDevicesZeroAndTwo) {
    const DefaultNodeMap nodes{{2, {8, 1}}, {12, {8, 0}}};
    for (int32_t device : {0, 2}) {
        // A row already in the list takes part in the (stable) sort.
        std::vector<DefaultRow> rows{{"2", std::to_string(device * 8), "first", "already there"}};
        defaults.collectDefaultRows(nodes, rows, device);
        // buttons: both keys of entry 0 in each of the device's 8 entries;
        // channels: the stored entries moved into the device's range.
        ASSERT_EQ(rows.size(), 1u + 16u + 3u) << device;
        // For device 2 the base is 16: the stored entries 0, 1 and 7 of node 12 move to 16, 17 and
        // 23.
        const int base = device * 8;
        // This row has the same node and index as two collected ones and stays ahead of them
        // because the sort keeps the order of equals.
        EXPECT_EQ(rows[0], (DefaultRow{"2", std::to_string(base), "first", "already there"}));
        for (int i = 0; i < 8; ++i) {
            const std::string index = std::to_string(base + i);
            // Position 0 is the earlier row and each entry takes two positions, so entry 3 is at 7
            // and 8.
            const std::size_t at = 1 + 2 * i;
            EXPECT_EQ(rows[at][0], "2");
            EXPECT_EQ(rows[at][1], index);
            EXPECT_EQ(rows[at + 1][1], index);
            // The sort ignores keys, so the test asks only that the two differ, not which comes
            // first.
            EXPECT_NE(rows[at][2], rows[at + 1][2]);
        }
        EXPECT_EQ(rows[17], (DefaultRow{"12", std::to_string(base), "text", "ch0"}));
        EXPECT_EQ(rows[18], (DefaultRow{"12", std::to_string(base + 1), "text", "ch1"}));
        EXPECT_EQ(rows[19], (DefaultRow{"12", std::to_string(base + 7), "text", "ch7"}));
    }
}

TEST_F(DefaultsTest, SystemFillKeepsStoredIndexesAndTwiceEqualsOnce) {
    fillSystem();
    EXPECT_EQ(config.getValueByPath("/system/logicFormulas[3].formula", ""), "x");
    EXPECT_EQ(config.getValueByPath("/system/time[0].timeZone", ""), "UTC");
    // For device 1, entry 7 lands at 8 + 7 = 15. Node 2 has "toggle" there too, copied from its
    // only stored entry 0.
    fillDevice(1);
    const std::string once = dump();
    EXPECT_NE(once.find("2/15/mode=toggle@0"), std::string::npos);
    EXPECT_NE(once.find("12/15/text=ch7@0"), std::string::npos);
    fillSystem();
    fillDevice(1);
    EXPECT_EQ(dump(), once);
}

TEST_F(DefaultsTest, FillOverPendingChanges) {
    config.setValue("102", "0", "timeZone", "old", "0");
    // A pending write over a committed row keeps both: the old value goes to state 7, which
    // committed reads still see, and the new one is stored with state 1.
    config.setValue("102", "0", "timeZone", "mine", "1");
    config.setValue("101", "3", "formula", "mine", "1");  // no committed row yet
    // The defaults take the committed place and leave the pending edits as they are. Where an edit
    // is waiting the default gets state 7, even for the formula at index 3, which had no committed
    // row; elsewhere it gets 0.
    fillSystem();
    EXPECT_EQ(dump(),
              "101/0/formula=@0\n"
              "101/3/formula=mine@1\n"
              "101/3/formula=x@7\n"
              "102/0/timeZone=mine@1\n"
              "102/0/timeZone=UTC@7\n");
    EXPECT_EQ(config.getValueByPath("/system/time[0].timeZone", ""), "UTC");

    const std::string before = dump();
    // A commit drops the rows in state 7 and turns those in state 1 into 0, so the user's edits
    // win over the defaults.
    config.commitChanges();
    EXPECT_EQ(dump(), "101/0/formula=@0\n101/3/formula=mine@0\n102/0/timeZone=mine@0\n");

    // The same fill, then a revert, gives the filled defaults.
    createTestDatabase(configPath, kNodesSql);
    // The file at this path was removed and made again, so `config` has to be opened anew to reach
    // the new one.
    config.openDatabase(configPath);
    config.setValue("102", "0", "timeZone", "old", "0");
    config.setValue("102", "0", "timeZone", "mine", "1");
    config.setValue("101", "3", "formula", "mine", "1");
    fillSystem();
    EXPECT_EQ(dump(), before);
    // A revert does the opposite: pending rows go and state 7 returns to 0. The time zone becomes
    // UTC, not "old", because the fill had already replaced that value.
    config.revertChanges();
    EXPECT_EQ(dump(), "101/0/formula=@0\n101/3/formula=x@0\n102/0/timeZone=UTC@0\n");
}

// Only paths are set here. Each step opens the file itself and closes it afterwards, which the
// isOpen checks follow one by one.
TEST_F(DefaultsTest, DatagateOpensAndClosesAroundEachStep) {
    ConfigDatabase dgDefaults(kDatagateProfile), dgConfig(kDatagateProfile);
    dgDefaults.setDatabasePath(defaultsPath);
    dgConfig.setDatabasePath(configPath);
    DefaultNodeMap nodes;
    std::vector<DefaultRow> rows;
    dgDefaults.loadSystemDefaultNodes(nodes);
    EXPECT_FALSE(dgDefaults.isOpen());
    dgDefaults.collectDefaultRows(nodes, rows, 0);
    EXPECT_FALSE(dgDefaults.isOpen());
    dgConfig.writeDefaultRows(rows);
    EXPECT_FALSE(dgConfig.isOpen());
    dgConfig.setValueByPathInTransaction("/system/time[0].timeZone", "CET", "0");
    EXPECT_FALSE(dgConfig.isOpen());
    // Read through another connection, which shows that the write was committed before the object
    // closed.
    EXPECT_EQ(config.getValueByPath("/system/time[0].timeZone", ""), "CET");

    // The nodes table stays intact and only the read of data items fails, to show that a step
    // closes its connection after a failure too.
    runSqlOnFile(defaultsPath, "ALTER TABLE dataItems RENAME TO oldItems;");
    try {
        dgDefaults.collectDefaultRows(nodes, rows, 0);
        FAIL() << "no failure";
    } catch (const TextError& error) {
        EXPECT_EQ(error.message(), "Failed to fetch data: no such table: dataItems");
    }
    EXPECT_FALSE(dgDefaults.isOpen());
}

}  // namespace
