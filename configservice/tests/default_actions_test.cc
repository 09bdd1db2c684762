/*
 * Checks the actions that fill, reset or empty the configuration database, and its creation at
 * startup, on real SQLite files. Requests go through DatagateFixture, so the session check and the
 * reply format take part; emptyDBComplete and ensureConfigDatabase are called directly. The usual
 * measure is a sorted dump of the item table: a success must give exactly the expected rows, and a
 * refusal or failure must leave the dump as it was before.
 */
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "configdb/testing/lock_holder.h"
#include "configservice/default_actions.h"
#include "configservice/tests/datagate_fixture.h"

using nlohmann::json;
using Rows = std::vector<std::string>;

namespace {

// The fixed order lets whole dumps be compared as lists. The lock column sorts last, so a pending
// row (1) follows the committed row (0) of the same key.
const char* const kAllRows = "SELECT nodeId, listIndex, key, value, transactionLock FROM dataItems "
                             "ORDER BY nodeId, listIndex, key, transactionLock";
// Written in the order of kAllRows, as node, list index, key, value and lock. Only the system
// nodes 3 and 4 appear; the device nodes 1 and 2 are filled per device.
const Rows kSystemDefaults = {"3|0|ip|192.168.0.10|0", "3|0|port|502|0", "4|0|serial|A1|0"};

json okReply(const char* action) {
    return {{"action", action}, {"status", "ok"}};
}

// The types of a device sit at the list index equal to its number, and their value 0 is the
// default from kFixtureDefaults.
Rows deviceRows(int device) {
    Rows rows = {"1|" + std::to_string(device) + "|deviceType|0|0",
                 "1|" + std::to_string(device) + "|extendedDeviceType|0|0"};
    return rows;
}

TEST(DefaultActions, SystemDefaultsAreIdempotent) {
    // One row clashes with a default and one has no default: the first must be overwritten, the
    // second must survive.
    DatagateFixture f("INSERT INTO dataItems VALUES (3, 0, 'ip', 'mine', NULL, 0);"
                      "INSERT INTO dataItems VALUES (3, 0, 'extra', 'kept', NULL, 0);");
    EXPECT_EQ(f.run("fillDBWithSystemDefaults").json(), okReply("fillDBWithSystemDefaults"));
    const Rows once = f.configRows(kAllRows);
    EXPECT_EQ(once, (Rows{"3|0|extra|kept|0", "3|0|ip|192.168.0.10|0", "3|0|port|502|0", "4|0|serial|A1|0"}));
    f.run("fillDBWithSystemDefaults");
    EXPECT_EQ(f.configRows(kAllRows), once);
}

TEST(DefaultActions, DeviceDefaults) {
    DatagateFixture f;
    EXPECT_EQ(f.run("fillDBWithDeviceDefaults", {{"device", 2}, {"count", 2}}).json(), okReply("fillDBWithDeviceDefaults"));
    Rows expected = deviceRows(2);
    Rows three = deviceRows(3);
    expected.insert(expected.end(), three.begin(), three.end());
    // Each device owns four buttons, from 4 * device on: device 2 has 8 to 11 and device 3 has 12
    // to 15. The single default row of index 0 is copied to each.
    for (int i = 8; i < 16; ++i) expected.push_back("2|" + std::to_string(i) + "|colour|red|0");
    EXPECT_EQ(f.configRows(kAllRows), expected);

    // A count of zero or less succeeds without adding a row, while a missing or null count means
    // one device.
    const struct {
        json request;
        std::size_t addedRows;
    } counts[] = {
        {{{"device", 0}, {"count", 0}}, 0},
        {{{"device", 0}, {"count", -3}}, 0},
        {{{"device", 0}}, 6},                          // one device: 2 types + 4 buttons
        {{{"device", 1}, {"count", nullptr}}, 6},
    };
    for (const auto& c : counts) {
        // Taken anew for each case, because the cases share one database and the rows of earlier
        // ones remain.
        const std::size_t before = f.configRows(kAllRows).size();
        EXPECT_EQ(f.run("fillDBWithDeviceDefaults", c.request).json(), okReply("fillDBWithDeviceDefaults"));
        EXPECT_EQ(f.configRows(kAllRows).size(), before + c.addedRows) << c.request.dump();
    }

    const Rows before = f.configRows(kAllRows);
    // A missing device and one of the wrong type get different codes. 536870911 is the last device
    // whose button indexes fit a signed 32-bit integer, as 4 * 536870911 + 3 = 2147483647; with a
    // count of 2 the range goes one device beyond it.
    const struct {
        json request;
        const char* code;
    } refusals[] = {
        {json::object(), "JSON_ERROR104"},
        {{{"device", "2"}}, "SYSTEM_ERROR001"},
        {{{"device", 0}, {"count", "2"}}, "SYSTEM_ERROR001"},
        {{{"device", 536870911}, {"count", 2}}, "JSON_ERROR108"},
        {{{"device", 2147483647}}, "JSON_ERROR108"},
    };
    for (const auto& r : refusals) {
        Answer a = f.run("fillDBWithDeviceDefaults", r.request);
        EXPECT_EQ(a.errorCode(), r.code) << r.request.dump();
        EXPECT_FALSE(a.endsProcess);
    }
    // Compared once after the loop: none of the refusals may have written anything.
    EXPECT_EQ(f.configRows(kAllRows), before);
}

TEST(DefaultActions, DeviceDefaultsOnlyForDevicesZeroToThree) {
    DatagateFixture f;
    // The first device and the end of the range are both checked: {2, 3} would reach device 4, and
    // {9, 0} is refused although it would fill nothing. A negative count from a valid device is
    // accepted as an empty range.
    const struct {
        int device;
        int count;
        bool refused;
    } cases[] = {
        {9, 1, true}, {-1, 1, true}, {4, 50, true}, {0, 50, true}, {2, 3, true}, {9, 0, true},
        {0, 0, false}, {0, -1, false}, {3, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.device) + " " + std::to_string(c.count));
        Answer a = f.run("fillDBWithDeviceDefaults", {{"device", c.device}, {"count", c.count}});
        if (c.refused)
            EXPECT_EQ(a.json(), json::parse(R"({"error":{"err_code":"JSON_ERROR108","err_msg":"invalid device number"}})"));
        else
            EXPECT_EQ(a.json(), okReply("fillDBWithDeviceDefaults"));
        EXPECT_FALSE(a.endsProcess);
        // Holds for the accepted cases too, since their counts are all zero or negative.
        EXPECT_EQ(f.configRows(kAllRows), Rows{});
    }
    // The whole range up to device 3 is filled.
    EXPECT_EQ(f.run("fillDBWithDeviceDefaults", {{"device", 0}, {"count", 4}}).json(), okReply("fillDBWithDeviceDefaults"));
    // Device 3 owns the last four buttons, so the highest index is 3 * 4 + 3 = 15.
    EXPECT_EQ(f.configRows("SELECT max(listIndex) FROM dataItems WHERE nodeId = 2"), Rows{"15"});
}

