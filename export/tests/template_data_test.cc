/*
 * Collects the template data of one device from a small configuration database and checks the
 * resulting JSON members, or the exact text of the failure. The names that the installed device
 * template reads are parsed once and passed to each collection; they decide which keys must be
 * present. Each test starts from a tree with devices 0 and 2 plus a common set of changes, and
 * most table cases add one piece of SQL and rebuild the database from scratch. The database file
 * is shared through the fixture, so its connection has to be closed before a rebuild and opened
 * again before the next collect().
 */
#include "export/template_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "common/testing/failure.h"
#include "common/text_file.h"
#include "export/template/template_engine.h"
#include "export/tests/export_fixture.h"

using nlohmann::json;

namespace {

// Device 2 of the installed tree, with values that show where each member
// comes from.
const char* const kChangesSql = R"(
UPDATE dataItems SET value = 'A&B <1>' WHERE nodeId = 102 AND listIndex = 96 AND key = 'label';
UPDATE dataItems SET value = 'last' WHERE nodeId = 102 AND listIndex = 143 AND key = 'label';
UPDATE dataItems SET value = 'device 0' WHERE nodeId = 102 AND listIndex = 0 AND key = 'label';
UPDATE dataItems SET value = '5' WHERE nodeId = 102 AND listIndex = 97 AND key = 'collectiveReportGroupMask';
UPDATE dataItems SET value = '33' WHERE nodeId = 103 AND listIndex = 8 AND key = 'buttonControlledMask';
UPDATE dataItems SET value = '6' WHERE nodeId = 104 AND listIndex = 12 AND key = 'acknowledgeMask';
UPDATE dataItems SET value = 'Station 2' WHERE nodeId = 100 AND listIndex = 2 AND key = 'deviceName';
UPDATE dataItems SET value = 'Plant & Co' WHERE nodeId = 10 AND key = 'configName';
UPDATE dataItems SET value = '1&2' WHERE nodeId = 22 AND key = 'portHttps';
UPDATE dataItems SET value = '50' WHERE nodeId = 23 AND key = 'channel';
-- server objects at 0, 7 and 12; no client objects
INSERT INTO dataItems SELECT nodeId, 7, key, CASE key WHEN 'id' THEN '70' ELSE value END, type, 0
    FROM dataItems WHERE nodeId = 35 AND listIndex = 0;
INSERT INTO dataItems SELECT nodeId, 12, key, CASE key WHEN 'id' THEN '120' ELSE value END, type, 0
    FROM dataItems WHERE nodeId = 35 AND listIndex = 0;
DELETE FROM dataItems WHERE nodeId = 36;
UPDATE dataItems SET value = 'A AND B' WHERE nodeId = 16 AND listIndex = 1;
-- a pending value is never seen
INSERT INTO dataItems VALUES (102, 98, 'label', 'pending', 'string', 1);
)";

// The names the installed device template reads.
const TemplateNames& installedTemplateNames() {
    // Initialised on first use and then shared, so the template is read and parsed once per test
    // process. EXPECT is used because the fatal ASSERT forms need a function that returns void.
    static const TemplateNames names = [] {
        std::string text, error;
        EXPECT_TRUE(readTextFile(DEVICE_TEMPLATE, text, error)) << error;
        return template_engine::dataNames(template_engine::parse(text));
    }();
    return names;
}

void collectInto(ConfigDatabase& db, const std::string& device, json& data) {
    collectTemplateData(db, device, installedTemplateNames(), data);
}

