// A write lock held by another process: reads and writes fail, they never
// read as a missing value or a short list.
#include <gtest/gtest.h>

#include "common/text_error.h"
#include "configdb/testing/lock_holder.h"
#include "configdb/tests/fixture.h"

namespace {

const std::string kLocked = "SQL error: database is locked";

TEST(LockTest, ReadsAndWritesFailWhileAnotherProcessHoldsTheLock) {
    TempDirectory dir;
    const std::string path = dir.file("ZelConfig.db");
    createTestDatabase(path, std::string(kNodesSql) +
                                 "INSERT INTO dataItems VALUES (102, 0, 'timeZone', '1', NULL, 0);");
    ConfigDatabase db(kIngestraProfile);
    db.openDatabase(path);
    db.getValue("102", "0", "timeZone", "");  // the schema is read: statements prepare
    ConfigDatabase fresh(kIngestraProfile);
    fresh.openDatabase(path);
    ConfigDatabase second(kDatagateProfile);
    second.setDatabasePath(path);

    LockHolder holder(path, dir.file("locked"));
    ASSERT_TRUE(holder.held());

    // A connection that has not read the schema yet fails to prepare.
    EXPECT_EQ(failureOf([&] { fresh.readOneValue("select value from dataItems;", "", {}, "default"); }),
              "Failed to prepare command: database is locked");

    KeyValueMap map;
    std::vector<int32_t> list;
    DefaultNodeMap nodes;
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"readOneValue with a default", [&] { db.readOneValue("select value from dataItems;", "", {}, "default"); }},
        {"getValue with a default", [&] { db.getValue("102", "0", "timeZone", "-not present-"); }},
        {"getNodeId", [&] { db.getNodeId("/system/time"); }},
        {"getKeyValues", [&] { db.getKeyValues("102", "0", map); }},
        {"getListIndexes", [&] { db.getListIndexes("102", list); }},
        {"loadStructsPerDevice", [&] { db.loadStructsPerDevice(); }},
        {"executeBoundSql", [&] { db.executeBoundSql("update dataItems set value = ?;", "s", {"2"}); }},
        {"executeSql", [&] { db.executeSql("delete from dataItems;"); }},
        {"loadDeviceDefaultNodes", [&] { second.loadDeviceDefaultNodes(nodes); }},
        {"openDatabase", [&] { second.openDatabase(path); }},
    };
    for (const auto& [name, action] : actions) {
        const std::string message = failureOf(action);
        EXPECT_EQ(message.substr(0, kLocked.size()), kLocked) << name << ": " << message;
    }
    EXPECT_EQ(failureOf([&] { db.checkExistence("select 1 from dataItems;", "", {}); }),
              "checkExistence exception: select 1 from dataItems;");
    EXPECT_TRUE(db.nodeIdCache().empty());  // nothing cached from a failed lookup
    EXPECT_FALSE(second.isOpen());
    EXPECT_FALSE(second.openFoundNoDatabase());  // locked is not "no database"

    holder.release();
    EXPECT_EQ(db.getValue("102", "0", "timeZone", "-not present-"), "1");
    EXPECT_EQ(db.getNodeId("/system/time"), "102");
}

}  // namespace
