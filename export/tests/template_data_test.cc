#include "export/template_data.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/testing/failure.h"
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
DELETE FROM dataItems WHERE nodeId = 20 AND listIndex = 1;
-- server objects at 0, 7 and 12; no client objects
INSERT INTO dataItems SELECT nodeId, 7, key, CASE key WHEN 'id' THEN '70' ELSE value END, type, 0
    FROM dataItems WHERE nodeId = 35 AND listIndex = 0;
INSERT INTO dataItems SELECT nodeId, 12, key, CASE key WHEN 'id' THEN '120' ELSE value END, type, 0
    FROM dataItems WHERE nodeId = 35 AND listIndex = 0;
DELETE FROM dataItems WHERE nodeId = 36;
-- three formulas counted, at 0, 1 and 5: the structs 0 to 2 are read
DELETE FROM dataItems WHERE nodeId = 16 AND listIndex > 0;
INSERT INTO dataItems VALUES (16, 1, 'formula', 'A AND B', 'string', 0);
INSERT INTO dataItems VALUES (16, 5, 'formula', 'never read', 'string', 0);
-- a pending value is never seen
INSERT INTO dataItems VALUES (102, 98, 'label', 'pending', 'string', 1);
)";

class TemplateDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.file("ZelConfig.db");
        createTestDatabase(path_, installedTreeSql({0, 2}) + kChangesSql);
        db_.openDatabase(path_);
    }
    json collect(const std::string& device) {
        json data = json::object();
        collectTemplateData(db_, device, data);
        return data;
    }

    TempDirectory dir_;
    std::string path_;
    ConfigDatabase db_{kEmittraProfile};
};

TEST_F(TemplateDataTest, MembersOfDeviceTwo) {
    const json d = collect("2");
    const json reports = d["reportingChannels_label"];
    ASSERT_EQ(reports.size(), 48u);  // list indexes 96 to 143
    EXPECT_EQ(reports[0], "A&amp;B &lt;1&gt;");
    EXPECT_EQ(reports[1], "");
    EXPECT_EQ(reports[47], "last");
    EXPECT_EQ(d["reportingChannels_collectiveReportGroupMask"][1], "5");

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
        {"ethernetInterfaces_ipAddress", json::array({"192.168.1.100", ""})},
        {"serial_id", json::array({"3", "5"})},
        {"hornControl_hornAssignmentMask", json::array({"1", "2"})},
        {"time_timeZone", "0"},
        {"labelConf_fonts", ""},
        {"modbus_mPort", "502"},
        {"nrOfIecServerObjects", 3u},
        {"IEC60870_serverObjects_id", json::array({"0", "70", "120"})},
        {"nrOfIecClientObjects", 0u},
        {"logicFormulas_formula", json::array({"", "A AND B"})},
    };
    for (const auto& c : cases) EXPECT_EQ(d[c.member], c.value) << c.member;
    EXPECT_FALSE(d.contains("IEC60870_clientObjects_id")) << "no objects, no members";

    // Mask splits: bit n-1 of each mask element in target n.
    const auto firstOf = [&](const std::string& base, int count) {
        std::string bits;
        for (int n = 1; n <= count; ++n) bits += d[base + std::to_string(n)][0].get<std::string>();
        return bits;
    };
    EXPECT_EQ(firstOf("functionRelays_buttonControlled", 6), "100001");  // 33
    EXPECT_EQ(firstOf("buttons_acknowledge", 3), "011");                  // 6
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
        {"deviceErrors_blinkCode", 16}, {"IEC60870_serverLinks_port", 4},
        {"IEC60870_clientLinksPerLink_port", 32},
    };
    for (const auto& l : lengths) EXPECT_EQ(d[l.member].size(), l.size) << l.member;
    EXPECT_EQ(d["IEC60870_clientLinksGeneral_GQCycleTime"], "0");
}