class TemplateDataTest : public ::testing::Test {
protected:
    // The common changes come after the tree's own rows, because they update, copy and delete
    // them.
    void SetUp() override {
        path_ = dir_.file("ZelConfig.db");
        createTestDatabase(path_, installedTreeSql({0, 2}) + kChangesSql);
        db_.openDatabase(path_);
    }
    // Each call starts with an empty object, so members of an earlier collection cannot hide one
    // that is absent from this one.
    json collect(const std::string& device) {
        json data = json::object();
        collectInto(db_, device, data);
        return data;
    }
    // How collecting device 2 fails once `sql` has changed the fixture.
    std::string failureAfter(const std::string& sql) {
        // The fixture's connection must let go of the file before it is replaced. It stays closed
        // afterwards, so a test that goes on to call collect() has to open db_ again.
        db_.closeDatabase();
        // The SQL under test runs last and so sees the result of the common changes. For example,
        // server objects already exist at list indexes 0, 7 and 12.
        createTestDatabase(path_, installedTreeSql({0, 2}) + kChangesSql + sql);
        ConfigDatabase fresh(kEmittraProfile);
        fresh.openDatabase(path_);
        json data = json::object();
        // Gives the failure's message, or "(no failure)" when the collection succeeds, so one
        // table can hold both kinds of case.
        return failureOf([&] { collectInto(fresh, "2", data); });
    }

    // Members are destroyed in reverse order, so db_ is gone before the directory that holds its
    // file. Keep the directory declared first.
    TempDirectory dir_;
    std::string path_;
    ConfigDatabase db_{kEmittraProfile};
};

TEST_F(TemplateDataTest, MembersOfDeviceTwo) {
    const json d = collect("2");
    const json reports = d["reportingChannels_label"];
    // A device's entries start at its number times the entries per device. For device 2 that is 2
    // * 48 = 96, so element 0 is list index 96 and element 47 is list index 143.
    ASSERT_EQ(reports.size(), 48u);  // list indexes 96 to 143
    EXPECT_EQ(reports[0], "A&amp;B &lt;1&gt;");
    EXPECT_EQ(reports[1], "");
    EXPECT_EQ(reports[47], "last");
    // List index 97 is element 1. The mask stays available as a member of its own beside the
    // members split from it.
    EXPECT_EQ(d["reportingChannels_collectiveReportGroupMask"][1], "5");

    // Stored values arrive as text even when they are numbers, while the nrOf counts are JSON
    // numbers. A node with one entry gives a plain text, a node with several gives an array in the
    // order of the list indexes.
    const struct {
        const char* member;
        json value;
    } cases[] = {
        {"configData_configName", "Plant &amp; Co"},
        {"firewall_portHttps", "1&amp;2"},  // every text is escaped
        {"firewall_portHttp", "0"},
        {"deviceConfigurations_deviceName", "Station 2"},
        {"watchdog_device", "1"},  // 50 = 1 * 48 + 2
        {"watchdog_channel", "2"},
        {"ethernetInterfaces_ipAddress", json::array({"192.168.1.100", "192.168.2.100"})},
        {"serial_id", json::array({"3", "5"})},
        {"hornControl_hornAssignmentMask", json::array({"1", "2"})},
        {"time_timeZone", "0"},
        {"labelConf_fonts", ""},
        {"modbus_mPort", "502"},
        {"nrOfIecServerObjects", 3u},
        {"IEC60870_serverObjects_id", json::array({"0", "70", "120"})},
        {"nrOfIecClientObjects", 0u},

    };
    for (const auto& c : cases) EXPECT_EQ(d[c.member], c.value) << c.member;
    // The count is still present as 0, but the member arrays are left out altogether rather than
    // being empty.
    EXPECT_FALSE(d.contains("IEC60870_clientObjects_id")) << "no objects, no members";

    // Mask splits: bit n-1 of each mask element in target n.
    const auto firstOf = [&](const std::string& base, int count) {
        std::string bits;
        for (int n = 1; n <= count; ++n) bits += d[base + std::to_string(n)][0].get<std::string>();
        return bits;
    };
    // 33 = 32 + 1 sets bits 0 and 5, which are targets 1 and 6. The mask was stored at list index
    // 8, which is 2 * 4 and so element 0 of device 2.
    EXPECT_EQ(firstOf("functionRelays_buttonControlled", 6), "100001");  // 33
    // 6 = 4 + 2 sets bits 1 and 2, which are targets 2 and 3. Here element 0 is list index 2 * 6 =
    // 12.
    EXPECT_EQ(firstOf("buttons_acknowledge", 3), "011");                  // 6
    // Reads element 1 instead of element 0, which shows that each element is split from its own
    // mask. The mask 5 = 4 + 1 gives targets 1 and 3.
    std::string second;
    for (int n = 1; n <= 3; ++n)
        second += d["reportingChannels_sequenceActivation" + std::to_string(n)][1].get<std::string>();
    EXPECT_EQ(second, "101");  // 5
    EXPECT_EQ(d["reportingChannels_sequenceActivation1"].size(), 48u);

    // Lengths of the list families.
    const struct {
        const char* member;
        std::size_t size;
    } lengths[] = {
        {"functionRelays_inverted", 4}, {"buttons_label", 6},         {"functionInputs_delayTime", 4},
        {"relayCards_input", 40},       {"analogInputs_signalName", 8}, {"ledColors_ledOperOn", 48},
        {"buttonColors_butOperOn", 6},  {"windowConfigurations_assignedChannel", 30},
        {"deviceErrors_blinkCode", 16}, {"IEC60870_serverLinks_port", 4}, {"logicFormulas_formula", 32},
        {"IEC60870_clientLinksPerLink_port", 32},
    };
    for (const auto& l : lengths) EXPECT_EQ(d[l.member].size(), l.size) << l.member;
    EXPECT_EQ(d["IEC60870_clientLinksGeneral_GQCycleTime"], "0");
    EXPECT_EQ(d["logicFormulas_formula"][1], "A AND B");
}