TEST(DefaultActions, FactoryResetRenumbersTheDevices) {
    // Devices 0 and 2 leave a gap, and device 2 has no extended type. The pending 999 and
    // 'pending' rows, the button at index 9 and the unknown key of node 4 must all disappear.
    DatagateFixture f(R"(
        INSERT INTO dataItems VALUES (1, 0, 'deviceType', '4660', NULL, 0);
        INSERT INTO dataItems VALUES (1, 0, 'extendedDeviceType', '3', NULL, 0);
        INSERT INTO dataItems VALUES (1, 2, 'deviceType', '291', NULL, 0);
        INSERT INTO dataItems VALUES (1, 2, 'deviceType', '999', NULL, 1);
        INSERT INTO dataItems VALUES (2, 9, 'colour', 'blue', NULL, 0);
        INSERT INTO dataItems VALUES (3, 0, 'ip', 'pending', NULL, 1);
        INSERT INTO dataItems VALUES (4, 0, 'other', 'gone', NULL, 0);
    )");
    // Compared byte for byte, header included. The reply names fillDBWithDeviceDefaults as its
    // action, not factoryReset, and clients see that text.
    EXPECT_EQ(f.run("factoryReset").text, "Content-Type: application/json; charset=UTF-8\n\n"
                                          "{\"action\":\"fillDBWithDeviceDefaults\",\"status\":\"ok\"}\n");
    // Device 2 moves to index 1 and keeps its committed type 291; its absent extended type comes
    // from the defaults as 0. Two devices give buttons 0 to 7, all back to the default colour.
    Rows expected = {"1|0|deviceType|4660|0", "1|0|extendedDeviceType|3|0",
                     "1|1|deviceType|291|0", "1|1|extendedDeviceType|0|0"};
    for (int i = 0; i < 8; ++i) expected.push_back("2|" + std::to_string(i) + "|colour|red|0");
    expected.insert(expected.end(), kSystemDefaults.begin(), kSystemDefaults.end());
    EXPECT_EQ(f.configRows(kAllRows), expected);
    EXPECT_FALSE(f.configDb.isOpen());
    EXPECT_FALSE(f.defaultValueDb.isOpen());
}

