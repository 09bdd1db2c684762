// Node lookup, committed reads and the life of a value through its row states.
#include <gtest/gtest.h>

#include "common/text_error.h"
#include "configdb/tests/fixture.h"

namespace {

class ValueLifeTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("ZelConfig.db");
        createTestDatabase(path, std::string(kNodesSql) + R"(
INSERT INTO dataItems VALUES (102, 0, 'timeZone', 'old', NULL, 0);
INSERT INTO dataItems VALUES (102, 0, 'timeSource', 'ntp', NULL, 0);
INSERT INTO dataItems VALUES (101, 0, 'formula', 'a', NULL, 0);
INSERT INTO dataItems VALUES (101, 3, 'formula', 'b', NULL, 0);
INSERT INTO dataItems VALUES (101, 5, 'formula', 'pending', NULL, 1);
)");
        db.openDatabase(path);
    }

    // How many rows of the value are in state 0, 1 and 7, read on a
    // connection of its own.
    RowStates states(const std::string& nodeId, const std::string& index, const std::string& key) {
        ConfigDatabase reader(kIngestraProfile);
        reader.openDatabase(path);
        auto count = [&](const char* lock) {
            return std::stoi(reader.readOneValue(
                "select count(*) from dataItems where nodeId = ? and listIndex = ? and key = ? "
                "and transactionLock = ?;",
                "iisi", {nodeId, index, key, lock}, ""));
        };
        return {count("0"), count("1"), count("7")};
    }
    std::string pendingValue(const std::string& nodeId, const std::string& index, const std::string& key) {
        return db.readOneValue(
            "select value from dataItems where nodeId = ? and listIndex = ? and key = ? and transactionLock = 1;",
            "iis", {nodeId, index, key}, "-none-");
    }

    TempDirectory dir;
    std::string path;
    ConfigDatabase db{kIngestraProfile};
};

TEST_F(ValueLifeTest, NodeLookupAndCommittedReads) {
    EXPECT_EQ(db.getNodeId("/system/time"), "102");
    EXPECT_EQ(db.getNodeIdByName("buttons"), "2");
    EXPECT_EQ(failureOf([&] { db.getNodeId("/no/such"); }), "unknown path");
    EXPECT_EQ(failureOf([&] { db.getNodeIdByName("nosuch"); }), "data not found");
    EXPECT_EQ(db.nodeIdCache().count("/no/such"), 0u);
    // A node added later is found by the next lookup: failures are not cached.
    runSqlOnFile(path, "INSERT INTO nodes (nodeId, nodePath) VALUES (300, '/no/such');");
    EXPECT_EQ(db.getNodeId("/no/such"), "300");
    // Cached lookups do not touch the database any more.
    db.closeDatabase();
    EXPECT_EQ(db.getNodeId("/no/such"), "300");
    db.openDatabase(path);

    EXPECT_EQ(db.getValueByPath("/system/time[0].timeZone", ""), "old");
    EXPECT_EQ(db.getValueByPath("/devices/deviceConfigurations[0].deviceType", "-not present-"),
              "-not present-");
    EXPECT_EQ(failureOf([&] { db.getValueByPath("/devices/deviceConfigurations[0].deviceType", ""); }),
              "data not found");
    EXPECT_EQ(failureOf([&] { db.getValueByPath("/system/none[0].x", "d"); }), "unknown path");
    EXPECT_EQ(db.getValueByPath("", "d"), "");

    KeyValueMap map{{"kept", "1"}};
    db.getKeyValuesByPath("", map);
    EXPECT_EQ(map.size(), 1u);
    db.getKeyValuesByPath("/system/time[0]", map);
    EXPECT_EQ(map, (KeyValueMap{{"timeSource", "ntp"}, {"timeZone", "old"}}));

    std::vector<int32_t> list{42};
    db.getListIndexesByPath("", list);
    EXPECT_EQ(list, std::vector<int32_t>{42});
    db.getListIndexesByPath("/system/logicFormulas", list);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<int32_t>{0, 3}));  // the pending row is not seen
    EXPECT_EQ(db.countListIndexes("/system/logicFormulas"), 2u);

    // An index that is not a number fails when it is bound, after the node
    // was looked up.
    EXPECT_THROW(db.getValueByPath("/system/time[x].timeZone", "d"), std::invalid_argument);
}

