/*
 * Runs the changing actions and then checks the reply as well as the rows left in the
 * configuration database. The transactionLock column carries the state: 0 is a committed row, 1 a
 * pending one, and 7 a committed row that the next commit removes. A set adds rows with 1 and
 * turns the rows they replace into 7; commit drops the 7s and makes the 1s 0, while revert does
 * the opposite. Refused requests must leave the rows as they were, and failures must leave no lock
 * on the file.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "configservice/tests/datagate_fixture.h"

using nlohmann::json;
using Rows = std::vector<std::string>;

namespace {

// Both rows start as committed values of node 3 at list index 0, so a test can change one key and
// see that the other stays untouched.
const char* const kNetworkRows = R"(
    INSERT INTO dataItems VALUES (3, 0, 'ip', '10.1.1.1', NULL, 0);
    INSERT INTO dataItems VALUES (3, 0, 'port', '502', NULL, 0);
)";

// The data text is parsed here, so it has to be valid JSON; shapes the service should refuse are
// still valid JSON.
json setRequest(const char* data) {
    return {{"nodePath", "/system/network"}, {"data", json::parse(data)}};
}

// The action name in the reply is not always the requested one: revert and startTransaction both
// answer "startTransaction/revert".
json okReply(const char* action) {
    return {{"action", action}, {"status", "ok"}};
}

// The lock is the last sort key, so for one node, index and key the pending row (1) comes before
// the row it replaces (7).
const char* const kAllRows = "SELECT nodeId, listIndex, key, value, transactionLock FROM dataItems "
                             "ORDER BY nodeId, listIndex, key, transactionLock";

TEST(WriteActions, PendingValueRoundTrip) {
    DatagateFixture f(kNetworkRows);
    const json network = {{"nodePath", "/system/network"}};
    Answer set = f.run("setDataByNodePath", setRequest(R"([{"listIndex":0,"data":{"ip":"10.2.2.2"}}])"));
    EXPECT_EQ(set.text, "Content-Type: application/json; charset=UTF-8\n\n"
                        "{\"action\":\"setDataByNodePath\",\"status\":\"ok\"}\n");

    auto committed = [&] { return f.run("getDataByNodePath", network).json()[0]["data"]["ip"]; };
    auto pending = [&] { return f.run("getUncommittedDataByNodePath", network).json(); };
    EXPECT_EQ(committed(), "10.1.1.1");
    EXPECT_EQ(pending(), json::parse(R"([{"data":{"ip":"10.2.2.2"},"listIndex":0,"writable":true}])"));

    EXPECT_EQ(f.run("commit").json(), okReply("commit"));
    EXPECT_EQ(committed(), "10.2.2.2");
    EXPECT_EQ(pending(), json::array());

    f.run("setDataByNodePath", setRequest(R"([{"listIndex":0,"data":{"ip":"10.3.3.3"}}])"));
    EXPECT_EQ(f.run("revert").json(), okReply("startTransaction/revert"));
    EXPECT_EQ(committed(), "10.2.2.2");
    EXPECT_EQ(pending(), json::array());
    // The rows are checked in the file as well, since a lock left at 7 would look the same to the
    // committed read. The port row, never set here, must still have lock 0.
    EXPECT_EQ(f.configRows(kAllRows), (Rows{"3|0|ip|10.2.2.2|0", "3|0|port|502|0"}));

    // startTransaction drops whatever is pending, also rows of other programs.
    runSqlOnFile(f.configPath, "INSERT INTO dataItems VALUES (2, 0, 'colour', 'x', NULL, 1);");
    EXPECT_EQ(f.run("startTransaction").json(), okReply("startTransaction/revert"));
    EXPECT_EQ(f.configRows(kAllRows), (Rows{"3|0|ip|10.2.2.2|0", "3|0|port|502|0"}));
}

// The port is given twice in one request, as 5 and later as 2.9. The later value replaces the
// pending one, leaving a single pending row with "2", and the committed 502 is turned into 7 once.
// Array elements are stored under their positions, and true is stored as "1" under the empty key.
TEST(WriteActions, ValueShapesAreStoredAsText) {
    DatagateFixture f(kNetworkRows);
    EXPECT_FALSE(f.run("setDataByNodePath", setRequest(R"([
        {"listIndex":0,"data":{"port":5,"ip":"a"}},
        {"listIndex":1,"data":["x","y"]},
        {"listIndex":2,"data":true},
        {"listIndex":0,"data":{"port":2.9}}])")).isError());
    EXPECT_EQ(f.configRows(kAllRows), (Rows{"3|0|ip|a|1", "3|0|ip|10.1.1.1|7", "3|0|port|2|1", "3|0|port|502|7",
                                            "3|1|0|x|1", "3|1|1|y|1", "3|2||1|1"}));
    // An empty array and an empty object both count as a request without values and are accepted.
    EXPECT_FALSE(f.run("setDataByNodePath", setRequest("[]")).isError());
    EXPECT_FALSE(f.run("setDataByNodePath", setRequest("{}")).isError());
}

// Each refused request has to leave the table exactly as it was, even when its first element was
// good. The node's rights are checked before the data, so a read-only node without data gives 003
// and not the 105 for missing data. The index 4294967296 would turn into 0 in 32 bits and hit an
// existing row, so it must be refused.
TEST(WriteActions, RefusalsWriteNothing) {
    DatagateFixture f(kNetworkRows);
    const Rows before = f.configRows(kAllRows);
    const struct {
        const char* name;
        std::string action;
        json request;
        const char* sid;
        const char* code;
    } cases[] = {
        {"one element not wrapped", "setDataByNodePath", setRequest(R"({"listIndex":0,"data":{"ip":"x"}})"), kAdminSid, "SYSTEM_ERROR001"},
        {"bad second element", "setDataByNodePath", setRequest(R"([{"listIndex":0,"data":{"ip":"x"}},{"data":{}}])"), kAdminSid, "SYSTEM_ERROR001"},
        {"list index beyond 32 bits", "setDataByNodePath", setRequest(R"([{"listIndex":4294967296,"data":{"ip":"x"}}])"), kAdminSid, "SYSTEM_ERROR001"},
        {"no data", "setDataByNodePath", {{"nodePath", "/system/network"}}, kAdminSid, "JSON_ERROR105"},
        {"read-only node", "setDataByNodePath", {{"nodePath", "/system/readOnly"}, {"data", json::array()}}, kAdminSid, "SESSION_ERROR003"},
        {"read-only node without data", "setDataByNodePath", {{"nodePath", "/system/readOnly"}}, kAdminSid, "SESSION_ERROR003"},
        {"user may not write", "setDataByNodePath", setRequest("[]"), kUserSid, "SESSION_ERROR002"},
        {"user may not commit", "commit", json::object(), kUserSid, "SESSION_ERROR002"},
        {"no node path", "deleteDataByNodePath", json::object(), kAdminSid, "JSON_ERROR104"},
        {"read-only node deleted", "deleteDataByNodePath", {{"nodePath", "/system/readOnly"}}, kAdminSid, "SESSION_ERROR003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = f.run(c.action, c.request, c.sid);
        EXPECT_EQ(a.errorCode(), c.code);
        // These refusals concern the request alone, so the process stays ready for the next one.
        EXPECT_FALSE(a.endsProcess);
        EXPECT_EQ(f.configRows(kAllRows), before);
    }
}

// XML 1.0 has no place for most control characters or for U+FFFE and U+FFFF, so they are refused
// before they reach the table. The check covers keys as well as values and list elements, and one
// bad text stops the whole request. Unlike an ordinary refusal, this one ends the process.
TEST(WriteActions, TextsThatXmlCannotCarryAreRefused) {
    DatagateFixture f(kNetworkRows);
    const Rows before = f.configRows(kAllRows);
    const struct {
        const char* nodePath;
        const char* data;
        const char* key;
    } cases[] = {
        {"/devices/deviceConfigurations", R"([{"listIndex":0,"data":{"deviceName":"nul\u0000x"}}])", "deviceName"},
        {"/devices/buttons", R"([{"listIndex":1,"data":{"label":"esc\u001bx\u0001y"}}])", "label"},
        // The valid keys of the request are not written either.
        {"/system/network", R"([{"listIndex":0,"data":{"ip":"10.9.9.9","name":"vt\u000b"}}])", "name"},
        {"/system/network", R"([{"listIndex":0,"data":{"ip":"10.9.9.9"}},{"listIndex":1,"data":["ff\u000c"]}])", "0"},
        {"/system/network", R"([{"listIndex":0,"data":{"port":"\u001f"}}])", "port"},
        {"/system/network", R"([{"listIndex":0,"data":{"port":"\ufffe"}}])", "port"},
        {"/system/network", R"([{"listIndex":0,"data":{"port":"a\uffff"}}])", "port"},
        {"/system/network", R"([{"listIndex":0,"data":"\u0008"}])", ""},
        // A key is written into the same documents.
        {"/system/network", R"([{"listIndex":0,"data":{"ip":"10.9.9.9","p\u0001rt":"1"}}])", "p\u0001rt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        Answer a = f.run("setDataByNodePath", {{"nodePath", c.nodePath}, {"data", json::parse(c.data)}});
        EXPECT_EQ(a.errorCode(), "SYSTEM_ERROR002");
        EXPECT_TRUE(a.endsProcess);
        // The message names the key at fault: the position for an array element, and nothing
        // between "key " and the colon for a single value.
        EXPECT_NE(a.json()["error"]["err_msg"].get<std::string>().find(std::string("key ") + c.key + ":"),
                  std::string::npos);
        EXPECT_EQ(f.configRows(kAllRows), before);
    }
    // Tab, line feed, carriage return and the characters around the refused ones are texts like any other.
    EXPECT_FALSE(f.run("setDataByNodePath",
                       setRequest(R"([{"listIndex":0,"data":{"ip":"\t\n\r \ud7ff\ue000\ufffd\ud800\udc00"}}])"))
                     .isError());
    // The accepted text holds the last character before the surrogate range, the first one after
    // it and the last one before U+FFFE. The pair d800 dc00 must be joined into U+10000 and stored
    // as the four bytes f0 90 80 80.
    EXPECT_EQ(f.configRows("SELECT value FROM dataItems WHERE transactionLock = 1"),
              Rows{"\t\n\r \xed\x9f\xbf\xee\x80\x80\xef\xbf\xbd\xf0\x90\x80\x80"});
}

// The default-value database still knows the node, so the request passes the rights check and
// fails only at the configuration database. Writing then answers 107 and keeps the process, where
// a read in the same state ends it.
TEST(WriteActions, NodeMissingFromTheConfigurationDatabase) {
    DatagateFixture f(kNetworkRows);
    runSqlOnFile(f.configPath, "DELETE FROM nodes WHERE nodeId = 2;");
    for (const char* action : {"setDataByNodePath", "deleteDataByNodePath"}) {
        Answer a = f.run(action, {{"nodePath", "/devices/buttons"}, {"data", json::array()}});
        EXPECT_EQ(a.json(), json::parse(R"({"error":{"err_code":"JSON_ERROR107","err_msg":"node path not defined"}})"));
        EXPECT_FALSE(a.endsProcess);
        EXPECT_FALSE(f.configDb.isOpen());
    }
}

// The first element is good and the second fails on an object used as a value, so the failure
// comes in the middle of the work. The transaction must be given up and the connection closed.
TEST(WriteActions, FailureLeavesNoLockBehind) {
    DatagateFixture f(kNetworkRows);
    // Fails inside the open transaction.
    Answer a = f.run("setDataByNodePath", setRequest(R"([{"listIndex":0,"data":{"ip":"x"}},{"listIndex":1,"data":{"k":{}}}])"));
    EXPECT_EQ(a.errorCode(), "SYSTEM_ERROR001");
    EXPECT_FALSE(f.configDb.isOpen());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(f.configPath.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE asks for the write lock at once and fails if another connection still holds
    // it, while a plain BEGIN would succeed either way.
    EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_FALSE(f.run("setDataByNodePath", setRequest(R"([{"listIndex":0,"data":{"ip":"y"}}])")).isError());
}

// Deleting a node turns its committed rows into 7 and removes its pending ones. The two outcomes
// need separate fixtures, because commit and revert each use up the marked state. 'new' must be
// gone in both: had it stayed pending, the commit would have made it a committed row. The row of
// the other node never changes.
TEST(WriteActions, DeleteNodeThenCommitOrRevert) {
    const char* rows = R"(
        INSERT INTO dataItems VALUES (2, 0, 'colour', 'red', NULL, 0);
        INSERT INTO dataItems VALUES (2, 1, 'colour', 'old', NULL, 7);
        INSERT INTO dataItems VALUES (2, 1, 'colour', 'new', NULL, 1);
        INSERT INTO dataItems VALUES (3, 0, 'ip', '10.1.1.1', NULL, 0);
    )";
    const json buttons = {{"nodePath", "/devices/buttons"}};
    {
        DatagateFixture f(rows);
        EXPECT_EQ(f.run("deleteDataByNodePath", buttons).json(), okReply("deleteDataByNodePath"));
        // Still seen until the commit.
        EXPECT_EQ(f.run("getDataByNodePath", buttons).json().size(), 2u);
        f.run("commit");
        EXPECT_EQ(f.run("getDataByNodePath", buttons).json(), json::array());
        EXPECT_EQ(f.configRows(kAllRows), (Rows{"3|0|ip|10.1.1.1|0"}));
    }
    {
        DatagateFixture f(rows);
        f.run("deleteDataByNodePath", buttons);
        f.run("revert");
        EXPECT_EQ(f.configRows(kAllRows), (Rows{"2|0|colour|red|0", "2|1|colour|old|0", "3|0|ip|10.1.1.1|0"}));
    }
}

// Device 1 owns the button rows 4 to 7, as 1 * 4 = 4 is its first index, and the device row at
// index 1. Those rows go at once and without a commit, whichever of the locks 0, 1 and 7 they
// carry. The network row also has index 1 but belongs to the system, so it must stay. Of 15 rows,
// 10 remain.
TEST(WriteActions, DeleteDeviceDataRanges) {
    std::string rows;
    for (int i = 0; i < 12; ++i)  // buttons: 4 per device, devices 0 to 2
        rows += "INSERT INTO dataItems VALUES (2, " + std::to_string(i) + ", 'colour', 'c', NULL, " +
                std::to_string(i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : 7) + ");";
    rows += "INSERT INTO dataItems VALUES (1, 1, 'deviceType', '5', NULL, 0);"
            "INSERT INTO dataItems VALUES (1, 2, 'deviceType', '6', NULL, 0);"
            "INSERT INTO dataItems VALUES (3, 1, 'ip', 'system', NULL, 0);";
    DatagateFixture f(rows);
    EXPECT_EQ(f.run("deleteDeviceData", {{"device", 1}}).json(), okReply("deleteDeviceData"));
    EXPECT_EQ(f.configRows("SELECT nodeId, listIndex FROM dataItems ORDER BY nodeId, listIndex"),
              (Rows{"1|2", "2|0", "2|1", "2|2", "2|3", "2|8", "2|9", "2|10", "2|11", "3|1"}));

    // A device number far beyond the stations present matches no row.
    EXPECT_FALSE(f.run("deleteDeviceData", {{"device", 2147483647}}).isError());
    EXPECT_EQ(f.configRows("SELECT count(*) FROM dataItems"), Rows{"10"});

    // The value 4294967297 is 2 to the power 32 plus 1 and would be read as device 1 if it were
    // cut to 32 bits. A negative number has its own code, apart from a missing one and one given
    // as text.
    const struct {
        json request;
        const char* code;
    } refusals[] = {
        {{{"device", -1}}, "JSON_ERROR108"},
        {json::object(), "JSON_ERROR104"},
        {{{"device", "1"}}, "SYSTEM_ERROR001"},
        {{{"device", 4294967297LL}}, "SYSTEM_ERROR001"},
    };
    for (const auto& r : refusals) EXPECT_EQ(f.run("deleteDeviceData", r.request).errorCode(), r.code) << r.request.dump();
    EXPECT_EQ(f.configRows("SELECT count(*) FROM dataItems"), Rows{"10"});
}

}  // namespace
