/*
 * Runs the reading actions through a DatagateFixture and compares their replies, some of them down
 * to the exact bytes. Each test builds its own fixture, changes its database files with plain SQL
 * where needed, and then sends requests with run. Committed and pending values come from the
 * configuration database, types and defaults from the default-value database, and a path must be
 * known to both before its values are read. A run without a session id has the wider rights, while
 * kUserSid reads the same values but finds them not writable. The later tests cover failures and
 * whether they end the process.
 */
#include <gtest/gtest.h>

#include "configservice/tests/datagate_fixture.h"

using nlohmann::json;

namespace {

TEST(ReadActions, NodeListAndChannels) {
    DatagateFixture f;
    Answer list = f.run("getNodeList");
    ASSERT_FALSE(list.isError()) << list.text;
    const json nodes = list.json();
    ASSERT_EQ(nodes.size(), 5u);
    // Every member is text, the node id too; a NULL description is "".
    EXPECT_EQ(nodes[2], json({{"nodeDescription", ""}, {"nodeId", "3"}, {"nodeName", "network"},
                              {"nodePath", "/system/network"}}));

    // The counts are JSON numbers here, unlike the node list with its text members. The user
    // session is enough for this action, and the comparison covers the header, the blank line and
    // the closing newline as well.
    Answer channels = f.run("getChannelsPerDevice", {}, kUserSid);
    EXPECT_EQ(channels.text,
              "Content-Type: application/json; charset=UTF-8\n\n{\"buttons\":4,\"deviceConfigurations\":1}\n");
}

// Recreating the configuration database with no node rows makes both actions answer JSON null. A
// client has to tell this from the empty array that a known node without values gives.
TEST(ReadActions, EmptyNodeTableGivesNull) {
    DatagateFixture f;
    createTestDatabase(f.configPath, "");
    EXPECT_EQ(f.run("getNodeList").json(), json(nullptr));
    EXPECT_EQ(f.run("getChannelsPerDevice").json(), json(nullptr));
}

TEST(ReadActions, TypesComeFromTheDefaultValueDatabase) {
    DatagateFixture f;
    EXPECT_EQ(f.run("getTypesByNodePath", {{"nodePath", "/system/network"}}).json(),
              json({{"ip", "ipv4"}, {"port", "uint16"}}));
    // A hidden node is refused by its rights before any type is given, even to the session with
    // the wider rights.
    EXPECT_EQ(f.run("getTypesByNodePath", {{"nodePath", "/system/hidden"}}).errorCode(), "SESSION_ERROR003");
    // The defaults of a node, with "writable" for the session, not for the file.
    EXPECT_EQ(f.run("getDefaultsByNodePath", {{"nodePath", "/system/network"}}).json(),
              json::parse(R"([{"data":{"ip":"192.168.0.10","port":"502"},"listIndex":0,"writable":true}])"));
    EXPECT_EQ(f.run("getDefaultsByNodePath", {{"nodePath", "/system/readOnly"}}).json(),
              json::parse(R"([{"data":{"serial":"A1"},"listIndex":0,"writable":false}])"));
    // Reading defaults needs more than the user permission, so the action itself is refused with
    // 002; a refusal that comes from the node's rights has code 003.
    EXPECT_EQ(f.run("getDefaultsByNodePath", {{"nodePath", "/system/network"}}, kUserSid).errorCode(),
              "SESSION_ERROR002");
    // Only the rows at list index 0 name the types.
    runSqlOnFile(f.defaultsPath, "UPDATE dataItems SET listIndex = 1 WHERE nodeId = 2;");
    EXPECT_EQ(f.run("getTypesByNodePath", {{"nodePath", "/devices/buttons"}}).json(), json::object());
}

// A group ends as soon as the list index changes from one row to the next, so index 0 appears
// twice when a row of index 1 lies between. Rows with lock 0 or 7 make up the committed view and
// rows with lock 1 the pending one: 'green' (7) is shown as committed, and 'blue' (1) only by the
// uncommitted read. The number 42 is sent as text and a NULL value as "".
TEST(ReadActions, GroupsFollowTheRowOrder) {
    // Without the index the engine yields the rows in the order they were stored.
    DatagateFixture f(R"(
        DROP INDEX dataItemsByValue;
        INSERT INTO dataItems VALUES (2, 0, 'colour', 'red', NULL, 0);
        INSERT INTO dataItems VALUES (2, 1, 'colour', 'green', NULL, 7);
        INSERT INTO dataItems VALUES (2, 0, 'mode', 42, NULL, 0);
        INSERT INTO dataItems VALUES (2, 1, 'colour', 'blue', NULL, 1);
        INSERT INTO dataItems VALUES (2, -1, 'colour', NULL, NULL, 0);
    )");
    EXPECT_EQ(f.run("getDataByNodePath", {{"nodePath", "/devices/buttons"}}).text,
              "Content-Type: application/json; charset=UTF-8\n\n"
              "[{\"data\":{\"colour\":\"red\"},\"listIndex\":0,\"writable\":true},"
              "{\"data\":{\"colour\":\"green\"},\"listIndex\":1,\"writable\":true},"
              "{\"data\":{\"mode\":\"42\"},\"listIndex\":0,\"writable\":true},"
              "{\"data\":{\"colour\":\"\"},\"listIndex\":-1,\"writable\":true}]\n");
    EXPECT_EQ(f.run("getUncommittedDataByNodePath", {{"nodePath", "/devices/buttons"}}).json(),
              json::parse(R"([{"data":{"colour":"blue"},"listIndex":1,"writable":true}])"));
    // A known node without matching rows gives an empty array in both views, not null and not an
    // error.
    EXPECT_EQ(f.run("getUncommittedDataByNodePath", {{"nodePath", "/system/network"}}).json(), json::array());
    EXPECT_EQ(f.run("getDataByNodePath", {{"nodePath", "/system/network"}}).json(), json::array());
}

// The expected text is built as a json value and dumped, so key order and escaping are checked
// against the library itself. In the first group 'mode' is stored before 'colour' but is sent
// after it, with 'second' replacing 'first'. In the other group, char(233) must leave as the two
// bytes c3 a9, while the tab, the line feed and the byte 01 must be escaped.
TEST(ReadActions, ValueTextIsTheLibrarysText) {
    // The value reads write their text themselves: a key met twice in a
    // group keeps the later row, and escaping and UTF-8 are the library's.
    DatagateFixture f(R"(
        DROP INDEX dataItemsByValue;
        INSERT INTO dataItems VALUES (2, 0, 'mode', 'first', NULL, 0);
        INSERT INTO dataItems VALUES (2, 0, 'colour', 'say "hi" \ ok', NULL, 0);
        INSERT INTO dataItems VALUES (2, 0, 'mode', 'second', NULL, 7);
        INSERT INTO dataItems VALUES (2, 3, 'name' || char(9), 'caf' || char(233) || char(10) || char(1), NULL, 0);
    )");
    const json expected = json::array({
        {{"data", {{"colour", "say \"hi\" \\ ok"}, {"mode", "second"}}}, {"listIndex", 0}, {"writable", false}},
        {{"data", {{"name\t", "caf\xc3\xa9\n\x01"}}}, {"listIndex", 3}, {"writable", false}},
    });
    EXPECT_EQ(f.run("getDataByNodePath", {{"nodePath", "/devices/buttons"}}, kUserSid).text,
              "Content-Type: application/json; charset=UTF-8\n\n" + expected.dump() + "\n");
}

// The middle group is smaller than the first and repeats 'b', so a leftover 'c0' or a wrong count
// of entries would show there. The last group has one key that sorts after all earlier ones, which
// would bring any kept 'a' or 'b' to light.
TEST(ReadActions, EachGroupHoldsItsOwnRowsOnly) {
    // Groups of different sizes, keys out of order and met twice: nothing
    // of one group shows in the next.
    DatagateFixture f(R"(
        DROP INDEX dataItemsByValue;
        INSERT INTO dataItems VALUES (2, 0, 'c', 'c0', NULL, 0);
        INSERT INTO dataItems VALUES (2, 0, 'a', 'a0', NULL, 0);
        INSERT INTO dataItems VALUES (2, 0, 'b', 'b0', NULL, 0);
        INSERT INTO dataItems VALUES (2, 1, 'b', 'b1', NULL, 0);
        INSERT INTO dataItems VALUES (2, 1, 'a', 'a1', NULL, 0);
        INSERT INTO dataItems VALUES (2, 1, 'b', 'b1 later', NULL, 0);
        INSERT INTO dataItems VALUES (2, 2, 'z', 'z2', NULL, 0);
    )");
    EXPECT_EQ(f.run("getDataByNodePath", {{"nodePath", "/devices/buttons"}}).json(), json::parse(R"([
        {"data":{"a":"a0","b":"b0","c":"c0"},"listIndex":0,"writable":true},
        {"data":{"a":"a1","b":"b1 later"},"listIndex":1,"writable":true},
        {"data":{"z":"z2"},"listIndex":2,"writable":true}])"));
}

// Writable needs both the node and the session to allow it: readOnly stays false for the wider
// session, and network is false for the user but true without kUserSid.
TEST(ReadActions, NodeRightsDecideWritableAndAccess) {
    DatagateFixture f("INSERT INTO dataItems VALUES (4, 0, 'serial', 'A1', NULL, 0);"
                      "INSERT INTO dataItems VALUES (3, 0, 'ip', '10.1.1.1', NULL, 0);");
    const json readOnly = f.run("getDataByNodePath", {{"nodePath", "/system/readOnly"}}).json();
    EXPECT_EQ(readOnly[0]["writable"], false);
    EXPECT_EQ(f.run("getDataByNodePath", {{"nodePath", "/system/network"}}, kUserSid).json()[0]["writable"], false);
    EXPECT_EQ(f.run("getDataByNodePath", {{"nodePath", "/system/network"}}).json()[0]["writable"], true);

    // A missing nodePath and a null one count as the same omission and give 104. A value of the
    // wrong type, such as 5, is an internal failure instead. None of these refusals may end the
    // process.
    const struct {
        json request;
        const char* code;
    } refusals[] = {
        {{{"nodePath", "/system/hidden"}}, "SESSION_ERROR003"},
        {json::object(), "JSON_ERROR104"},
        {{{"nodePath", nullptr}}, "JSON_ERROR104"},
        {{{"nodePath", 5}}, "SYSTEM_ERROR001"},
    };
    for (const auto& r : refusals) {
        Answer a = f.run("getDataByNodePath", r.request);
        EXPECT_EQ(a.errorCode(), r.code) << r.request.dump();
        EXPECT_FALSE(a.endsProcess);
    }
}

// The default-value database is asked first, which is why a path missing from both files gives
// "undefinded path". Only a path found there and then missing from the configuration database
// gives "unknown path". Clients may compare these texts, so their spelling is part of the expected
// reply.
TEST(ReadActions, UnknownPathsAreTextFailuresThatEndTheProcess) {
    DatagateFixture f;
    Answer a = f.run("getDataByNodePath", {{"nodePath", "/devices/nothing"}});
    EXPECT_EQ(a.json(), json::parse(R"({"error":{"err_code":"SYSTEM_ERROR002","err_msg":"undefinded path"}})"));
    EXPECT_TRUE(a.endsProcess);

    // Known to the default-value database, missing from the configuration database.
    runSqlOnFile(f.configPath, "DELETE FROM nodes WHERE nodeId = 3;");
    Answer b = f.run("getDataByNodePath", {{"nodePath", "/system/network"}});
    EXPECT_EQ(b.json()["error"]["err_msg"], "unknown path");
    EXPECT_TRUE(b.endsProcess);
    // After such a failure both database objects must be closed, although only the configuration
    // database lacked the node.
    EXPECT_FALSE(f.configDb.isOpen());
    EXPECT_FALSE(f.defaultValueDb.isOpen());
}

// The byte FF cannot occur in UTF-8, so the text 41 FF 42 cannot be put into JSON. The reply must
// then consist of the error alone, with its status line first and no part of the data reply before
// it, and the process goes on.
TEST(ReadActions, TextThatIsNotUtf8IsAnsweredAsInternalFailure) {
    DatagateFixture f("INSERT INTO dataItems VALUES (3, 0, 'ip', CAST(X'41FF42' AS TEXT), NULL, 0);");
    Answer a = f.run("getDataByNodePath", {{"nodePath", "/system/network"}});
    EXPECT_EQ(a.text, "Status: 400\r\nContent-Type: application/json; charset=UTF-8\n\n"
                      "{\"error\":{\"err_code\":\"SYSTEM_ERROR001\",\"err_msg\":\"internal exception\"}}\n");
    EXPECT_FALSE(a.endsProcess);
}

// The open failure quotes the database path, which holds the byte FF. Here the bad byte is
// replaced by U+FFFD, the bytes EF BF BD, because refusing the text again would leave the client
// without any answer.
TEST(ReadActions, FailureTextThatIsNotUtf8IsStillAnswered) {
    DatagateFixture f;
    f.configDb.setDatabasePath(f.dir.file("missing-\xff.db"));
    Answer a = f.run("getNodeList");
    EXPECT_EQ(a.errorCode(), "SYSTEM_ERROR002");
    EXPECT_NE(a.json()["error"]["err_msg"].get<std::string>().find("missing-\xEF\xBF\xBD.db"), std::string::npos);
    EXPECT_TRUE(a.endsProcess);
}

// The value 65535 sets permission bits beyond the known groups. The request still passes
// admission, and it is the later check of the node's rights that rejects the value and ends the
// process.
TEST(ReadActions, PermissionsOutsideTheUserGroupsEndTheProcess) {
    DatagateFixture f;
    f.writeSessions(std::string(kAdminSid) + ":7:65535\n");
    Answer a = f.run("getDataByNodePath", {{"nodePath", "/system/network"}});
    EXPECT_EQ(a.json()["error"]["err_msg"], "checkAccesRightsToNodePath: invalid userGroup");
    EXPECT_TRUE(a.endsProcess);
}

}  // namespace