TEST_F(ValueLifeTest, PendingWriteCommitAndRevert) {
    const std::string path102 = "/system/time[0].timeZone";
    db.setValueByPath(path102, "new", "1");
    db.setValueByPath(path102, "newer", "1");  // updated in place
    EXPECT_EQ(states("102", "0", "timeZone"), (RowStates{0, 1, 1}));
    EXPECT_EQ(db.getValueByPath(path102, ""), "old");
    EXPECT_EQ(pendingValue("102", "0", "timeZone"), "newer");

    // A second connection on the same file commits everyone's pending rows.
    ConfigDatabase other(kDatagateProfile);
    other.openDatabase(path);
    EXPECT_EQ(other.getValueByPath(path102, ""), "old");
    other.commitChanges();
    EXPECT_EQ(db.getValueByPath(path102, ""), "newer");
    EXPECT_EQ(states("102", "0", "timeZone"), (RowStates{1, 0, 0}));
    EXPECT_EQ(db.getValueByPath("/system/logicFormulas[5].formula", ""), "pending");

    db.setPendingValue("102", "0", "timeZone", "discarded");
    other.revertChanges();
    EXPECT_EQ(db.getValueByPath(path102, ""), "newer");
    EXPECT_EQ(states("102", "0", "timeZone"), (RowStates{1, 0, 0}));

    // A committed write of a key without a committed row inserts and marks nothing.
    db.setValue("102", "1", "timeZone", "fresh", "0");
    EXPECT_EQ(states("102", "1", "timeZone"), (RowStates{1, 0, 0}));
    db.setValue("102", "1", "timeZone", "again", "0");
    EXPECT_EQ(states("102", "1", "timeZone"), (RowStates{1, 0, 0}));
    EXPECT_EQ(db.getValue("102", "1", "timeZone", ""), "again");

    // Writes to an empty path change nothing.
    db.setValueByPath("", "x", "1");
    ResultTable table;
    table.setCell(0, "k", "v");
    db.replaceNodeDataByPath("", table, "1");
    EXPECT_EQ(db.readOneValue("select count(*) from dataItems where transactionLock = 1;", "", {}, ""), "0");
}

TEST_F(ValueLifeTest, CommittedWriteOverAPendingChangeKeepsOneCommittedRow) {
    db.setValue("102", "0", "timeZone", "pending", "1");
    db.setValue("102", "0", "timeZone", "filled", "0");  // the row in 7, in place
    EXPECT_EQ(states("102", "0", "timeZone"), (RowStates{0, 1, 1}));
    EXPECT_EQ(db.getValue("102", "0", "timeZone", ""), "filled");
    db.revertChanges();
    EXPECT_EQ(states("102", "0", "timeZone"), (RowStates{1, 0, 0}));
    EXPECT_EQ(db.getValue("102", "0", "timeZone", ""), "filled");
}

TEST_F(ValueLifeTest, DeletionMarkUntilCommitOrRevert) {
    db.setValue("101", "0", "formula", "pending", "1");
    db.markNodeForDeletion("101");
    // The committed rows are still read until the commit; the pending ones are gone.
    std::vector<int32_t> list;
    db.getListIndexes("101", list);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(db.getValueByPath("/system/logicFormulas[0].formula", ""), "a");
    EXPECT_EQ(states("101", "0", "formula"), (RowStates{0, 0, 1}));
    EXPECT_EQ(states("101", "5", "formula"), (RowStates{0, 0, 0}));

    db.revertChanges();  // exactly the committed rows come back
    EXPECT_EQ(states("101", "0", "formula"), (RowStates{1, 0, 0}));
    EXPECT_EQ(states("101", "3", "formula"), (RowStates{1, 0, 0}));
    EXPECT_EQ(db.countListIndexes("/system/logicFormulas"), 2u);

    db.markNodeForDeletion("101");
    db.setValue("101", "9", "formula", "after", "1");
    db.commitChanges();  // only the rows written after the deletion stay
    db.getListIndexes("101", list);
    EXPECT_EQ(list, std::vector<int32_t>{9});
}