TEST_F(TemplateDataTest, ADeviceWithoutRowsFailsAtItsFirstEntry) {
    json data = json::object();
    // The tree has devices 0 and 2 only, so the range of device 1, 1 * 48 to 95, is empty. The
    // failure names the first index of that range.
    EXPECT_EQ(failureOf([&] { collectInto(db_, "1", data); }),
              "list index 48 of /devices/reportingChannels is missing: the device file reads the key "
              "collectiveReportGroupMask at each list index 48-95");
    // The same database still serves device 0, whose range starts at list index 0.
    EXPECT_EQ(collect("0")["reportingChannels_label"][0], "device 0");
}

// Element k of every list is the entry at its own list index: an entry of
// the range that is missing, or lacks a key the template reads there, fails
// naming node, list index and key; a key the template does not read is ""
// where an entry lacks it.
TEST_F(TemplateDataTest, ListsAreLaidOutByListIndex) {
    // An entry with no rows left "is missing"; an entry that only lost one key "lacks the key".
    // Where several entries are gone, the lowest list index is reported, as with 80 and 81. The
    // ranges follow the device number: eight analogInputs entries per device give 16-23 for device
    // 2.
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        {"DELETE FROM dataItems WHERE nodeId = 106 AND listIndex IN (80, 81);",
         "list index 80 of /devices/relayCards is missing: the device file reads the key active at each list "
         "index 80-119"},
        {"DELETE FROM dataItems WHERE nodeId = 106 AND listIndex = 85 AND key = 'input';",
         "list index 85 of /devices/relayCards lacks the key input: the device file reads it at each list index "
         "80-119"},
        {"DELETE FROM dataItems WHERE nodeId = 15 AND listIndex < 3;",
         "list index 0 of /system/deviceErrors is missing: the device file reads the key blinkCode at each list "
         "index 0-15"},
        {"DELETE FROM dataItems WHERE nodeId = 16 AND listIndex = 31;",
         "list index 31 of /system/logicFormulas is missing: the device file reads the key formula at each list "
         "index 0-31"},
        {"DELETE FROM dataItems WHERE nodeId = 16;",
         "list index 0 of /system/logicFormulas is missing: the device file reads the key formula at each list "
         "index 0-31"},
        {"DELETE FROM dataItems WHERE nodeId = 107 AND listIndex = 23 AND key = 'userGain';",
         "list index 23 of /devices/analogInputs lacks the key userGain: the device file reads it at each list "
         "index 16-23"},
        {"DELETE FROM dataItems WHERE nodeId = 109 AND listIndex = 12;",
         "list index 12 of /devices/buttonColors is missing: the device file reads the key butFauBliOff at each "
         "list index 12-17"},
        {"DELETE FROM dataItems WHERE nodeId = 110 AND listIndex = 89;",
         "list index 89 of /devices/windowConfigurations is missing: the device file reads the key "
         "assignedChannel at each list index 60-89"},
        {"DELETE FROM dataItems WHERE nodeId = 14 AND listIndex = 1 AND key = 'hornInternal';",
         "list index 1 of /system/hornControl lacks the key hornInternal: the device file reads it at each list "
         "index 0-1"},
        {"DELETE FROM dataItems WHERE nodeId = 20 AND listIndex = 1;",
         "list index 1 of /communication/ethernetInterfaces is missing: the device file reads the key "
         "gatewayEnabled at each list index 0-1"},
        {"DELETE FROM dataItems WHERE nodeId = 34 AND listIndex = 4 AND key = 'port';",
         "list index 4 of /protocols/IEC60870_clientLinksPerLink lacks the key port: the device file reads it "
         "at each list index 0-31"},
        // keys the template does not read, and one it reads at element 0 alone
        {"DELETE FROM dataItems WHERE nodeId = 20 AND listIndex = 1 AND key = 'id';", "(no failure)"},
        {"INSERT INTO dataItems VALUES (106, 85, 'note', 'x', 'string', 0);", "(no failure)"},
        {"DELETE FROM dataItems WHERE nodeId = 14 AND listIndex = 1 AND key = 'hornNotRetriggerable';",
         "(no failure)"},
    };
    for (const auto& c : cases) EXPECT_EQ(failureAfter(c.sql), c.message) << c.sql;
    // failureAfter() left db_ closed and the file changed by the last case, so the database is
    // built anew before the successful collection.
    db_.closeDatabase();
    createTestDatabase(path_, installedTreeSql({0, 2}) + kChangesSql +
                                  "DELETE FROM dataItems WHERE nodeId = 20 AND listIndex = 1 AND key = 'id';"
                                  "INSERT INTO dataItems VALUES (106, 85, 'note', 'x', 'string', 0);");
    db_.openDatabase(path_);
    const json d = collect("2");
    // The entry without an id keeps its place with an empty text. Dropping it would make this list
    // shorter than the other ethernetInterfaces members.
    EXPECT_EQ(d["ethernetInterfaces_id"], json::array({"ETH0", ""}));
    // One entry with the extra key is enough to give the member its full 40 elements. List index
    // 85 is element 85 - 80 = 5, and its neighbours are empty.
    ASSERT_EQ(d["relayCards_note"].size(), 40u);
    EXPECT_EQ(d["relayCards_note"][5], "x");
    EXPECT_EQ(d["relayCards_note"][4], "");
}