// More device types than devices 0 to 3: a reset would fill list indexes
// that no device owns.
TEST(DefaultActions, FactoryResetOfMoreThanFourDevicesIsRefused) {
    // Index 9 holds only an extended type, yet it counts as a device, which makes five with 0, 2,
    // 5 and 7.
    DatagateFixture f(R"(
        INSERT INTO dataItems VALUES (1, 0, 'deviceType', '10', NULL, 0);
        INSERT INTO dataItems VALUES (1, 2, 'deviceType', '12', NULL, 0);
        INSERT INTO dataItems VALUES (1, 5, 'deviceType', '15', NULL, 0);
        INSERT INTO dataItems VALUES (1, 7, 'deviceType', '17', NULL, 0);
        INSERT INTO dataItems VALUES (1, 9, 'extendedDeviceType', '19', NULL, 0);
        INSERT INTO dataItems VALUES (3, 0, 'ip', 'kept', NULL, 0);
    )");
    const Rows before = f.configRows(kAllRows);
    Answer a = f.run("factoryReset");
    EXPECT_EQ(a.json(), json::parse(R"({"error":{"err_code":"JSON_ERROR108","err_msg":"invalid device number"}})"));
    EXPECT_FALSE(a.endsProcess);
    EXPECT_EQ(f.configRows(kAllRows), before);
    EXPECT_FALSE(f.configDb.isOpen());
    // With four it renumbers them as ever.
    runSqlOnFile(f.configPath, "DELETE FROM dataItems WHERE listIndex = 9;");
    EXPECT_FALSE(f.run("factoryReset").isError());
    // The gaps close in ascending order: 0, 2, 5 and 7 become 0, 1, 2 and 3, each with its own
    // type.
    EXPECT_EQ(f.configRows("SELECT listIndex, value FROM dataItems WHERE key = 'deviceType' ORDER BY listIndex"),
              (Rows{"0|10", "1|12", "2|15", "3|17"}));
}

TEST(DefaultActions, FactoryResetWithoutDevicesLeavesTheSystemDefaults) {
    // A button row alone does not make a device, so the reset drops it and fills no buttons.
    DatagateFixture f("INSERT INTO dataItems VALUES (2, 0, 'colour', 'blue', NULL, 0);");
    EXPECT_FALSE(f.run("factoryReset").isError());
    EXPECT_EQ(f.configRows(kAllRows), kSystemDefaults);
}

TEST(DefaultActions, FactoryResetThatFailsLeavesTheDatabaseWhole) {
    // Another program's lock stops the reset after the device types were
    // read: on the default-value database before the first default is
    // read, on the configuration database when the reset commits.
    const char* const rows = R"(
        INSERT INTO dataItems VALUES (1, 0, 'deviceType', '4660', NULL, 0);
        INSERT INTO dataItems VALUES (1, 2, 'deviceType', '291', NULL, 0);
        INSERT INTO dataItems VALUES (2, 9, 'colour', 'blue', NULL, 0);
        INSERT INTO dataItems VALUES (3, 0, 'ip', 'pending', NULL, 1);
    )";
    // An exclusive lock already stops reading. A shared one lets SQLite read and prepare changes
    // but not commit them, so that failure comes from END TRANSACTION. The message shows at which
    // of the two points the reset stopped.
    struct Case {
        const char* lock;
        bool onDefaults;
        LockHolder::Kind kind;
        std::string message;
    } cases[] = {
        {"default-value database, exclusive", true, LockHolder::Kind::Exclusive, "SQL error: database is locked"},
        {"configuration database, shared", false, LockHolder::Kind::Shared,
         "Error in END TRANSACTION: database is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        // A fresh fixture for each case, because the reset at the end of the loop body changes the
        // rows.
        DatagateFixture f(rows);
        const Rows before = f.configRows(kAllRows);
        {
            // Lives in its own block so that the lock is gone before the rows are compared and the
            // second reset runs.
            LockHolder holder(c.onDefaults ? f.defaultsPath : f.configPath, f.dir.file("locked"), c.kind);
            // Without the lock the reset would succeed, and the checks below would fail for a
            // misleading reason.
            ASSERT_TRUE(holder.held());
            Answer a = f.run("factoryReset");
            EXPECT_EQ(a.json(), json({{"error", {{"err_code", "SYSTEM_ERROR002"}, {"err_msg", c.message}}}}));
            // The failure was thrown as text, which the handler answers by ending the process. The
            // fixture only records that, so the same objects can serve the next request.
            EXPECT_TRUE(a.endsProcess);
        }
        EXPECT_EQ(f.configRows(kAllRows), before);
        // Nothing of it holds the file: the next reset runs.
        EXPECT_FALSE(f.run("factoryReset").isError());
        EXPECT_EQ(f.configRows("SELECT listIndex, value FROM dataItems WHERE key = 'deviceType' ORDER BY listIndex"),
                  (Rows{"0|4660", "1|291"}));
    }
}