// From entry 1 on, entry 3 (committed formula "b") is kept as committed, as
// if its pending write had not been; the other entries go at the commit.
TEST_F(ValueLifeTest, EntryDeletionMarkKeepsTheCommittedRowsOfKeptEntries) {
    db.setValue("101", "4", "formula", "c", "0");
    for (const char* index : {"0", "3", "4"}) db.setValue("101", index, "formula", "new", "1");
    db.markEntriesForDeletion("101", "1", "formula", "b");
    EXPECT_EQ(states("101", "0", "formula"), (RowStates{0, 1, 1}));
    EXPECT_EQ(states("101", "3", "formula"), (RowStates{1, 0, 0}));
    EXPECT_EQ(states("101", "4", "formula"), (RowStates{0, 0, 1}));
    EXPECT_EQ(states("101", "5", "formula"), (RowStates{0, 0, 0}));
    EXPECT_EQ(db.getValue("101", "3", "formula", ""), "b");
}

TEST_F(ValueLifeTest, ReplaceNodeDataWritesEveryHeaderOfEveryRowWithCells) {
    ResultTable table;
    table.setCell(0, "code", "10");
    table.setCell(0, "text", "ten");
    table.setCell(1, "code", "11");
    table.setCell(3, "code", "13");  // row 2 has no cells: no list index 2
    db.setValue("101", "0", "code", "stale pending", "1");
    db.replaceNodeDataByPath("/system/logicFormulas", table, "1");

    ConfigDatabase reader(kIngestraProfile);
    reader.openDatabase(path);
    KeyValueMap rows;
    reader.queryKeyValueMap(
        "select listIndex || '.' || key, value from dataItems where nodeId = 101 and transactionLock = 1;",
        "", {}, rows);
    EXPECT_EQ(rows, (KeyValueMap{{"0.code", "10"}, {"0.text", "ten"}, {"1.code", "11"},
                                 {"1.text", ""}, {"3.code", "13"}, {"3.text", ""}}));
    EXPECT_EQ(reader.readOneValue("select count(*) from dataItems where nodeId = 101 and transactionLock = 0;",
                                  "", {}, ""), "0");
    db.commitChanges();
    EXPECT_EQ(db.countListIndexes("/system/logicFormulas"), 3u);
}

TEST_F(ValueLifeTest, NodeTables) {
    db.loadArraySizes();
    EXPECT_EQ(db.arraySizeByName(), (std::map<std::string, int32_t>{{"hash", 1}, {"logicFormulas", 4}}));
    db.loadStructsPerDevice();
    EXPECT_EQ(db.structsPerDeviceByName(),
              (std::map<std::string, int32_t>{{"buttons", 8}, {"deviceConfigurations", 1},
                                              {"reportingChannels", 8}}));
    std::vector<StructNodeInfo> nodes;
    db.getStructNodes(1, nodes);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].nodeId, 101);
    EXPECT_EQ(nodes[0].systemParameters, 1);
    EXPECT_EQ(nodes[0].arraySize, 4);
    EXPECT_EQ(nodes[0].nodeName, "logicFormulas");
    EXPECT_EQ(nodes[0].nodePath, "/system/logicFormulas");
    db.getStructNodes(0, nodes);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].nodeId, 2);
    EXPECT_EQ(nodes[1].structsPerDevice, 8);
    EXPECT_EQ(nodes[1].defaultsAllFromZero, 1);
    EXPECT_EQ(nodes[1].systemParameters, 0);

    // A failed prepare closes the object; Emittra words it its own way.
    runSqlOnFile(path, "ALTER TABLE nodes RENAME TO oldNodes;");
    ConfigDatabase emittra(kEmittraProfile);
    emittra.openDatabase(path);
    EXPECT_EQ(failureOf([&] { emittra.getStructNodes(1, nodes); }), "Failed to prepare: no such table: nodes");
    EXPECT_FALSE(emittra.isOpen());
    db.openDatabase(path);
    EXPECT_EQ(failureOf([&] { db.getStructNodes(1, nodes); }),
              "Failed to prepare command: no such table: nodes");
    db.openDatabase(path);
    EXPECT_EQ(failureOf([&] { db.loadArraySizes(); }), "Failed to prepare command: no such table: nodes");
    EXPECT_FALSE(db.isOpen());
}

}  // namespace