// A single-entry node without its entry 0 fails as its import would; one
// whose entry 0 lacks a key the template reads names it.
TEST_F(TemplateDataTest, ASingleEntryNodeNeedsEveryKeyReadAtItsEntryZero) {
    // Removing the whole node and moving its entry to list index 3 give the same kind of message:
    // an entry elsewhere does not stand in for entry 0. When entry 0 exists but lost one key, that
    // key is named instead.
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        {"DELETE FROM dataItems WHERE nodeId = 11;",
         "list index 0 of /system/time is missing: the node holds one entry, at list index 0"},
        {"DELETE FROM dataItems WHERE nodeId = 11 AND key = 'timeSource';",
         "list index 0 of /system/time lacks the key timeSource: the device file reads it at list index 0"},
        {"DELETE FROM dataItems WHERE nodeId = 22;",
         "list index 0 of /communication/firewall is missing: the node holds one entry, at list index 0"},
        {"DELETE FROM dataItems WHERE nodeId = 22 AND key = 'portFtp';",
         "list index 0 of /communication/firewall lacks the key portFtp: the device file reads it at list index 0"},
        {"DELETE FROM dataItems WHERE nodeId = 23 AND key = 'channel';",
         "list index 0 of /communication/watchdog lacks the key channel: the device file reads it at list index 0"},
        {"UPDATE dataItems SET listIndex = 3 WHERE nodeId = 30;",
         "list index 0 of /protocols/modbus is missing: the node holds one entry, at list index 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(failureAfter(c.sql), c.message) << c.sql;
}

TEST_F(TemplateDataTest, DataThatCannotBeSplitFailsTheExport) {
    // The broken mask at list index 9 is element 1 of device 2, whose functionRelays range is
    // 8-11, so conversion is checked beyond the first element. With structsPerDevice at 0 the
    // watchdog channel has nothing to be divided by, and the export stops with a message of its
    // own.
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        // a mask is read at every element, whatever the template reads of its targets
        {"DELETE FROM dataItems WHERE nodeId = 104 AND listIndex = 13 AND key = 'resetMask';",
         "list index 13 of /devices/buttons lacks the key resetMask: the device file reads it at each list "
         "index 12-17"},
        {"UPDATE dataItems SET value = 'x' WHERE nodeId = 103 AND listIndex = 9 AND key = 'functionInputMask';",
         "functionRelays_functionInputMask is not a number: 'x'"},
        {"UPDATE dataItems SET value = 'abc' WHERE nodeId = 23 AND key = 'channel';",
         "watchdog channel is not a number: 'abc'"},
        {"UPDATE nodes SET structsPerDevice = 0 WHERE nodeName = 'reportingChannels';",
         "no reporting channels per device to split the watchdog channel"},
        {"DELETE FROM dataItems WHERE nodeId = 12 AND key = 'labelFormat';",
         "list index 0 of /system/labelConf lacks the key labelFormat: the device file reads it at list index 0"},
        {"DELETE FROM nodes WHERE nodeId = 31;", "unknown path"},
    };
    for (const auto& c : cases) EXPECT_EQ(failureAfter(c.sql), c.message) << c.sql;
}