// emptyDBComplete names the installed files relative to the working directory.
class WorkingDirectory {
public:
    // The old directory is stored before the change and restored by the destructor, so an early
    // exit from the block cannot leave later tests in the wrong place. The setting belongs to the
    // whole process.
    explicit WorkingDirectory(const std::string& path) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

TEST(DefaultActions, EmptyDBCompleteEmptiesTheOptionFile) {
    DatagateFixture f("INSERT INTO dataItems VALUES (3, 0, 'ip', 'x', NULL, 1);"
                      "INSERT INTO dataItems VALUES (2, 0, 'colour', 'y', NULL, 0);");
    std::filesystem::create_directories(f.dir.file("KVO/cfg"));
    createTestDatabase(f.dir.file("KVO/cfg/ZelConfigDefaultValues.db"), std::string(kFixtureNodes) + kFixtureDefaults);
    // The row of node 9 exists in no default, so it shows whether the old contents were replaced
    // or merely added to.
    createTestDatabase(f.dir.file("KVO/cfg/ZelConfig.db"), std::string(kFixtureNodes) + "INSERT INTO dataItems VALUES (9, 9, 'k', 'v', NULL, 0);");
    json reply;
    {
        WorkingDirectory cwd(f.dir.path());
        // Called directly, because no request can run it; the last check of this test shows that
        // even the administrator's is refused.
        emptyDBComplete(f.configDb, reply);
    }
    EXPECT_EQ(reply, okReply("empty"));
    EXPECT_EQ(f.configRows(kAllRows), Rows{});
    // Only the items go; the node tree stays.
    EXPECT_EQ(queryRows(f.configPath, "SELECT count(*) FROM nodes"), Rows{"5"});
    // The installed configuration database got the defaults' contents.
    EXPECT_EQ(queryRows(f.dir.file("KVO/cfg/ZelConfig.db"), "SELECT count(*) FROM dataItems"), Rows{"6"});

    // No session reaches it.
    EXPECT_EQ(f.run("emptyDBComplete").errorCode(), "SESSION_ERROR002");
}

TEST(DefaultActions, EnsureConfigDatabase) {
    TempDirectory dir;
    const std::string config = dir.file("ZelConfig.db");
    const std::string defaults = dir.file("ZelConfigDefaultValues.db");
    ConfigDatabase configDb(kDatagateProfile), defaultValueDb(kDatagateProfile);
    configDb.setDatabasePath(config);
    defaultValueDb.setDatabasePath(defaults);

    // The result is 1 on failure and 0 when a configuration file is there to use.
    EXPECT_EQ(ensureConfigDatabase(defaultValueDb, configDb, config, defaults), 1);  // neither file
    EXPECT_FALSE(std::filesystem::exists(config));

    // The additional pending row must not reach the new configuration.
    createTestDatabase(defaults, std::string(kFixtureNodes) + kFixtureDefaults +
                                     "INSERT INTO dataItems VALUES (2, 3, 'colour', 'pending', NULL, 1);");
    EXPECT_EQ(ensureConfigDatabase(defaultValueDb, configDb, config, defaults), 0);
    // A new file holds the system defaults only: the default rows of the device nodes are left
    // out, since no device is configured yet.
    EXPECT_EQ(queryRows(config, kAllRows), kSystemDefaults);
    EXPECT_EQ(queryRows(config, "SELECT count(*) FROM nodes"), Rows{"5"});

    // An existing file is used as it is, even an empty one.
    std::filesystem::remove(config);
    std::ofstream(config).close();
    EXPECT_EQ(ensureConfigDatabase(defaultValueDb, configDb, config, defaults), 0);
    // The size shows that nothing was written, where a result of 0 alone could also mean that the
    // file had been filled.
    EXPECT_EQ(std::filesystem::file_size(config), 0u);

    // A creation that fails half-way leaves no file to be taken for the configuration.
    std::filesystem::remove(config);
    // The defaults file exists but is no SQLite database, so the failure comes later than in the
    // first case, where it was absent.
    std::ofstream(defaults, std::ios::trunc) << "not a database";
    EXPECT_EQ(ensureConfigDatabase(defaultValueDb, configDb, config, defaults), 1);
    EXPECT_FALSE(std::filesystem::exists(config));
}

}  // namespace