TEST_F(TemplateDataTest, ADeviceWithoutRowsHasEmptyListsNamedByListIndexZero) {
    const json d = collect("1");
    EXPECT_EQ(d["reportingChannels_label"], json::array());
    EXPECT_FALSE(d.contains("reportingChannels_sequenceActivation1")) << "made at its first element";
    EXPECT_FALSE(d.contains("deviceConfigurations_deviceType")) << "struct [1] has no rows";
    EXPECT_EQ(collect("0")["reportingChannels_label"][0], "device 0");
}

TEST_F(TemplateDataTest, DataThatCannotBeSplitFailsTheExport) {
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        {"DELETE FROM dataItems WHERE nodeId = 104 AND listIndex = 13 AND key = 'resetMask';",
         "mask buttons_resetMask holds 5 of 6 entries"},
        // a struct of the device without any rows: its masks are missing too
        {"DELETE FROM dataItems WHERE nodeId = 104 AND listIndex = 13;",
         "mask buttons_acknowledgeMask holds 5 of 6 entries"},
        {"UPDATE dataItems SET value = 'x' WHERE nodeId = 103 AND listIndex = 9 AND key = 'functionInputMask';",
         "functionRelays_functionInputMask is not a number: 'x'"},
        {"UPDATE dataItems SET value = 'abc' WHERE nodeId = 23 AND key = 'channel';",
         "watchdog channel is not a number: 'abc'"},
        {"UPDATE nodes SET structsPerDevice = 0 WHERE nodeName = 'reportingChannels';",
         "no reporting channels per device to split the watchdog channel"},
        {"DELETE FROM dataItems WHERE nodeId = 12 AND key = 'labelFormat';", "data not found"},
        {"DELETE FROM nodes WHERE nodeId = 31;", "unknown path"},
    };
    for (const auto& c : cases) {
        db_.closeDatabase();
        createTestDatabase(path_, installedTreeSql({0, 2}) + kChangesSql + c.sql);
        ConfigDatabase fresh(kEmittraProfile);
        fresh.openDatabase(path_);
        json data = json::object();
        EXPECT_EQ(failureOf([&] { collectTemplateData(fresh, "2", data); }), c.message) << c.sql;
    }
}

// Server objects at 0, 7 and 12 (kChangesSql); entries that lack keys keep
// every member's elements at their own entry, "" in the gaps.
TEST_F(TemplateDataTest, SparseEntriesKeepTheirValuesAtTheirOwnPosition) {
    const char* const objects = "UPDATE dataItems SET value = '601' WHERE nodeId = 35 AND listIndex = 12 AND key = 'channelNr';";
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
        createTestDatabase(path_, installedTreeSql({0, 2}) + kChangesSql + objects + c.sql);
        db_.openDatabase(path_);
        const json d = collect("2");
        EXPECT_EQ(d[c.member], c.value) << c.sql;
        // every member as long as the count of its node
        for (const auto& [prefix, count] : {std::pair{"IEC60870_serverObjects_", "nrOfIecServerObjects"},
                                            std::pair{"IEC60870_clientObjects_", "nrOfIecClientObjects"}})
            for (const auto& [name, member] : d.items()) {
                if (name.rfind(prefix, 0) != 0) continue;
                EXPECT_EQ(member.size(), d[count].get<std::size_t>()) << name << c.sql;
            }
    }
}

// A stored text that XML cannot carry fails the object, named by node, list
// index and key, whichever family reads it.
TEST_F(TemplateDataTest, ATextThatXmlCannotCarryIsNamedWhereItIsStored) {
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
    for (const auto& c : cases) {
        db_.closeDatabase();
        createTestDatabase(path_, installedTreeSql({0, 2}) + kChangesSql +
                                      "UPDATE dataItems SET value = CAST(X'4101' AS TEXT) WHERE " + c.where + ";");
        ConfigDatabase fresh(kEmittraProfile);
        fresh.openDatabase(path_);
        json data = json::object();
        EXPECT_EQ(failureOf([&] { collectTemplateData(fresh, "2", data); }),
                  std::string("the value of ") + c.place + " holds a character that XML cannot carry (byte 1)")
            << c.where;
    }
}

}  // namespace