// Server objects at 0, 7 and 12 (kChangesSql); entries that lack keys keep
// every member's elements at their own entry, "" in the gaps.
TEST_F(TemplateDataTest, SparseEntriesKeepTheirValuesAtTheirOwnPosition) {
    // The objects at 7 and 12 are copies of the one at 0 and share its channelNr. A distinct value
    // at list index 12 makes it visible when a value slips to another position.
    const char* const objects = "UPDATE dataItems SET value = '601' WHERE nodeId = 35 AND listIndex = 12 AND key = 'channelNr';";
    // Objects are packed by rank, not by list index: 0, 7 and 12 become elements 0, 1 and 2, and
    // an added entry at 20 becomes element 3. An entry with a single key still counts as an object
    // and gets empty texts in the other members. The client objects at 3 and 9 share no key, so
    // each member has one value and one gap.
    const struct {
        const char* sql;
        const char* member;
        json value;
    } cases[] = {
        {"", "IEC60870_serverObjects_channelNr", json::array({"0", "0", "601"})},
        {"DELETE FROM dataItems WHERE nodeId = 35 AND listIndex = 7 AND key = 'channelNr';",
         "IEC60870_serverObjects_channelNr", json::array({"0", "", "601"})},
        {"INSERT INTO dataItems VALUES (35, 20, 'channelNr', '999', 'int', 0);",
         "IEC60870_serverObjects_id", json::array({"0", "70", "120", ""})},
        {"INSERT INTO dataItems VALUES (35, 20, 'channelNr', '999', 'int', 0);",
         "IEC60870_serverObjects_channelNr", json::array({"0", "0", "601", "999"})},
        // a key first seen at a later entry
        {"INSERT INTO dataItems VALUES (35, 12, 'note', 'a<b', 'string', 0);",
         "IEC60870_serverObjects_note", json::array({"", "", "a&lt;b"})},
        {"INSERT INTO dataItems VALUES (36, 3, 'id', '3', 'int', 0), (36, 9, 'ioa', '9', 'int', 0);",
         "IEC60870_clientObjects_ioa", json::array({"", "9"})},
        {"INSERT INTO dataItems VALUES (36, 3, 'id', '3', 'int', 0), (36, 9, 'ioa', '9', 'int', 0);",
         "IEC60870_clientObjects_id", json::array({"3", ""})},
    };
    for (const auto& c : cases) {
        db_.closeDatabase();
        // The common changes delete the client objects before the case's own SQL runs, so the rows
        // it inserts into node 36 are the only ones there.
        createTestDatabase(path_, installedTreeSql({0, 2}) + kChangesSql + objects + c.sql);
        db_.openDatabase(path_);
        const json d = collect("2");
        EXPECT_EQ(d[c.member], c.value) << c.sql;
        // every member as long as the count of its node
        for (const auto& [prefix, count] : {std::pair{"IEC60870_serverObjects_", "nrOfIecServerObjects"},
                                            std::pair{"IEC60870_clientObjects_", "nrOfIecClientObjects"}})
            for (const auto& [name, member] : d.items()) {
                if (name.rfind(prefix, 0) != 0) continue;
                // Members of equal length are what lets one position address the same object in
                // each of them. With the entry at list index 20 added, the server count is 4, and
                // even a member whose key occurs in one entry must have 4 elements. Without client
                // objects no member has that prefix, so nothing is compared for them.
                EXPECT_EQ(member.size(), d[count].get<std::size_t>()) << name << c.sql;
            }
    }
}

