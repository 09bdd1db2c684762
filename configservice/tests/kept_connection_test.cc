// Datagate keeps its connections between requests: after every request the
// other programs get the files at once, and the next request sees the file
// that is at the path now.
#include <gtest/gtest.h>

#include <cstdio>

#include "configservice/tests/datagate_fixture.h"

using nlohmann::json;

namespace {

const char* const kNetworkRows = R"(
    INSERT INTO dataItems VALUES (3, 0, 'ip', '10.1.1.1', NULL, 0);
    INSERT INTO dataItems VALUES (1, 0, 'deviceType', '7', NULL, 0);
)";

json network() { return {{"nodePath", "/system/network"}}; }

TEST(KeptConnection, EveryRequestLeavesBothFilesFree) {
    DatagateFixture f(kNetworkRows);
    // The configuration database lacks a node that the default-value one has.
    runSqlOnFile(f.configPath, "DELETE FROM nodes WHERE nodeId = 4;");
    const json setIp = {{"nodePath", "/system/network"},
                        {"data", json::parse(R"([{"listIndex":0,"data":{"ip":"10.2.2.2"}}])")}};
    const json failsInside = {{"nodePath", "/system/network"},
                              {"data", json::parse(R"([{"listIndex":0,"data":{"ip":"x"}},{"listIndex":1,"data":{"k":{}}}])")}};
    struct Case {
        const char* action;
        json request;
        std::string code;  // "" for an ok reply
    } cases[] = {
        {"getNodeList", {}, ""},
        {"getChannelsPerDevice", {}, ""},
        {"getTypesByNodePath", network(), ""},
        {"getDataByNodePath", network(), ""},
        {"getDefaultsByNodePath", network(), ""},
        {"setDataByNodePath", setIp, ""},
        {"getUncommittedDataByNodePath", network(), ""},
        {"commit", {}, ""},
        {"setDataByNodePath", failsInside, "SYSTEM_ERROR001"},
        {"setDataByNodePath", {{"nodePath", "/system/readOnly"}, {"data", json::array()}}, "SESSION_ERROR003"},
        {"getDataByNodePath", {{"nodePath", "/system/readOnly"}}, "SYSTEM_ERROR002"},  // "unknown path"
        {"getDataByNodePath", {{"nodePath", "/no/such"}}, "SYSTEM_ERROR002"},          // "undefinded path"
        {"deleteDataByNodePath", network(), ""},
        {"revert", {}, ""},
        {"startTransaction", {}, ""},
        {"deleteDeviceData", {{"device", 1}}, ""},
        {"fillDBWithSystemDefaults", {}, ""},
        {"fillDBWithDeviceDefaults", {{"device", 0}, {"count", 2}}, ""},
        {"factoryReset", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action + (" " + c.request.dump()));
        Answer a = f.run(c.action, c.request);
        EXPECT_EQ(a.errorCode(), c.code) << a.text;
        EXPECT_TRUE(exclusiveLockFree(f.configPath));
        EXPECT_TRUE(exclusiveLockFree(f.defaultsPath));
    }
}

TEST(KeptConnection, TheNextRequestSeesTheFileAtThePath) {
    DatagateFixture f(kNetworkRows);
    auto ip = [&] { return f.run("getDataByNodePath", network()).json()[0]["data"]["ip"]; };
    EXPECT_EQ(ip(), "10.1.1.1");

    runSqlOnFile(f.configPath, "UPDATE dataItems SET value = '10.5.5.5' WHERE key = 'ip';");
    EXPECT_EQ(ip(), "10.5.5.5");

    // Replaced by rename, with the node at another id.
    const std::string replacement = f.dir.file("new.db");
    createTestDatabase(replacement,
                       "INSERT INTO nodes VALUES (30, '/system/network', 'network', 1, 1, 0, 1, 0, 13, NULL);"
                       "INSERT INTO dataItems VALUES (30, 0, 'ip', '10.6.6.6', NULL, 0);");
    ASSERT_EQ(std::rename(replacement.c_str(), f.configPath.c_str()), 0);
    EXPECT_EQ(ip(), "10.6.6.6");

    // The rights come from the default-value database, replaced the same way.
    createTestDatabase(replacement, "INSERT INTO nodes VALUES (3, '/system/network', 'network', 1, 1, 0, 1, 0, 5, NULL);");
    ASSERT_EQ(std::rename(replacement.c_str(), f.defaultsPath.c_str()), 0);
    EXPECT_EQ(f.run("getDataByNodePath", network()).json()[0]["writable"], false);

    // Removed: the request fails as it would on a fresh start.
    ASSERT_EQ(std::remove(f.configPath.c_str()), 0);
    Answer missing = f.run("getDataByNodePath", network());
    EXPECT_EQ(missing.json()["error"]["err_msg"], "Error open DB " + f.configPath + " unable to open database file");
    EXPECT_TRUE(missing.endsProcess);
}

}  // namespace