// A stored text that XML cannot carry fails the object, named by node, list
// index and key, whichever family reads it.
TEST_F(TemplateDataTest, ATextThatXmlCannotCarryIsNamedWhereItIsStored) {
    // The number in brackets is the stored list index, not the element within the device:
    // reportingChannels[100] is element 4 of device 2. Nodes with a single entry are reported with
    // [0].
    const struct {
        const char* where;
        const char* place;
    } cases[] = {
        {"nodeId = 10 AND key = 'configName'", "/configData[0].configName"},
        {"nodeId = 24 AND listIndex = 1 AND key = 'baudrate'", "/communication/serial[1].baudrate"},
        {"nodeId = 22 AND key = 'portHttps'", "/communication/firewall[0].portHttps"},
        {"nodeId = 100 AND listIndex = 2 AND key = 'deviceName'", "/devices/deviceConfigurations[2].deviceName"},
        {"nodeId = 102 AND listIndex = 100 AND key = 'label'", "/devices/reportingChannels[100].label"},
        {"nodeId = 16 AND listIndex = 1 AND key = 'formula'", "/system/logicFormulas[1].formula"},
        {"nodeId = 35 AND listIndex = 7 AND key = 'asdu'", "/protocols/IEC60870_serverObjects[7].asdu"},
    };
    // X'4101' is the letter A followed by the control character 0x01, which XML 1.0 does not allow
    // even in escaped form. The reported byte position counts from zero, hence byte 1. The cast
    // stores the two bytes as text rather than as a blob.
    for (const auto& c : cases)
        EXPECT_EQ(failureAfter(std::string("UPDATE dataItems SET value = CAST(X'4101' AS TEXT) WHERE ") +
                               c.where + ";"),
                  std::string("the value of ") + c.place + " holds a character that XML cannot carry (byte 1)")
            << c.where;
}

}  // namespace
